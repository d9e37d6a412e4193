// Real frames: scenes painted through the window renderer into an OpenGL frame buffer (Mesa, no
// multisampling) and compared pixel by pixel with Cairo's rendering of the same scenes (see
// pixel_scenes.hpp); and what Cairo cannot draw, checked against its analytic form.
#include <gtest/gtest.h>

#include <cmath>

#include "gl_test_context.hpp"
#include "pictorel_nimbragl/window_renderer.hpp"
#include "pixel_scenes.hpp"

namespace {

using geometry::Affine2D;
using geometry::Rect;
using pictorel::RgbaColor;
using pictorel::ScenePainter;

constexpr int kWidth = pixel_test::kSceneWidth;
constexpr int kHeight = pixel_test::kSceneHeight;
constexpr RgbaColor kBackground = pixel_test::kSceneBackground;

// The off-screen frame buffer and a window renderer drawing into it.
class PixelScenes : public ::testing::Test {
  protected:
    std::unique_ptr<pixel_test::GlTestContext> gl;
    std::optional<pictorel_nimbragl::WindowRenderer> renderer;

    void SetUp() override {
        gl = pixel_test::GlTestContext::open(kWidth, kHeight);
        if (!gl) {
            ASSERT_FALSE(pixel_test::GlTestContext::display_expected())
                << "DISPLAY is set, but no OpenGL 3.2 core frame buffer opens on it";
            GTEST_SKIP() << "no X display";
        }
        renderer.emplace(pictorel_nimbragl::WindowRenderer::create(
            gl->backend(), kWidth, kHeight,
            nimbragl::WindowMetrics{
                [] {
                    return std::pair{static_cast<float>(kWidth), static_cast<float>(kHeight)};
                },
                [] { return 1.0f; }}));
    }
    void TearDown() override {
        renderer.reset();
        gl.reset();
    }
};

TEST_F(PixelScenes, MatchCairoExceptOnEdges) {
    for (const pixel_test::Scene& scene : pixel_test::scenes()) {
        SCOPED_TRACE(scene.name);
        gl->clear(kBackground.r, kBackground.g, kBackground.b);
        ASSERT_TRUE(renderer->render_with_ctx(gl->backend(), scene.paint));
        pixel_test::expect_matches_except_on_edges(scene, gl->read_pixels(),
                                                   pixel_test::scene_reference(scene));
    }
}

TEST_F(PixelScenes, BoxShadowsFadeOutwardsAndEndWithinThreeDeviations) {
    // Cairo has no blur to compare with: the shadow's profile is checked instead.
    gl->clear(0, 0, 0);
    ASSERT_TRUE(renderer->render_with_ctx(gl->backend(), [&](ScenePainter& p) {
        p.draw_box_shadow(Affine2D::identity(), Rect{80, 50, 176, 110}, RgbaColor{1, 1, 1, 1}, 8, 10);
    }));
    const std::vector<std::uint8_t> pixels = gl->read_pixels();
    auto level = [&](int x, int y) { return pixels[static_cast<std::size_t>((y * kWidth + x) * 4)]; };
    // Along the row through the middle, from the centre outwards past the right edge.
    int previous = 256;
    for (int x = 128; x < kWidth; ++x) {
        EXPECT_LE(level(x, 80), previous) << x;
        previous = level(x, 80);
    }
    EXPECT_GT(level(128, 80), 250);  // well inside: the full colour
    EXPECT_GT(level(176, 80), 90);   // at the edge: about half
    EXPECT_LT(level(176, 80), 170);
    EXPECT_EQ(level(176 + 31, 80), 0);  // beyond three deviations: nothing
    EXPECT_EQ(level(128, 110 + 31), 0);
}

TEST_F(PixelScenes, ConicGradientsRunRoundTheirCentre) {
    // Cairo has no conic gradient: the colour is checked at known angles instead, for two stops
    // (red to blue), for three (red, green half way round, blue), and for two repeating over each
    // half turn.
    enum Case { Two, Three, RepeatingHalves };
    for (const Case c : {Two, Three, RepeatingHalves}) {
        SCOPED_TRACE(c == Two ? "two stops" : c == Three ? "three stops" : "repeating");
        const bool middle = c == Three;
        pictorel::Gradient conic{pictorel::SweepGradient{{0, 0}, 0.0f, 6.2831853f},
                                 {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}}};
        if (middle) {
            conic.stops.insert(conic.stops.begin() + 1, {0.5f, {0, 1, 0, 1}});
        }
        if (c == RepeatingHalves) {
            conic.kind = pictorel::SweepGradient{{0, 0}, 0.0f, 3.14159265f};
            conic.extend = pictorel::Extend::Repeat;
        }
        gl->clear(0, 0, 0);
        ASSERT_TRUE(renderer->render_with_ctx(gl->backend(), [&](ScenePainter& p) {
            p.fill(pictorel::FillRule::NonZero, Affine2D::identity(), std::cref(conic),
                   Affine2D::translate(128, 80), Rect{0, 0, kWidth, kHeight});
        }));
        const std::vector<std::uint8_t> pixels = gl->read_pixels();
        auto at = [&](int x, int y) { return &pixels[static_cast<std::size_t>((y * kWidth + x) * 4)]; };
        struct Probe {
            int x, y;
            double turn;  // the angle as a fraction of the whole circle, growing clockwise on screen
        };
        for (const Probe probe : {Probe{200, 82, 0.004}, Probe{128, 150, 0.25}, Probe{40, 80, 0.5},
                                  Probe{128, 10, 0.75}, Probe{200, 78, 0.996}}) {
            const std::uint8_t* p = at(probe.x, probe.y);
            const double ramp = std::atan2(probe.y + 0.5 - 80, probe.x + 0.5 - 128);
            const double turn = (ramp < 0 ? ramp + 2 * M_PI : ramp) / (2 * M_PI);
            EXPECT_NEAR(turn, probe.turn, 0.01);
            const double t = c == RepeatingHalves ? 2 * turn - std::floor(2 * turn) : turn;
            const double red = middle ? std::max(0.0, 1 - 2 * t) : 1 - t;
            const double green = middle ? 1 - std::abs(2 * t - 1) : 0;
            const double blue = middle ? std::max(0.0, 2 * t - 1) : t;
            EXPECT_NEAR(p[0], 255 * red, 3) << probe.x << "," << probe.y;
            EXPECT_NEAR(p[1], 255 * green, 3) << probe.x << "," << probe.y;
            EXPECT_NEAR(p[2], 255 * blue, 3) << probe.x << "," << probe.y;
        }
    }
}

