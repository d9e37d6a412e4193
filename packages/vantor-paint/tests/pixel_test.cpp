// Real frames: the fixture pages of tests/data/pixels painted through the window renderer into an
// OpenGL frame buffer (Mesa, no multisampling) and compared with headless Chromium's screenshots of
// the same pages (tools/paint/capture.mjs). A failing frame leaves NAME-ours.png and NAME-diff.png
// beside the fixture's screenshot NAME.png.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "gl_test_context.hpp"
#include "pictorel_nimbragl/window_renderer.hpp"
#include "pixel_compare.hpp"
#include "pixel_fixture.hpp"
#include "vantor_paint/document_painter.hpp"

namespace {

using paint_test::Image;
using paint_test::Thresholds;

// Thresholds per fixture where the renderer draws by rules of its own (see the notes by each).
Thresholds thresholds_for(const std::string& name) {
    Thresholds t;
    // Decoration lines are drawn at their font's thickness (0.65 pixel for 13px Outfit) where
    // Chromium rounds them up to whole pixels: the thin lines carry less ink.
    t.ink = 0.3;
    if (name == "blurred_shadows") {
        // The renderer's blur is a linear ramp of one deviation, not a Gaussian of half the blur
        // radius: the soft edges differ, the boxes and the shadows' extent must not.
        t.interior = 40;
    }
    return t;
}

std::string suffix(double scale) {
    if (scale == 1.0) {
        return "";
    }
    std::string s = std::to_string(scale);
    s.erase(s.find_last_not_of('0') + 1);
    return "@" + s + "x";
}

class Pixels : public ::testing::TestWithParam<std::string> {};

TEST_P(Pixels, MatchChromiumExceptOnEdgesAndGlyphs) {
    const std::string path = std::string(PAINT_PIXEL_FIXTURES) + "/" + GetParam() + ".json";
    const std::vector<double> scales = paint_test::load_pixel_fixture(path, 1.0).scales;
    for (const double scale : scales) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        paint_test::PixelFixture fixture = paint_test::load_pixel_fixture(path, scale);
        const std::string reference_path =
            std::string(PAINT_PIXEL_FIXTURES) + "/" + fixture.name + suffix(scale) + ".png";
        const Image reference = paint_test::read_png(reference_path);
        ASSERT_GT(reference.width, 0) << "no screenshot; run tools/paint/capture.mjs";
        const int w = reference.width;
        const int h = reference.height;
        ASSERT_EQ(w, static_cast<int>(std::lround(fixture.width * scale)));
        auto gl = pixel_test::GlTestContext::open(w, h);
        if (!gl) {
            ASSERT_FALSE(pixel_test::GlTestContext::display_expected())
                << "DISPLAY is set, but no OpenGL 3.2 core frame buffer opens on it";
            GTEST_SKIP() << "no X display";
        }
        auto renderer = pictorel_nimbragl::WindowRenderer::create(
            gl->backend(), w, h,
            nimbragl::WindowMetrics{[w, h] {
                                        return std::pair{static_cast<float>(w), static_cast<float>(h)};
                                    },
                                    [] { return 1.0f; }});
        gl->clear(1, 1, 1);
        EXPECT_TRUE(renderer.render_with_ctx(gl->backend(), [&](pictorel::ScenePainter& scene) {
            vantor_paint::DocumentPainter(fixture.document->doc, scale, static_cast<std::uint32_t>(w),
                                          static_cast<std::uint32_t>(h), 0, 0)
                .paint_scene(scene);
        }));
        gl->finish();
        const Image drawn{w, h, gl->read_pixels()};
        std::vector<geometry::Rect> glyphs;
        for (const geometry::Rect& r : fixture.glyph_boxes) {
            glyphs.push_back({r.x0 * scale, r.y0 * scale, r.x1 * scale, r.y1 * scale});
        }
        const Thresholds thresholds = thresholds_for(fixture.name);
        const paint_test::Comparison c = paint_test::compare_frames(drawn, reference, glyphs, thresholds);
        std::printf(
            "%s: %d of %d edge pixels differ, worst difference "
            "away from edges %d, glyph ink within %.0f%%\n",
            (fixture.name + suffix(scale)).c_str(), c.edge_mismatches, c.edge_pixels, c.worst_interior,
            c.worst_ink * 100);
        EXPECT_TRUE(c.passes(thresholds))
            << c.interior_mismatches << " pixels away from edges and glyphs differ (worst by "
            << c.worst_interior << "); " << c.edge_mismatches << " of " << c.edge_pixels
            << " edge pixels differ; glyph ink differs by up to " << c.worst_ink * 100 << "%";
        if (!c.passes(thresholds) || std::getenv("KORVANE_PAINT_WRITE_FRAMES") != nullptr) {
            std::printf("wrote %s\n", paint_test::write_frames_beside(reference_path, drawn, c).c_str());
        }
    }
}

std::vector<std::string> fixture_names() {
    std::vector<std::string> out;
    for (const std::string& file : paint_test::pixel_fixture_files(PAINT_PIXEL_FIXTURES)) {
        const std::size_t slash = file.find_last_of('/');
        out.push_back(file.substr(slash + 1, file.size() - slash - 1 - 5));
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Pixels, ::testing::ValuesIn(fixture_names()),
                         [](const auto& info) { return info.param; });

}  // namespace
