// A document loading its images, sheets, imports and fonts through the real provider: a loopback
// HTTP server, files in a served folder and data: URLs, answered on the provider's threads in
// whatever order they finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "css_engine/serialize.hpp"
#include "http_server.hpp"
#include "support/path_text.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/mutator.hpp"
#include "vantor_net/fetch_provider.hpp"

namespace vantor_net {
namespace {

using vantor_dom::Attribute;
using vantor_dom::NodeId;
using vantor_dom::QualName;

// Binary mode keeps the PNG and WOFF2 bytes unchanged on systems that translate line ends. A file
// that cannot be opened gives an empty string rather than an error.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts the frames handlers ask for, and the threads they ask from.
class Window : public dom_types::ShellServices {
  public:
    // Called from the provider's threads while the test thread reads the counts, so one mutex
    // guards both fields. The notification is what ends wait_briefly early.
    void request_redraw() override {
        std::lock_guard lock(mutex_);
        ++redraws_;
        threads_.insert(std::this_thread::get_id());
        changed_.notify_all();
    }
    // `seen` must be a count read before the last messages were handled. If a request came in
    // since then, redraws_ is already greater and the wait returns at once, so no wake-up is lost.
    // The 50 ms cap lets the calling loop check its deadline even when nothing arrives.
    void wait_briefly(std::size_t seen) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(50), [&] { return redraws_ > seen; });
    }
    std::size_t redraws() {
        std::lock_guard lock(mutex_);
        return redraws_;
    }
    // Returns a copy, so the caller can examine the set without holding the lock.
    std::set<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t redraws_ = 0;
    std::set<std::thread::id> threads_;
};