// A path of `count` equal squares, one on the other: inside it the windings count `count`.
geometry::BezierPath stacked_squares(const Rect& square, int count) {
    geometry::BezierPath path;
    for (int i = 0; i < count; ++i) {
        path.move_to({square.x0, square.y0});
        path.line_to({square.x1, square.y0});
        path.line_to({square.x1, square.y1});
        path.line_to({square.x0, square.y1});
        path.close_path();
    }
    return path;
}

TEST_F(PixelScenes, ShapedClipsNestDeepAndWindingsCountToTheirFullRangeUnderThem) {
    // Left: twenty circles about one centre, each clipping the next, and inside them all a fill of
    // sixteen squares; only the innermost circle shows it, not the corners of its bounding box.
    // Right: under one rounded clip, fills of 16, 17 and 255 squares each.
    const RgbaColor red{1, 0, 0, 1};
    gl->clear(kBackground.r, kBackground.g, kBackground.b);
    ASSERT_TRUE(renderer->render_with_ctx(gl->backend(), [&](ScenePainter& p) {
        constexpr int kNested = 20;
        for (int k = 0; k < kNested; ++k) {
            p.push_clip_layer(Affine2D::identity(), geometry::Circle{{64, 80}, 70.0 - 3 * k});
        }
        p.fill(pictorel::FillRule::NonZero, Affine2D::identity(), red, std::nullopt,
               stacked_squares(Rect{0, 0, 128, 160}, 16));
        for (int k = 0; k < kNested; ++k) {
            p.pop_layer();
        }
        p.push_clip_layer(
            Affine2D::identity(),
            geometry::RoundedRect{{136, 10, 246, 150}, geometry::RoundedRectRadii::uniform(20)});
        for (const auto& [count, square] :
             {std::pair{16, Rect{146, 20, 186, 60}}, std::pair{17, Rect{196, 20, 236, 60}},
              std::pair{255, Rect{146, 90, 186, 130}}}) {
            p.fill(pictorel::FillRule::NonZero, Affine2D::identity(), red, std::nullopt,
                   stacked_squares(square, count));
        }
        p.pop_layer();
    }));
    const std::vector<std::uint8_t> pixels = gl->read_pixels();
    auto is_red = [&](int x, int y) {
        const std::uint8_t* c = &pixels[static_cast<std::size_t>((y * kWidth + x) * 4)];
        return c[0] > 250 && c[1] < 5 && c[2] < 5;
    };
    EXPECT_TRUE(is_red(64, 80));  // inside every circle (the innermost is 13 pixels round)
    EXPECT_TRUE(is_red(64 + 9, 80));
    EXPECT_FALSE(is_red(64 + 11, 80 + 11));  // in the innermost's bounding box, outside the circle
    EXPECT_FALSE(is_red(64, 80 + 15));
    EXPECT_FALSE(is_red(64, 80 + 40));
    EXPECT_TRUE(is_red(166, 40)) << "16 windings";
    EXPECT_TRUE(is_red(216, 40)) << "17 windings";
    EXPECT_TRUE(is_red(166, 110)) << "255 windings";
}

