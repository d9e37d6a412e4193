/*
 * Queues fetch requests on a channel and loads them on detached worker threads, which hand each
 * result to the request's handler. A request goes from fetch through the channel to a worker,
 * which calls load_url for a GET and then the handler, with an empty body on failure. load_url
 * picks a loader by scheme, and each loader returns either the bytes or a reason as text. The
 * loaders hold bodies to max_body_bytes, where a body of exactly that size still passes.
 */
#include "vantor_net/fetch_provider.hpp"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>
#include <thread>

#include <support/path_text.hpp>
#include "korvane_launcher_core/http_client.hpp"
#include "support/channel.hpp"
#include "support/utf8.hpp"
#include "url/percent_encoding.hpp"

namespace vantor_net {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Result = tl::expected<Bytes, std::string>;

tl::unexpected<std::string> too_large() {
    return tl::unexpected(std::string("the resource is larger than the limit"));
}

// data: URLs (RFC 2397 as the Fetch standard reads them): a media type, an optional ";base64",
// then the percent-encoded data.
Result load_data_url(const url::Url& u, std::size_t limit) {
    const std::string text = u.serialize(true);
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) {
        return tl::unexpected(std::string("a data URL without a comma"));
    }
    // "data:" is 5 characters, so for "data:text/plain;base64,SGk=" the comma is at 22 and meta is
    // the 17 characters "text/plain;base64".
    std::string meta = text.substr(5, comma - 5);
    while (!meta.empty() && (meta.back() == ' ' || meta.back() == '\t')) {
        meta.pop_back();
    }
    // The size test comes first because meta.end() - 7 would otherwise point before the start.
    // Only the URL's letters are folded to lower case, as the literal already is.
    const bool base64 =
        meta.size() >= 7 && std::equal(meta.end() - 7, meta.end(), ";base64", [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
        });
    // Percent-decoding comes before base64, so "%2B" counts as the symbol "+" and "%3D" as
    // padding.
    const std::string data = url::percent_decode(std::string_view(text).substr(comma + 1));
    if (!base64) {
        if (data.size() > limit) {
            return too_large();
        }
        return Bytes(data.begin(), data.end());
    }
    Bytes out;
    // Four symbols carry three bytes. This is only a size hint; the vector still grows for
    // unpadded input.
    out.reserve(data.size() / 4 * 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    int symbols = 0;
    for (char c : data) {
        int v;
        if (c >= 'A' && c <= 'Z') {
            v = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            v = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            v = c - '0' + 52;
        } else if (c == '+') {
            v = 62;
        } else if (c == '/') {
            v = 63;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '=') {
            // Padding and white space carry no bits and stay out of symbols, so "SGk" decodes just
            // as "SGk=" does.
            continue;
        } else {
            return tl::unexpected(std::string("a data URL with invalid base64"));
        }
        ++symbols;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        // At most one byte is complete after each symbol. For "SGk", S and G (18, 6) make 1158
        // with 12 bits, and 1158 >> 4 gives 72, "H"; k (36) makes 74148 with 10 bits, and the low
        // byte of 74148 >> 2 is 105, "i". The cast drops the older bits, which are already
        // written, so buffer may wrap; the 2 bits left over are discarded.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(buffer >> bits));
            if (out.size() > limit) {
                return too_large();
            }
        }
    }
    // One symbol beyond a group of four holds 6 bits, too few for a byte. Two or three extra
    // symbols are fine and give one or two bytes.
    if (symbols % 4 == 1) {
        return tl::unexpected(std::string("a data URL with invalid base64"));
    }
    return out;
}

