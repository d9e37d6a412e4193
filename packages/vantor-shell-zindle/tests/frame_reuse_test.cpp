// Frames in which nothing changed: the scene record that tells them apart, and the view that then
// shows its kept picture instead of painting, in a real OpenGL frame buffer (Mesa).
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <optional>
#include <ostream>

#include "gl_test_context.hpp"
#include "rich_text/font_collection.hpp"
#include "test_window.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/events/event_driver.hpp"
#include "vantor_dom/mutator.hpp"
#include "vantor_shell_zindle/scene_record.hpp"
#include "vantor_shell_zindle/vantor_view.hpp"

namespace {

using vantor_shell_zindle::SceneRecord;
using vantor_shell_zindle::VantorView;

using Paint = std::function<void(pictorel::ScenePainter&)>;

SceneRecord record(const Paint& paint) {
    SceneRecord r;
    paint(r);
    return r;
}

const geometry::Rect kBox{1, 2, 30, 40};
const pictorel::RgbaColor kRed{1, 0, 0, 1};

Paint fill_with(pictorel::BrushRef brush, geometry::Rect box = kBox) {
    return [brush, box](pictorel::ScenePainter& p) {
        p.fill(pictorel::FillRule::NonZero, {}, brush, std::nullopt, box);
    };
}

TEST(SceneRecord, EqualOnlyWhenEveryInputOfEveryOperationIsEqual) {
    pictorel::Gradient gradient{pictorel::LinearGradient{{0, 0}, {10, 0}}, {{0, kRed}, {1, {0, 0, 1, 1}}}};
    pictorel::Gradient other_stop = gradient;
    other_stop.stops[1].offset = 0.5f;
    pictorel::ImagePaint image{support::SharedBytes(std::vector<std::uint8_t>(16, 255)), 2, 2};
    pictorel::ImagePaint same_pixels_other_buffer = image;
    same_pixels_other_buffer.data = support::SharedBytes(std::vector<std::uint8_t>(16, 255));
    geometry::BezierPath path;
    path.move_to({0, 0});
    path.line_to({5, 5});
    geometry::BezierPath longer = path;
    longer.line_to({9, 0});
    const std::vector<pictorel::PositionedGlyph> glyphs{{1, 2, 3}, {4, 5, 6}};
    const std::vector<pictorel::PositionedGlyph> moved{{1, 2, 3}, {4.5f, 5, 6}};
    const support::FontData font{support::SharedBytes(std::vector<std::uint8_t>(4, 0)), 0};
    auto text = [&](const std::vector<pictorel::PositionedGlyph>& g, float size) -> Paint {
        return [&, size](pictorel::ScenePainter& p) {
            p.draw_glyphs(font, size, false, {}, pictorel::GlyphStyle::Fill, kRed, 1, {}, std::nullopt, g);
        };
    };
    auto layered = [](float alpha) -> Paint {
        return [alpha](pictorel::ScenePainter& p) {
            p.push_layer(pictorel::BlendMode::Normal, alpha, {}, kBox);
            p.pop_layer();
        };
    };
    struct Case {
        const char* what;
        Paint a;
        Paint b;
        bool same;
    };
    const Case cases[] = {
        {"the same fill", fill_with(kRed), fill_with(kRed), true},
        {"another colour", fill_with(kRed), fill_with(pictorel::RgbaColor{1, 0, 0, 0.5f}), false},
        {"another box", fill_with(kRed), fill_with(kRed, {1, 2, 30, 41}), false},
        {"the same gradient", fill_with(std::cref(gradient)), fill_with(std::cref(gradient)), true},
        {"another stop", fill_with(std::cref(gradient)), fill_with(std::cref(other_stop)), false},
        {"the same image", fill_with(std::cref(image)), fill_with(std::cref(image)), true},
        {"equal pixels in another buffer", fill_with(std::cref(image)),
         fill_with(std::cref(same_pixels_other_buffer)), false},
        {"a longer path",
         [&](pictorel::ScenePainter& p) {
             p.fill(pictorel::FillRule::NonZero, {}, kRed, std::nullopt, path);
         },
         [&](pictorel::ScenePainter& p) {
             p.fill(pictorel::FillRule::NonZero, {}, kRed, std::nullopt, longer);
         },
         false},
        {"the same glyphs", text(glyphs, 12), text(glyphs, 12), true},
        {"a moved glyph", text(glyphs, 12), text(moved, 12), false},
        {"another size", text(glyphs, 12), text(glyphs, 13), false},
        {"another layer alpha", layered(0.5f), layered(0.75f), false},
        {"one more operation", fill_with(kRed),
         [&](pictorel::ScenePainter& p) {
             fill_with(kRed)(p);
             p.pop_layer();
         },
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(record(c.a).same_picture(record(c.b)), c.same) << c.what;
    }
    // A canvas is drawn by its source, which may have drawn something new.
    const std::any canvas = pictorel::CustomPaint{7, 10, 10, 1.0};
    const Paint custom = fill_with(std::cref(canvas));
    EXPECT_FALSE(record(custom).same_picture(record(custom)));
}

// A document of one coloured box on a white page, as the view's document.
class BoxDocument final : public vantor_dom::DocumentInterface {
  public:
    BoxDocument() : cell_(config()) {
        auto guard = cell_.borrow_mut();
        auto m = guard->mutate();
        const vantor_dom::NodeId html = m.create_element(vantor_dom::QualName::html("html"), {});
        const vantor_dom::NodeId body = m.create_element(vantor_dom::QualName::html("body"), {});
        box = m.create_element(vantor_dom::QualName::html("div"), {});
        const vantor_dom::NodeId in_html[] = {body};
        const vantor_dom::NodeId in_body[] = {box};
        const vantor_dom::NodeId in_root[] = {html};
        m.append_children(body, in_body);
        m.append_children(html, in_html);
        m.append_children(0, in_root);
        m.set_style_property(body, "margin", "0");
        m.set_style_property(body, "background", "white");
        m.set_style_property(box, "width", "20px");
        m.set_style_property(box, "height", "10px");
        m.set_style_property(box, "background", "rgb(255, 0, 0)");
    }

    vantor_dom::DocumentTypeId type_id() const override { return {1, 3}; }
    vantor_dom::DocumentReadGuard borrow() override { return cell_.borrow(); }
    vantor_dom::DocumentGuard borrow_mut() override { return cell_.borrow_mut(); }
    void handle_ui_event(dom_types::UiEvent event) override {
        vantor_dom::NoopEventHandler handler;
        vantor_dom::EventDriver(*this, handler).handle_ui_event(std::move(event));
    }
    bool poll() override { return false; }
    std::uint64_t id() const override { return cell_.id(); }

    vantor_dom::NodeId box = 0;

  private:
    static vantor_dom::DocumentConfig config() {
        vantor_dom::DocumentConfig c;
        c.font_context = rich_text::SharedFontContext(
            rich_text::FontContext(rich_text::FontCollection({.system_fonts = false})));
        return c;
    }
    vantor_dom::DocumentCell cell_;
};

constexpr int kWidth = 40;
constexpr int kHeight = 24;

// The pixel at (x, y) from the top left, as 0xRRGGBB.
std::uint32_t pixel(const std::vector<std::uint8_t>& rgba, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4;
    return (std::uint32_t{rgba[at]} << 16) | (std::uint32_t{rgba[at + 1]} << 8) | rgba[at + 2];
}

using Clock = std::chrono::steady_clock;

// The view of `document` over the whole frame buffer, reusing unchanged frames, on the clock `now`.
std::unique_ptr<VantorView> make_view(
    pixel_test::GlTestContext& gl, std::unique_ptr<BoxDocument> document,
    std::function<Clock::time_point()> now = [] { return Clock::now(); }) {
    const nimbragl::WindowMetrics metrics{
        [] {
            return std::pair{static_cast<float>(kWidth), static_cast<float>(kHeight)};
        },
        [] { return 1.0f; }};
    auto view = VantorView::with_renderer(
        std::move(document), support::make_channel<vantor_shell_zindle::ShellEvent>(),
        pictorel_nimbragl::WindowRenderer::create(gl.backend(), kWidth, kHeight, metrics), kWidth, kHeight,
        {[] { return 1.0f; }, std::move(now)});
    view->reuse_unchanged_frames(true);
    return view;
}

TEST(FrameReuse, AnUnchangedSceneShowsTheKeptPictureAndAChangeIsPainted) {
    auto gl = pixel_test::GlTestContext::open(kWidth, kHeight);
    if (!gl) {
        ASSERT_FALSE(pixel_test::GlTestContext::display_expected())
            << "DISPLAY is set, but no OpenGL 3.2 core frame buffer opens on it";
        GTEST_SKIP() << "no X display";
    }
    vantor_shell_zindle::testing::reset_window();
    auto owned = std::make_unique<BoxDocument>();
    BoxDocument& doc = *owned;
    auto view = make_view(*gl, std::move(owned));
    // Each frame starts from another colour, so only a drawn or a copied picture can cover it.
    auto frame = [&] {
        gl->clear(0, 0, 1);
        view->picture_lost();
        view->update();
        view->draw_with_ctx_at(gl->backend(), 0, 0);
        return gl->read_pixels();
    };

    const auto first = frame();
    EXPECT_EQ(view->frames_reused(), 0u);
    EXPECT_EQ(pixel(first, 5, 5), 0xFF0000u);
    EXPECT_EQ(pixel(first, 30, 5), 0xFFFFFFu);
    EXPECT_EQ(pixel(first, 5, 20), 0xFFFFFFu);

    const auto second = frame();
    EXPECT_EQ(view->frames_reused(), 1u);
    EXPECT_EQ(second, first);

    doc.borrow_mut()->mutate().set_style_property(doc.box, "background", "rgb(0, 255, 0)");
    const auto changed = frame();
    EXPECT_EQ(view->frames_reused(), 1u) << "a changed scene is painted";
    EXPECT_EQ(pixel(changed, 5, 5), 0x00FF00u);

    const auto after = frame();
    EXPECT_EQ(view->frames_reused(), 2u);
    EXPECT_EQ(after, changed);

    // Without reuse every frame is painted.
    view->reuse_unchanged_frames(false);
    EXPECT_EQ(frame(), changed);
    EXPECT_EQ(view->frames_reused(), 2u);
}

// Frames drawn, presented and asked for.
struct Counts {
    int drawn = 0;
    int presented = 0;
    int requested = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Counts& c) {
        return out << c.drawn << " drawn, " << c.presented << " presented, " << c.requested << " asked for";
    }
};

// Frames as the launcher's loop makes them: drawn only when the view needs one, presented only
// when the draw says so, and another asked for while the view wants it. The frame buffer is
// filled with magenta first: a frame that presents nothing leaves it so.
struct LauncherLoop {
    pixel_test::GlTestContext& gl;
    VantorView& view;
    Counts counts;