TEST_F(PixelScenes, ShapedClipsKeepTheirShapeAcrossPopsAndTranslucentGroups) {
    // Top left: two overlapping circles, the second inside the first, red drawn in both; once the
    // second is popped, blue drawn inside the first alone. Bottom left: a translucent fill (a group
    // of one drawing, laid straight into the window) inside a rounded clip. Right: a translucent
    // group of two drawings, kept in a target of its own, with a rounded clip inside it.
    const RgbaColor red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    gl->clear(kBackground.r, kBackground.g, kBackground.b);
    ASSERT_TRUE(renderer->render_with_ctx(gl->backend(), [&](ScenePainter& p) {
        p.push_clip_layer(Affine2D::identity(), geometry::Circle{{40, 40}, 30});
        p.push_clip_layer(Affine2D::identity(), geometry::Circle{{70, 40}, 30});
        p.fill(pictorel::FillRule::NonZero, Affine2D::identity(), red, std::nullopt, Rect{0, 0, 128, 80});
        p.pop_layer();
        p.fill(pictorel::FillRule::NonZero, Affine2D::identity(), blue, std::nullopt, Rect{0, 0, 128, 80});
        p.pop_layer();

        const geometry::RoundedRect lower{{8, 88, 120, 152}, geometry::RoundedRectRadii::uniform(28)};
        p.push_clip_layer(Affine2D::identity(), lower);
        p.push_layer(pictorel::BlendMode::Normal, 0.5f, Affine2D::identity(), Rect{0, 80, 128, 160});
        p.fill(pictorel::FillRule::NonZero, Affine2D::identity(), red, std::nullopt, lower.rect);
        p.pop_layer();
        p.pop_layer();

        p.push_layer(pictorel::BlendMode::Normal, 0.5f, Affine2D::identity(), Rect{132, 0, 256, 160});
        p.fill(pictorel::FillRule::NonZero, Affine2D::identity(), blue, std::nullopt, Rect{140, 8, 160, 28});
        const geometry::RoundedRect inner{{136, 40, 248, 152}, geometry::RoundedRectRadii::uniform(30)};
        p.push_clip_layer(Affine2D::identity(), inner);
        p.fill(pictorel::FillRule::NonZero, Affine2D::identity(), red, std::nullopt, inner.rect);
        p.pop_layer();
        p.pop_layer();
    }));
    const std::vector<std::uint8_t> pixels = gl->read_pixels();
    auto expect_colour = [&](int x, int y, const RgbaColor& c, float alpha, const char* what) {
        const std::uint8_t* at = &pixels[static_cast<std::size_t>((y * kWidth + x) * 4)];
        const float want[] = {c.r, c.g, c.b};
        const float under[] = {kBackground.r, kBackground.g, kBackground.b};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(at[k], 255 * (want[k] * alpha + under[k] * (1 - alpha)), 3)
                << what << " at " << x << "," << y << ", channel " << k;
        }
    };
    expect_colour(55, 40, blue, 1, "in both circles");
    expect_colour(20, 40, blue, 1, "in the first circle only");
    // Outside the first circle but inside its bounding box, which scissors what is drawn inside it.
    expect_colour(64, 14, kBackground, 1, "in the second circle only");
    expect_colour(64, 120, red, 0.5f, "inside the rounded clip");
    expect_colour(10, 90, kBackground, 1, "in the rounded clip's corner");
    expect_colour(150, 18, blue, 0.5f, "the kept group's first drawing");
    expect_colour(192, 96, red, 0.5f, "inside the kept group's clip");
    expect_colour(138, 42, kBackground, 1, "in the corner of the kept group's clip");
}

}  // namespace
