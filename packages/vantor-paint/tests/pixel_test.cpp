// Real frames: the fixture pages of tests/data/pixels painted through the window renderer into an
// OpenGL frame buffer (Mesa, no multisampling) and compared with headless Chromium's screenshots of
// the same pages (tools/paint/capture.mjs). A failing frame leaves NAME-ours.png and NAME-diff.png
// beside the fixture's screenshot NAME.png.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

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
    // Where a border or an outline curves or changes colour round a corner, Chromium blends each
    // shape's edge with what lies under it, leaving darker seams and three-colour pixels that the
    // renderer, drawing without coverage, has nowhere within a pixel; and at scale 1.5 it snaps clip
    // and image edges to whole pixels where the renderer fades them over one.
    if (name == "borders") {
        t.unexplained_share = 0.004;
    } else if (name == "outlines") {
        t.unexplained_share = 0.008;
    } else if (name == "opacity_clip_stacking") {
        t.unexplained_share = 0.004;
    } else if (name == "raster_backgrounds") {
        t.unexplained_share = 0.0002;
    }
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
            "%s: %d of %d edge pixels differ (%d unexplained, by up to %d), worst difference "
            "away from edges %d, glyph ink within %.0f%%\n",
            (fixture.name + suffix(scale)).c_str(), c.edge_mismatches, c.edge_pixels, c.edges_unexplained,
            c.worst_edge_excess, c.worst_interior, c.worst_ink * 100);
        EXPECT_TRUE(c.passes(thresholds))
            << c.interior_mismatches << " pixels away from edges and glyphs differ (worst by "
            << c.worst_interior << "); " << c.edge_mismatches << " of " << c.edge_pixels
            << " edge pixels differ, " << c.edges_unexplained
            << " beyond what coverage explains; glyph ink differs by up to " << c.worst_ink * 100 << "%";
        if (!c.passes(thresholds) || std::getenv("KORVANE_PAINT_WRITE_FRAMES") != nullptr) {
            std::printf("wrote %s\n", paint_test::write_frames_beside(reference_path, drawn, c).c_str());
        }
    }
}

// The comparison itself, on a row of boxes like the launcher's brand mark (a one-pixel border round
// a dark fill on a dark page), the first of which is drawn as rasterisers may differ and as faults
// would. The other boxes' edges make the first one's a small share of the frame's, as on a page.
TEST(PixelCompare, EdgesMayDifferAsCoverageDoesButAMissingOnePixelBorderFails) {
    constexpr int w = 100, h = 30, boxes = 4;
    using Rgb = std::array<std::uint8_t, 3>;
    const Rgb page{10, 14, 22}, fill{17, 38, 56}, border{102, 216, 255};
    struct FirstBox {
        int x1 = 25;                           // its right edge, exclusive
        std::optional<Rgb> border_color = {};  // nothing leaves the border out, showing `under`
        Rgb under{};
        double side_cover = 1.0;  // of the left and right borders
    };
    auto frame = [&](const FirstBox& first) {
        Image image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 255)};
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int k = std::min(x / 24, boxes - 1);
                const int x0 = 5 + k * 24;
                const int x1 = k == 0 ? first.x1 : x0 + 20;
                const Rgb border_color = k == 0 ? first.border_color.value_or(first.under) : border;
                const Rgb under = k == 0 ? first.under : fill;
                const double side_cover = k == 0 ? first.side_cover : 1.0;
                Rgb c = page;
                const bool inside = x >= x0 && x < x1 && y >= 8 && y < 22;
                const bool side = x == x0 || x == x1 - 1;
                if (inside && (side || y == 8 || y == 21)) {
                    const double cover = side ? side_cover : 1.0;
                    for (std::size_t j = 0; j < 3; ++j) {
                        c[j] = static_cast<std::uint8_t>(
                            std::lround(border_color[j] * cover + under[j] * (1 - cover)));
                    }
                } else if (inside) {
                    c = fill;
                }
                std::copy(c.begin(), c.end(),
                          image.rgba.begin() + (static_cast<std::ptrdiff_t>(y) * w + x) * 4);
            }
        }
        return image;
    };
    const Image reference = frame({25, border, fill});
    struct Case {
        const char* name;
        FirstBox first;
        bool passes;
    };
    const Case cases[] = {
        {"the same frame", {25, border, fill}, true},
        {"the right edge a pixel further out", {26, border, fill}, true},
        {"the side borders half covered, as at half a pixel off", {25, border, fill, 0.5}, true},
        {"no border, the fill reaching the edge", {25, std::nullopt, fill}, false},
        {"no border, the page showing", {25, std::nullopt, page}, false},
        {"the border in another colour", {25, Rgb{255, 77, 77}, fill}, false},
    };
    for (const Case& c : cases) {
        const paint_test::Comparison result =
            paint_test::compare_frames(frame(c.first), reference, {}, Thresholds{});
        EXPECT_EQ(result.passes(Thresholds{}), c.passes)
            << c.name << ": " << result.edges_unexplained << " unexplained of " << result.edge_mismatches
            << " of " << result.edge_pixels << " edge pixels differing, " << result.interior_mismatches
            << " away from edges";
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