    // The colour at (5, 5), inside the box.
    std::uint32_t pass() {
        gl.clear(1, 0, 1);
        view.update();
        if (view.needs_redraw()) {
            ++counts.drawn;
            counts.presented += view.draw_with_ctx_at(gl.backend(), 0, 0) ? 1 : 0;
        }
        counts.requested += view.wants_next_frame() ? 1 : 0;
        return pixel(gl.read_pixels(), 5, 5);
    }
    std::uint32_t move_to(float x, float y) {
        view.mouse_motion(x, y);
        return pass();
    }
    Counts counted() { return std::exchange(counts, Counts{}); }
};

class FrameLoop : public ::testing::Test {
  protected:
    // A box document with `sheet`, its view and the loop, on the test's clock; false without a
    // context, which fails the test where a display is named.
    bool open(const char* sheet) {
        gl_ = pixel_test::GlTestContext::open(kWidth, kHeight);
        if (!gl_) {
            EXPECT_FALSE(pixel_test::GlTestContext::display_expected())
                << "DISPLAY is set, but no OpenGL 3.2 core frame buffer opens on it";
            return false;
        }
        vantor_shell_zindle::testing::reset_window();
        auto owned = std::make_unique<BoxDocument>();
        doc_ = owned.get();
        doc_->borrow_mut()->add_user_agent_stylesheet(sheet);
        view_ = make_view(*gl_, std::move(owned), [this] { return now_; });
        loop_.emplace(LauncherLoop{*gl_, *view_, {}});
        return true;
    }

