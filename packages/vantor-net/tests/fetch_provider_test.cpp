/*
 * Sends file, data, HTTP and HTTPS URLs through a real FetchProvider and checks which body each
 * handler gets and on which thread. Every request carries its own Recorder, which the provider
 * calls when the fetch ends and which stores the result in a shared Arrivals. The test thread
 * waits there for the expected number of calls, then reads the maps. A failed fetch also calls its
 * handler, with an empty body, so counting calls is enough to know that all have ended.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "http_server.hpp"
#include "support/path_text.hpp"
#include "test_files.hpp"
#include "vantor_net/fetch_provider.hpp"

namespace vantor_net {
namespace {

struct Arrivals {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, std::string> bodies;  // by the URL the handler was given
    std::map<std::string, std::thread::id> threads;
    // Counts deliveries, not URLs: two fetches of one URL add 2 here but share a single map entry.
    int calls = 0;

    // False if fewer than `n` calls came within 20 seconds. The mutex is released on return, so a
    // caller must not hold it beforehand and takes it again to read the maps.
    bool wait_for(int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return calls >= n; });
    }
};

// Shares ownership of the Arrivals, so a handler that is called late still has somewhere to write.
class Recorder : public dom_types::FetchHandler {
  public:
    explicit Recorder(std::shared_ptr<Arrivals> arrivals) : arrivals_(std::move(arrivals)) {}
    // Runs on the provider's thread. The body is copied, and the count rises under the same lock
    // as the maps, so a waiter that sees the new count also finds the entry.
    void bytes(std::string url, support::SharedBytes body) override {
        std::lock_guard lock(arrivals_->mutex);
        arrivals_->bodies[url] = std::string(body.bytes().begin(), body.bytes().end());
        arrivals_->threads[url] = std::this_thread::get_id();
        ++arrivals_->calls;
        arrivals_->changed.notify_all();
    }

  private:
    std::shared_ptr<Arrivals> arrivals_;
};

test_support::Route route(int status, std::string body) {
    test_support::Route r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

void fetch(FetchProvider& provider, const std::string& text, const std::shared_ptr<Arrivals>& arrivals) {
    auto u = url::Url::parse(text);
    // A fatal failure here leaves only this helper. The caller carries on, and its wait then runs
    // out because one call never comes.
    ASSERT_TRUE(u) << text;
    provider.fetch(1, dom_types::FetchRequest::get(*u), std::make_unique<Recorder>(arrivals));
}

class FetchProviderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("vantor-net-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root / "site" / "css");
        std::ofstream(root / "site" / "css" / "a.css") << "p { color: red }";
        std::ofstream(root / "secret.txt") << "not for documents";
        // The standard library cannot make links on every system (not under mingw-w64's).
        std::error_code no_link;
        // The error_code overload reports a failure instead of throwing, so on such systems only
        // the link case is dropped.
        std::filesystem::create_symlink(root / "secret.txt", root / "site" / "link.txt", no_link);
        has_link = !no_link;
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // Joins the path without normalising it, so that dot segments are still there for the URL
    // parser.
    std::string file_url(const std::string& relative) {
        return "file://" + support::path_utf8_for_display(root / support::utf8_path(relative));
    }
    std::filesystem::path root;
    bool has_link = false;
};

TEST_F(FetchProviderTest, ServesFilesDataAndHttpOffTheCallingThread) {
    test_support::HttpServer server;
    server.set_route("/image.png", route(200, "PNGBYTES"));
    server.set_route("/missing", route(404, "nope"));
    FetchSettings settings;
    settings.file_root = root / "site";
    FetchProvider provider(settings);
    auto arrivals = std::make_shared<Arrivals>();
    struct Case {
        std::string url;
        std::string body;  // empty: refused, with the reason on standard error
    };
    // The escaped "%2E%2E" segments count as "..", so two of them climb from site/css out of the
    // served folder. In the base64 case the space is skipped: "aGVs" gives "hel" and "bG8=" gives
    // "lo". A lone "a" carries six bits, less than one byte, and is refused.
    std::vector<Case> cases = {
        {file_url("site/css/a.css"), "p { color: red }"},
        {file_url("site/css/../css/a.css"), "p { color: red }"},
        {file_url("secret.txt"), ""},  // outside the served folder
        {file_url("site/css/%2E%2E/%2E%2E/secret.txt"), ""},
        {file_url("site/nothing.css"), ""},
        {"data:text/css,p%20%7B%7D", "p {}"},
        {"data:image/png;base64,aGVs bG8=", "hello"},
        {"data:;base64,a", ""},  // not valid base64
        {server.base_url() + "/image.png", "PNGBYTES"},
        {server.base_url() + "/missing", ""},  // an error status gives no body
        {"ftp://127.0.0.1/x", ""},
    };
    if (has_link) {
        cases.push_back({file_url("site/link.txt"), ""});  // a link that leads outside it
    }
    for (const auto& c : cases) {
        fetch(provider, c.url, arrivals);
    }
    ASSERT_TRUE(arrivals->wait_for(static_cast<int>(cases.size())));
    std::lock_guard lock(arrivals->mutex);
    for (const auto& c : cases) {
        // Handlers are given the parsed URL, so the key goes through the parser too. The two
        // spellings of a.css become one key, which works because both expect the same body.
        const std::string key = url::Url::parse(c.url)->serialize(false);
        // Checked before indexing: operator[] would insert an empty body for a missing key, and
        // that would pass for a refusal.
        ASSERT_TRUE(arrivals->bodies.count(key)) << c.url;
        EXPECT_EQ(arrivals->bodies[key], c.body) << c.url;
        EXPECT_NE(arrivals->threads[key], std::this_thread::get_id());
    }
}

TEST_F(FetchProviderTest, LimitsTimeOutsAndCertificates) {
    test_support::HttpServer plain;
    plain.set_route("/big", route(200, std::string(5000, 'x')));
    test_support::Route lying = route(200, std::string(100, 'y'));
    // The real body is 100 bytes, well within the limit, so only the declared length can cause the
    // refusal.
    lying.content_length_override = "999999999";
    plain.set_route("/lying", lying);
    test_support::Route unsized = route(200, std::string(5000, 'z'));
    // With no length declared, the excess over 4096 shows only once the bytes are counted on
    // arrival.
    unsized.omit_content_length = true;
    plain.set_route("/unsized", unsized);
    test_support::Route stall = route(200, "late");
    stall.stall_after_headers = true;
    plain.set_route("/stall", stall);
    test_support::HttpServer secure(true);
    secure.set_route("/ok", route(200, "secret"));

    FetchSettings settings;
    settings.max_body_bytes = 4096;
    settings.worker_threads = 4;
    // A short stall time-out only where every fetch must fail anyway: the one that succeeds keeps
    // the product's, which no busy machine's TLS handshake comes near.
    FetchSettings stalling = settings;
    stalling.http.stall_timeout_seconds = 1;
    FetchProvider untrusting(stalling);
    // Set after `stalling` was copied, so only the second provider knows the test authority.
    settings.http.ca_file = test_support::test_certificates().ca_file;
    FetchProvider trusting(settings);
    auto arrivals = std::make_shared<Arrivals>();
    fetch(untrusting, plain.base_url() + "/big", arrivals);      // over the limit by its length
    fetch(untrusting, plain.base_url() + "/lying", arrivals);    // a length over the limit
    fetch(untrusting, plain.base_url() + "/unsized", arrivals);  // over the limit as it arrives
    fetch(untrusting, plain.base_url() + "/stall", arrivals);    // nothing arrives
    fetch(untrusting, secure.base_url() + "/ok", arrivals);      // an authority it does not know
    ASSERT_TRUE(arrivals->wait_for(5));
    // Kept apart from the other arrivals because both providers fetch the same /ok URL and would
    // write to the same key.
    auto trusted = std::make_shared<Arrivals>();
    fetch(trusting, secure.base_url() + "/ok", trusted);
    ASSERT_TRUE(trusted->wait_for(1));
    std::lock_guard lock(arrivals->mutex);
    for (const auto& [url, body] : arrivals->bodies) {
        // Without the authority the system's own store decides. Wine's TLS layer accepts any
        // server certificate there, so only Windows itself and other systems show the refusal.
        if (url.starts_with(secure.base_url()) && test_support::running_under_wine()) {
            std::printf(
                "skipped under Wine: its TLS layer does not check %s against the system's authorities\n",
                url.c_str());
            continue;
        }
        EXPECT_EQ(body, "") << url;
    }
    // The one fetch recorded here has already ended, so the map has a single entry and nothing
    // writes to it any more.
    EXPECT_EQ(trusted->bodies.begin()->second, "secret");
}

TEST_F(FetchProviderTest, DroppingTheProviderFinishesWhatIsQueued) {
    test_support::HttpServer server;
    test_support::Route slow = route(200, std::string(3000, 's'));
    slow.drip = std::chrono::milliseconds(20);
    // Each fetch gets its own path, and so its own entry in the map.
    for (int i = 0; i < 4; ++i) {
        server.set_route("/slow" + std::to_string(i), slow);
    }
    auto arrivals = std::make_shared<Arrivals>();
    {
        // The provider is destroyed at the end of this block, right after the requests are made
        // and while the bodies are still dripping in.
        FetchProvider provider;
        for (int i = 0; i < 4; ++i) {
            fetch(provider, server.base_url() + "/slow" + std::to_string(i), arrivals);
        }
    }
    ASSERT_TRUE(arrivals->wait_for(4));
    std::lock_guard lock(arrivals->mutex);
    for (const auto& [url, body] : arrivals->bodies) {
        // The full 3000 bytes show that a fetch was neither cut short nor ended as a failure,
        // which would give an empty body.
        EXPECT_EQ(body.size(), 3000u) << url;
    }
}

}  // namespace
}  // namespace vantor_net