test_support::Route route(std::string body, int status = 200) {
    test_support::Route r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// Arrives over about three seconds, long after everything else.
test_support::Route slow_route(std::string body) {
    test_support::Route r = route(std::move(body));
    // Fifteen pieces at 200 ms each make the three seconds: a 150-byte body goes out 10 bytes at a
    // time. A body shorter than 15 bytes would divide to 0, hence the minimum of one byte.
    r.drip_piece = std::max<std::size_t>(1, r.body.size() / 15);
    r.drip = std::chrono::milliseconds(200);
    return r;
}

class DocumentLoadingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's name is part of the path, so tests of this fixture do not share a folder.
        root = std::filesystem::temp_directory_path() /
               ("vantor-net-doc-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root / "site");
        std::filesystem::copy_file(support::utf8_path(VANTOR_NET_TEST_DATA "/pixels-3x2.png"),
                                   root / "site" / "local.png");
        // The same picture as the served one, placed outside the served folder. When it fails to
        // load, its location is the reason and not its content.
        std::filesystem::copy_file(support::utf8_path(VANTOR_NET_TEST_DATA "/pixels-3x2.png"),
                                   root / "secret.png");
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::filesystem::path root;
};

TEST_F(DocumentLoadingTest, ResourcesLandInAnyOrderFromTheProvidersThreads) {
    const std::string png = read_file(support::utf8_path(VANTOR_NET_TEST_DATA "/pixels-3x2.png"));
    test_support::HttpServer server;
    // The import and the two fonts are named only inside this sheet, so they cannot be asked for
    // until it has arrived. That puts them after all the quick answers.
    server.set_route("/app/slow.css", slow_route("@import url(imported.css);\n"
                                                 "@font-face { font-family: Web; src: url(font) }\n"
                                                 "@font-face { font-family: Gone; src: url(no-font) }\n"
                                                 "p { color: rgb(1, 2, 3) }\n"));
    server.set_route("/app/imported.css", route("div { color: rgb(4, 5, 6) }"));
    server.set_route("/app/font", route(read_file(support::utf8_path(VANTOR_NET_WEB_FONTS "/dejavu.woff2"))));
    server.set_route("/app/a.png", route(png));
    server.set_route("/app/late.png", slow_route(png));
    // Answers with status 200 but cannot be decoded, which is a different failure from the 404 of
    // missing.png.
    server.set_route("/app/other.png", route("not an image"));
    server.set_route("/app/missing.png", route("gone", 404));
    server.set_route("/app/no-font", route("gone", 404));
    server.set_route("/app/late.css", route("p { color: rgb(9, 9, 9) }"));

    FetchSettings settings;
    settings.file_root = root / "site";
    // Two bodies drip slowly, the sheet and the late image. Four threads leave room for the quick
    // answers to overtake them.
    settings.worker_threads = 4;
    auto provider = std::make_shared<FetchProvider>(settings);
    auto window = std::make_shared<Window>();
    vantor_dom::DocumentConfig config;
    // Without system fonts, a family found later can only have come from a downloaded font.
    config.font_context = rich_text::SharedFontContext(
        rich_text::FontContext(rich_text::FontCollection({.system_fonts = false})));
    // The trailing slash matters: "a.png" resolves to /app/a.png, whereas against "/app" it would
    // resolve to /a.png.
    config.base_url = server.base_url() + "/app/";
    // Sets no colour, so text keeps the initial black until one of the served sheets applies.
    config.ua_stylesheets = std::vector<std::string>{"html, body, p, div { display: block }"};
    config.network_provider = provider;
    config.shell_services = window;
    vantor_dom::BaseDocument doc(std::move(config));

    const std::string file_url = "file://" + support::path_utf8_for_display(root / "site" / "local.png");
    const std::string outside_url = "file://" + support::path_utf8_for_display(root / "secret.png");
    NodeId p = 0, div = 0, http_img = 0, file_img = 0, data_img = 0, missing = 0, outside = 0, late = 0,
           late_link = 0;
    // Creates the element with its attributes already set, then attaches it. append_children takes
    // a run of ids, so the single id is passed as an array of one.
    auto add = [&](vantor_dom::DocumentMutator& m, NodeId parent, const char* name,
                   std::vector<Attribute> attrs = {}) {
        NodeId id = m.create_element(QualName::html(name), std::move(attrs));
        NodeId one[] = {id};
        m.append_children(parent, one);
        return id;
    };
    auto a = [](const char* name, std::string value) {
        return Attribute{QualName::plain(name), std::move(value)};
    };
    {
        vantor_dom::DocumentMutator m = doc.mutate();
        // Node 0 is the document itself, the parent of the root element.
        NodeId html = add(m, 0, "html");
        NodeId head = add(m, html, "head");
        add(m, head, "link", {a("rel", "stylesheet"), a("href", "slow.css")});
        NodeId body = add(m, html, "body");
        p = add(m, body, "p");
        div = add(m, body, "div");
        late = add(m, body, "img", {a("src", "late.png")});
        http_img = add(m, body, "img", {a("src", "a.png")});
        file_img = add(m, body, "img", {a("src", file_url)});
        // The 7 by 5 size differs from the PNG's 3 by 2, so a picture delivered to the wrong
        // element would show.
        data_img = add(
            m, body, "img",
            {a("src", "data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg' width='7' height='5'/>")});
        missing = add(m, body, "img", {a("src", "missing.png")});
        outside = add(m, body, "img", {a("src", outside_url)});
        late_link = add(m, body, "link", {a("rel", "stylesheet"), a("href", "late.css")});
    }
    // The element leaves before its image can arrive, and another takes its slot.
    doc.mutate().remove_node(late);
    NodeId stranger = 0;
    {
        vantor_dom::DocumentMutator m = doc.mutate();
        // Its own source never decodes, so this element should stay without an image. Any picture
        // found on it later must be the late one, delivered by slot number to the wrong element.
        stranger = add(m, p, "img", {a("src", "other.png")});
    }
    // The rest of the test depends on the slot being reused. With a different id, a late image
    // sent to the wrong element would go unnoticed.
    ASSERT_EQ(stranger, late);
    // A sheet whose link leaves before it is applied: its rules, later in the document than the
    // head's, would win if they landed.
    doc.mutate().remove_node(late_link);
    EXPECT_EQ(doc.outstanding_requests.size(), 1u);  // the head's sheet holds painting back

    // Null means either that the element holds no image data or that no picture has been set. It
    // does not tell a load still under way from a failed one; pending_count serves for that.
    auto image = [&](NodeId id) -> const vantor_dom::ImageData* {
        const auto* special =
            std::get_if<vantor_dom::ImageSpecificData>(&doc.node(id).expect_element_data().special_data);
        return special ? special->image.get() : nullptr;
    };
    // Gives 0 for a missing image and for an SVG, so the result also works as a "has a raster
    // picture" condition.
    auto raster_width = [&](NodeId id) -> std::uint32_t {
        const vantor_dom::ImageData* data = image(id);
        const auto* raster = data ? std::get_if<vantor_dom::RasterImageData>(data) : nullptr;
        return raster ? raster->width : 0;
    };
    // Dereferences the element's style, so a style recalculation must have run first. The frame
    // loop below does that before each call of `done`.
    auto color = [&](NodeId id) {
        return css_engine::serialize_computed_value(*doc.node(id).primary_styles(), "color").value_or("?");
    };
    // The font context is shared, so the lookup holds its lock until the answer is known.
    auto has_family = [&](std::string_view family) {
        auto fonts = doc.font_context().lock();
        return fonts->collection.has_family(family);
    };
    // Frames as the window would run them, each applying what has arrived, until `done`.
    // `done` is given the number of answers applied so far (at least).
    auto frames_until = [&](auto done) {
        // A load that never finishes ends in a false return after 30 seconds instead of a hang.
        // The slow bodies need only about three.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // Must be read before handle_messages. Say it reads 6 and the seventh answer lands
            // during the style pass: the count is then 7, wait_briefly returns at once, and the
            // next frame applies that answer. Read afterwards, 7 would be reported as applied
            // while its message was still queued.
            const std::size_t seen = window->redraws();
            doc.handle_messages();
            // Runs after the messages so that `done` sees colours from sheets applied in this same
            // frame.
            doc.run_style_recalc(0);
            if (done(seen)) {
                return true;
            }
            window->wait_briefly(seen);
        }
        return false;
    };
    const auto& loads = doc.image_loads();
    // Seven quick answers: three images, three failures (an error status, a file outside the
    // served folder, bytes that are no image) and the removed link's sheet.
    ASSERT_TRUE(frames_until([&](std::size_t applied) {
        // Failures and the removed link's sheet leave no mark on the document, so only the count
        // shows that they were dealt with. The three image checks alone could pass before those
        // answers arrived.
        return applied >= 7 && raster_width(http_img) && raster_width(file_img) && image(data_img);
    }));
    EXPECT_EQ(loads.pending_count(), 1u);  // the late image; failures are not waited for
    // The quick answers are in; the slow sheet is not, so the document is still unpainted.
    EXPECT_EQ(raster_width(http_img), 3u);
    EXPECT_EQ(raster_width(file_img), 3u);
    // An SVG is kept as a parsed tree, not as pixels, so its size is read from the tree.
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const vantor_dom::SvgTree>>(*image(data_img)));
    EXPECT_FLOAT_EQ(std::get<std::shared_ptr<const vantor_dom::SvgTree>>(*image(data_img))->width, 7);
    EXPECT_EQ(image(missing), nullptr);
    EXPECT_EQ(image(outside), nullptr);
    EXPECT_EQ(image(stranger), nullptr);
    EXPECT_EQ(doc.outstanding_requests.size(), 1u);
    // Black is the initial colour. It shows that the slow sheet has not applied, and also that
    // late.css, whose answer is among the seven, did not turn the paragraph to rgb(9, 9, 9).
    EXPECT_EQ(color(p), "rgb(0, 0, 0)");

    const std::string late_url = server.base_url() + "/app/late.png";
    // Then the head's sheet, its import, both fonts (one an error status) and the late image.
    ASSERT_TRUE(frames_until([&](std::size_t applied) {
        // The earlier seven and these five make twelve. The missing font leaves no trace, so again
        // the count covers it. The paragraph's colour proves the slow sheet, the div's colour its
        // import, and the cache entry the late image, which has no element left to show it. The
        // font is looked up by the family name in its own file, not by the "Web" of the @font-face
        // rule.
        return applied >= 12 && loads.cached(late_url) && color(p) == "rgb(1, 2, 3)" &&
               color(div) == "rgb(4, 5, 6)" && has_family("DejaVu Sans");
    }));
    EXPECT_TRUE(doc.outstanding_requests.empty());
    EXPECT_EQ(image(stranger), nullptr);  // the late image found its element gone
    // One request each: the undecodable image was not tried again, and the late one was not
    // fetched a second time after its element left.
    EXPECT_EQ(server.request_count("/app/other.png"), 1);
    EXPECT_EQ(server.request_count("/app/late.png"), 1);
    const auto threads = window->threads();
    // Without this check the next one would pass on an empty set.
    EXPECT_FALSE(threads.empty());
    // The test thread itself never asked for a frame; the requests came from other threads.
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