// file: URLs name a path that must lie inside the served folder once every link is resolved,
// so neither "..", percent-encoded separators nor links lead out of it.
Result load_file_url(const url::Url& u, const FetchSettings& settings) {
    if (!settings.file_root) {
        return tl::unexpected(std::string("file URLs are not served"));
    }
    if (u.host() && !u.hostname().empty() && u.hostname() != "localhost") {
        return tl::unexpected(std::string("file URLs on other hosts are not served"));
    }
#ifdef _WIN32
    // A colon in a name would start another drive's path or name a stream of the file.
    constexpr std::string_view kNotInNames("/\\:\0", 4);
#else
    // The explicit length keeps the NUL in the set; without it the view would end before it.
    constexpr std::string_view kNotInNames("/\0", 2);
#endif
    std::filesystem::path path = "/";
    const std::vector<std::string>& segments = u.path_segments();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::string name = url::percent_decode(segments[i]);
#ifdef _WIN32
        // The parser leaves a leading drive letter as "C:": the path starts at that drive's root.
        if (i == 0 && name.size() == 2 && std::isalpha(static_cast<unsigned char>(name[0])) &&
            name[1] == ':') {
            path = support::utf8_path(name) / "\\";
            continue;
        }
        // Names here are UTF-16: bytes that are not UTF-8 name no file.
        if (!support::is_valid_utf8(name)) {
            return tl::unexpected(std::string("the path is not served"));
        }
#endif
        // Tested after decoding, since "%2F" becomes a separator only then. A name starting with
        // "/" would also make the /= below replace the whole path instead of extending it.
        if (name.find_first_of(kNotInNames) != std::string::npos) {
            return tl::unexpected(std::string("the path is not served"));
        }
        path /= support::utf8_path(name);
    }
    std::error_code error;
    // weakly_canonical accepts a path whose tail does not exist, so a missing file usually gets
    // past this step and is caught by the is_regular_file test.
    const std::filesystem::path root = std::filesystem::weakly_canonical(*settings.file_root, error);
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    if (error) {
        return tl::unexpected(std::string("the file cannot be found"));
    }
    // Compares whole path components, not characters: with root /srv/www, the target /srv/www2/a
    // stops at "www2" and is refused, though its text begins with the root's.
    const auto [root_end, ignored] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    if (root_end != root.end()) {
        return tl::unexpected(std::string("the path is not served"));
    }
    // Also turns away directories, the served folder itself among them, before an open is tried.
    if (!std::filesystem::is_regular_file(target, error)) {
        return tl::unexpected(std::string("the file cannot be found"));
    }
    const auto size = std::filesystem::file_size(target, error);
    if (error) {
        return tl::unexpected(std::string("the file cannot be read"));
    }
    if (size > settings.max_body_bytes) {
        return too_large();
    }
    std::ifstream in(target, std::ios::binary);
    Bytes bytes(std::istreambuf_iterator<char>(in), {});
    // A failed open leaves failbit set and bytes empty; this test keeps it from passing as an
    // empty file.
    if (!in.eof() && in.fail()) {
        return tl::unexpected(std::string("the file cannot be read"));
    }
    // The file may have grown since its size was taken, so what was read is measured too.
    if (bytes.size() > settings.max_body_bytes) {
        return too_large();
    }
    return bytes;
}

// Gathers a response body in memory, checking the declared length in begin and the real one in
// data, since the header may be missing or wrong.
class CollectingSink : public korvane_launcher_core::HttpBodySink {
  public:
    explicit CollectingSink(std::size_t limit) : limit_(limit) {}
    tl::expected<void, std::string> begin(const korvane_launcher_core::HttpResponseHead& head) override {
        if (auto length = head.header("Content-Length")) {
            char* end = nullptr;
            const unsigned long long declared = std::strtoull(length->c_str(), &end, 10);
            // end stays at the start when the header has no number, and the header is then
            // ignored. A number too big for the type comes back as the largest value and is
            // refused like other large ones.
            if (end != length->c_str() && declared > limit_) {
                return too_large();
            }
            if (end != length->c_str() && declared <= limit_) {
                bytes.reserve(static_cast<std::size_t>(declared));
            }
        }
        return {};
    }
    tl::expected<void, std::string> data(std::span<const std::byte> chunk) override {
        // Checked before copying: with a limit of 10 and 8 bytes held, a chunk of 3 is refused and
        // bytes stays at 8.
        if (bytes.size() + chunk.size() > limit_) {
            return too_large();
        }
        const auto* p = reinterpret_cast<const std::uint8_t*>(chunk.data());
        bytes.insert(bytes.end(), p, p + chunk.size());
        return {};
    }
    Bytes bytes;

  private:
    std::size_t limit_;
};