    std::unique_ptr<pixel_test::GlTestContext> gl_;
    BoxDocument* doc_ = nullptr;
    std::unique_ptr<VantorView> view_;
    std::optional<LauncherLoop> loop_;
    Clock::time_point now_ = Clock::now();
};

constexpr const char* kHoverSheet =
    "body { height: 24px } div:hover { background: rgb(0, 0, 255) !important }";
constexpr const char* kNoDisplay = "no X display";

// The pointer moving over one node changes nothing on screen and costs no frame; a move onto
// another node that looks the same is drawn but presents nothing; a move that shows a hover style
// is presented.
TEST_F(FrameLoop, PointerMovesThatChangeNothingAskForNoFrameAndPresentNothing) {
    if (!open(kHoverSheet)) {
        GTEST_SKIP() << kNoDisplay;
    }
    LauncherLoop& loop = *loop_;
    EXPECT_EQ(loop.pass(), 0xFF0000u);
    EXPECT_EQ(loop.counted(), (Counts{1, 1, 0}));
    // Onto the page: the hover goes to the body, which looks no different.
    EXPECT_EQ(loop.move_to(30, 15), 0xFF00FFu);
    EXPECT_EQ(loop.counted(), (Counts{1, 0, 0}));
    for (int i = 0; i < 10; ++i) {
        loop.move_to(31.0f + static_cast<float>(i % 5), 16.0f + static_cast<float>(i % 3));
    }
    EXPECT_EQ(loop.counted(), (Counts{0, 0, 0})) << "moves over the page";
    EXPECT_EQ(view_->frames_presented(), 1u);

    EXPECT_EQ(loop.move_to(5, 5), 0x0000FFu) << "the box's hover style";
    EXPECT_EQ(loop.counted(), (Counts{1, 1, 0}));
    for (int i = 0; i < 10; ++i) {
        loop.move_to(4.0f + static_cast<float>(i % 4), 4.0f + static_cast<float>(i % 2));
    }
    EXPECT_EQ(loop.counted(), (Counts{0, 0, 0})) << "moves over the box";

    // A window that lost its picture gets the kept one again, copied, not painted.
    const std::uint64_t reused = view_->frames_reused();
    view_->picture_lost();
    EXPECT_EQ(loop.pass(), 0x0000FFu);
    EXPECT_EQ(loop.counted(), (Counts{1, 1, 0}));
    EXPECT_EQ(view_->frames_reused(), reused + 1);
}

// The hover of a pointer that left the window does not come back when the layout changes under
// the point where it left.
TEST_F(FrameLoop, APointerThatLeftTheWindowHoversNothingAfterAResolve) {
    if (!open(kHoverSheet)) {
        GTEST_SKIP() << kNoDisplay;
    }
    LauncherLoop& loop = *loop_;
    loop.pass();
    loop.counted();
    EXPECT_EQ(loop.move_to(5, 5), 0x0000FFu);
    view_->mouse_leave();
    EXPECT_EQ(loop.pass(), 0xFF0000u) << "the hover style went with the pointer";
    EXPECT_EQ(loop.counted(), (Counts{2, 2, 0}));
    EXPECT_FALSE(doc_->borrow()->hover_node_id);
    // The launcher draws for a change of its page; here the lost picture asks for the draw.
    doc_->borrow_mut()->mutate().set_style_property(doc_->box, "height", "12px");
    view_->picture_lost();
    EXPECT_EQ(loop.pass(), 0xFF0000u) << "a resolve after the leave";
    EXPECT_FALSE(doc_->borrow()->hover_node_id);
    loop.counted();
    view_->mouse_leave();
    loop.pass();
    EXPECT_EQ(loop.counted(), (Counts{0, 0, 0})) << "a leave that changes nothing asks for no frame";
}

// A running transition is drawn on every pass, and asks for the next one, until it ends.
TEST_F(FrameLoop, ARunningTransitionIsDrawnOnEveryPassUntilItEnds) {
    if (!open("body { height: 24px } div { transition: background-color 100ms linear } "
              "div:hover { background: rgb(0, 0, 255) !important }")) {
        GTEST_SKIP() << kNoDisplay;
    }
    LauncherLoop& loop = *loop_;
    loop.pass();
    loop.counted();
    EXPECT_EQ(loop.move_to(5, 5), 0xFF00FFu) << "the transition starts from the red shown";
    EXPECT_EQ(loop.counted(), (Counts{1, 0, 1}));
    std::uint32_t colour = 0;
    for (int i = 0; i < 4; ++i) {
        now_ += std::chrono::milliseconds(20);
        colour = loop.pass();
        EXPECT_EQ(loop.counted(), (Counts{1, 1, 1})) << "pass " << i << " of the transition";
    }
    EXPECT_NE(colour, 0xFF0000u);
    EXPECT_NE(colour, 0x0000FFu);
    now_ += std::chrono::milliseconds(100);
    EXPECT_EQ(loop.pass(), 0x0000FFu);
    loop.counted();
    for (int i = 0; i < 3; ++i) {
        now_ += std::chrono::milliseconds(20);
        loop.pass();
    }
    EXPECT_EQ(loop.counted(), (Counts{0, 0, 0})) << "after the transition";
}

}  // namespace