// Relative URLs in a sheet name files beside that sheet, not beside the page: a linked sheet's
// background image, its import and the import's own font and image all come from their folders.
TEST_F(DocumentLoadingTest, UrlsInSheetsResolveAgainstTheSheetsOwnFolder) {
    const std::string png = read_file(support::utf8_path(VANTOR_NET_TEST_DATA "/pixels-3x2.png"));
    test_support::HttpServer server;
    // In /app/css/site.css, "parts/more.css" means /app/css/parts/more.css, and "deep.svg" inside
    // that means /app/css/parts/deep.svg. Resolved against the page it would be /app/deep.svg,
    // which has no route, so a wrong base shows up as a failed load.
    server.set_route("/app/css/site.css", route("@import url(parts/more.css);\n"
                                                ".tile { background-image: url(img.png) }\n"));
    server.set_route("/app/css/img.png", route(png));
    server.set_route("/app/css/parts/more.css", route("@font-face { font-family: Web; src: url(web.woff2) }\n"
                                                      ".deep { background-image: url(deep.svg) }\n"));
    server.set_route("/app/css/parts/web.woff2",
                     route(read_file(support::utf8_path(VANTOR_NET_WEB_FONTS "/dejavu.woff2"))));
    server.set_route("/app/css/parts/deep.svg",
                     route("<svg xmlns='http://www.w3.org/2000/svg' width='9' height='4'/>"));
    // Lies beside the page because it is named by a style attribute.
    server.set_route("/app/inline.svg",
                     route("<svg xmlns='http://www.w3.org/2000/svg' width='6' height='6'/>"));

    auto provider = std::make_shared<FetchProvider>(FetchSettings{});
    auto window = std::make_shared<Window>();
    vantor_dom::DocumentConfig config;
    config.font_context = rich_text::SharedFontContext(
        rich_text::FontContext(rich_text::FontCollection({.system_fonts = false})));
    // Ends in a file name this time. Resolving drops that last segment, so "css/site.css" becomes
    // /app/css/site.css.
    config.base_url = server.base_url() + "/app/index.html";
    config.ua_stylesheets = std::vector<std::string>{"html, body, div { display: block }"};
    config.network_provider = provider;
    config.shell_services = window;
    vantor_dom::BaseDocument doc(std::move(config));
    NodeId tile = 0, deep = 0, inline_style = 0;
    {
        vantor_dom::DocumentMutator m = doc.mutate();
        // Captures the mutator by reference, so it is usable only inside this block.
        auto add = [&](NodeId parent, const char* name, std::vector<Attribute> attrs) {
            NodeId id = m.create_element(QualName::html(name), std::move(attrs));
            NodeId one[] = {id};
            m.append_children(parent, one);
            return id;
        };
        NodeId html = add(0, "html", {});
        NodeId head = add(html, "head", {});
        add(head, "link",
            {{QualName::plain("rel"), "stylesheet"}, {QualName::plain("href"), "css/site.css"}});
        NodeId body = add(html, "body", {});
        tile = add(body, "div", {{QualName::plain("class"), "tile"}});
        deep = add(body, "div", {{QualName::plain("class"), "deep"}});
        inline_style = add(body, "div", {{QualName::plain("style"), "background-image: url(inline.svg)"}});
    }
    // Null unless the element has exactly one background slot and it is filled. The pointer leads
    // into the element's own data, so callers ask again after each resolve instead of keeping it.
    auto layer = [&](NodeId id) -> const vantor_dom::BackgroundImageData* {
        const auto& slots = doc.node(id).expect_element_data().background_images;
        return slots.size() == 1 && slots[0] ? &*slots[0] : nullptr;
    };
    // A filled slot is not enough, since its image may still be loading or may have failed.
    auto loaded = [&](NodeId id) {
        return layer(id) && layer(id)->status == vantor_dom::ImageLoadStatus::Ok;
    };
    auto has_web_font = [&] {
        auto fonts = doc.font_context().lock();
        return fonts->collection.has_family("DejaVu Sans");
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Several rounds are needed, because the sheet must arrive before its import is known, and the
    // import before its font and image. On a time-out the loop just ends, and the assertions below
    // name what is missing.
    while (!(loaded(tile) && loaded(deep) && loaded(inline_style) && has_web_font()) &&
           std::chrono::steady_clock::now() < deadline) {
        const std::size_t seen = window->redraws();
        doc.resolve(0);
        window->wait_briefly(seen);
    }
    // Fatal on failure, because the next lines dereference the layer.
    ASSERT_TRUE(loaded(tile));
    EXPECT_EQ(*layer(tile)->url, server.base_url() + "/app/css/img.png");
    EXPECT_EQ(std::get<vantor_dom::RasterImageData>(layer(tile)->image).width, 3u);
    ASSERT_TRUE(loaded(deep));
    EXPECT_FLOAT_EQ(std::get<std::shared_ptr<const vantor_dom::SvgTree>>(layer(deep)->image)->width, 9);
    ASSERT_TRUE(loaded(inline_style));  // a style attribute's URL is the page's
    EXPECT_EQ(*layer(inline_style)->url, server.base_url() + "/app/inline.svg");
    EXPECT_TRUE(has_web_font());
    // The three background images have settled and no further image load is waiting.
    EXPECT_EQ(doc.image_loads().pending_count(), 0u);
}

}  // namespace
}  // namespace vantor_net