Result load_http_url(const url::Url& u, const FetchSettings& settings) {
    CollectingSink sink(settings.max_body_bytes);
    auto done = korvane_launcher_core::http_get(u.serialize(true), settings.http, sink);
    if (!done) {
        return tl::unexpected(done.error().text);
    }
    // The explicit move is needed because a member of a local is not moved by a plain return. A
    // failed transfer returns earlier, so its partial body is dropped with the sink.
    return std::move(sink.bytes);
}

// Owns the handler while it waits in the queue, which makes a job movable but not copyable.
struct Job {
    dom_types::FetchRequest request;
    std::unique_ptr<dom_types::FetchHandler> handler;
};

}  // namespace

tl::expected<std::vector<std::uint8_t>, std::string> load_url(const url::Url& u,
                                                              const FetchSettings& settings) {
    const std::string& scheme = u.scheme();
    if (scheme == "data") {
        return load_data_url(u, settings.max_body_bytes);
    }
    if (scheme == "file") {
        return load_file_url(u, settings);
    }
    if (scheme == "http" || scheme == "https") {
        return load_http_url(u, settings);
    }
    return tl::unexpected("the scheme " + scheme + " is not served");
}

// The queue and the workers. Workers hold the state, so it outlives a provider that is dropped
// while requests are still running (the last holder may even be a handler on a worker).
struct FetchProvider::State {
    FetchSettings settings;
    // Optional so that the destructor can drop the sender while the state itself still exists.
    std::optional<support::Sender<Job>> sender;
    // Guards sender between fetch and the destructor; the workers take turns on a separate mutex.
    std::mutex mutex;
};

FetchProvider::FetchProvider(FetchSettings settings) : state_(std::make_shared<State>()) {
    state_->settings = std::move(settings);
    auto [sender, receiver] = support::make_channel<Job>();
    state_->sender.emplace(std::move(sender));
    auto shared_receiver = std::make_shared<support::Receiver<Job>>(std::move(receiver));
    auto receive_mutex = std::make_shared<std::mutex>();
    // A setting of 0 still starts one worker, as queued jobs would otherwise never run.
    const unsigned workers = std::max(1u, state_->settings.worker_threads);
    for (unsigned i = 0; i < workers; ++i) {
        // Detached threads can outlive the provider, so each captures its own settings and shares
        // ownership of the receiver and its mutex.
        const FetchSettings settings_copy = state_->settings;
        std::thread([shared_receiver, receive_mutex, settings_copy] {
            for (;;) {
                std::optional<Job> job;
                {
                    // One idle worker waits in recv while the others wait for this mutex. The lock
                    // ends with the block, before loading starts, so loads can overlap.
                    std::lock_guard lock(*receive_mutex);
                    job = shared_receiver->recv();
                }
                if (!job) {
                    return;  // the provider is gone and the queue is drained
                }
                // Taken now because the job is gone by the time the handler needs the URL.
                const std::string url = job->request.url.serialize(false);
                auto body = job->request.method == "GET" ? load_url(job->request.url, settings_copy)
                                                         : tl::unexpected(std::string("only GET is served"));
                if (!body) {
                    std::fprintf(stderr, "Could not load %s: %s.\n", url.c_str(), body.error().c_str());
                }
                // Moving the handler out lets the request be freed before the call. The handler is
                // destroyed on this thread at the end of the turn, and a slow one keeps this
                // worker from its next job.
                auto handler = std::move(job->handler);
                job.reset();
                handler->bytes(url,
                               support::SharedBytes(body ? std::move(*body) : std::vector<std::uint8_t>()));
            }
        }).detach();
    }
}

FetchProvider::~FetchProvider() {
    // Dropping the one sender lets the workers finish what is queued and then end.
    std::lock_guard lock(state_->mutex);
    // Nothing is joined here, so handlers may still be called after the destructor returns.
    state_->sender.reset();
}

void FetchProvider::fetch(std::uint64_t, dom_types::FetchRequest request,
                          std::unique_ptr<dom_types::FetchHandler> handler) {
    if (!handler) {
        return;
    }
    std::lock_guard lock(state_->mutex);
    if (state_->sender) {
        state_->sender->send(Job{std::move(request), std::move(handler)});
    }
}

}  // namespace vantor_net
