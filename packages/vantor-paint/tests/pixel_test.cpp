// Real frames: the fixture pages of tests/data/pixels painted through the window renderer into an
// OpenGL frame buffer (Mesa, no multisampling) and compared with headless Chromium's screenshots of
// the same pages (tools/paint/capture.mjs). A failing frame leaves NAME-ours.png and NAME-diff.png
// beside the fixture's screenshot NAME.png.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

#include "gl_test_context.hpp"
#include "pictorel_nimbragl/window_renderer.hpp"
#include "pixel_compare.hpp"
#include "pixel_fixture.hpp"
#include "support/path_text.hpp"
#include "vantor_paint/document_painter.hpp"

namespace {

using paint_test::Image;
using paint_test::Thresholds;

// Thresholds per fixture where the renderer draws by rules of its own (see the notes by each).
Thresholds thresholds_for(const std::string& name) {
    Thresholds t;
    // Decoration lines are drawn at their font's thickness (0.65 pixel for 13px Outfit) where
    // Chromium rounds them up to whole pixels: the thin lines carry less of their line's ink. Each
    // decoration is judged on its own besides, column by column, so a missing one fails.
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
    } else if (name == "clip_shapes_and_groups") {
        // The renderer cuts a curved clip with a hard edge where Chromium blends it: where that edge
        // crosses a child's own edge a pixel mixes three colours the renderer keeps apart.
        t.unexplained_share = 0.008;
    } else if (name == "transforms") {
        // A turned edge is drawn without coverage where Chromium blends it: where it crosses a
        // child's edge, or a rounded clip cuts it, a pixel mixes three colours.
        t.unexplained_share = 0.01;
    } else if (name == "transformed_effects") {
        // The same, on more turned edges per box: outlines, shadows and skewed sides (171 of 12,377
        // edge pixels unexplained at scale 1, 272 of 19,087 at 1.5). Drawn without coverage, a
        // turned edge differs on about one pixel in four (3,102 at scale 1, 4,705 at 1.5).
        t.unexplained_share = 0.015;
        t.edge_share = 0.27;
    } else if (name == "raster_backgrounds") {
        t.unexplained_share = 0.0002;
    } else if (name == "rounded_inset_shadows") {
        // An inset band's curved inner edge runs close inside the curved clip and the border:
        // where two such edges cross one pixel, Chromium blends three colours the renderer keeps
        // apart (70 of 14,882 edge pixels at scale 1.5).
        t.unexplained_share = 0.006;
    } else if (name == "rounded_gradient_tiles") {
        // Where a curved clip's hard edge crosses the edge between two tiles or image pixels.
        t.unexplained_share = 0.0002;
    }
    if (name == "blurred_shadows") {
        // The renderer's blur is a linear ramp as wide as the blur radius, not a Gaussian of half
        // of it: the ramp ends half a radius out, where the Gaussian has a sixth of its way to go.
        // Its faint tail, where the reference changes too little a pixel to count as an edge, differs
        // by 12 levels at worst (128 pixels past 10, none past 12); within the soft edges a pixel
        // goes up to 23 levels past the colours around it (178 pixels past 22, none past 23).
        t.interior = 14;
        t.edge = 26;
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

std::string fixture_path(const std::string& name) {
    return std::string(PAINT_PIXEL_FIXTURES) + "/" + name + ".json";
}

std::string reference_path(const std::string& name, double scale) {
    return std::string(PAINT_PIXEL_FIXTURES) + "/" + name + suffix(scale) + ".png";
}

// The fixture's document painted by the window renderer into a frame of `w` by `h` device pixels;
// nothing without a display.
std::optional<Image> paint_frame(const paint_test::PixelFixture& fixture, double scale, int w, int h) {
    auto gl = pixel_test::GlTestContext::open(w, h);
    if (!gl) {
        return std::nullopt;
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
    return Image{w, h, gl->read_pixels()};
}

geometry::Rect scaled(const geometry::Rect& r, double scale) {
    return {r.x0 * scale, r.y0 * scale, r.x1 * scale, r.y1 * scale};
}

// `frame` against the reference, judged where `judge_by` says glyphs and decorations lie.
paint_test::Comparison compare_with(const Image& frame, const Image& reference,
                                    const paint_test::PixelFixture& judge_by, double scale,
                                    const Thresholds& thresholds) {
    std::vector<geometry::Rect> glyphs;
    for (const geometry::Rect& r : judge_by.glyph_boxes) {
        glyphs.push_back(scaled(r, scale));
    }
    std::vector<paint_test::Decoration> decorations;
    for (const paint_test::Decoration& d : judge_by.decorations) {
        decorations.push_back({scaled(d.band, scale), d.color});
    }
    return paint_test::compare_frames(frame, reference, glyphs, thresholds, decorations);
}

class Pixels : public ::testing::TestWithParam<std::string> {};

TEST_P(Pixels, MatchChromiumExceptOnEdgesAndGlyphs) {
    const std::string path = fixture_path(GetParam());
    const std::vector<double> scales = paint_test::load_pixel_fixture(path, 1.0).scales;
    for (const double scale : scales) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        paint_test::PixelFixture fixture = paint_test::load_pixel_fixture(path, scale);
        const std::string reference_file = reference_path(fixture.name, scale);
        const Image reference = paint_test::read_png(reference_file);
        ASSERT_GT(reference.width, 0) << "no screenshot; run tools/paint/capture.mjs";
        const int w = reference.width;
        const int h = reference.height;
        ASSERT_EQ(w, static_cast<int>(std::lround(fixture.width * scale)));
        const std::optional<Image> frame = paint_frame(fixture, scale, w, h);
        if (!frame) {
            ASSERT_FALSE(pixel_test::GlTestContext::display_expected())
                << "DISPLAY is set, but no OpenGL 3.2 core frame buffer opens on it";
            GTEST_SKIP() << "no X display";
        }
        const Image& drawn = *frame;
        const Thresholds thresholds = thresholds_for(fixture.name);
        const paint_test::Comparison c = compare_with(drawn, reference, fixture, scale, thresholds);
        std::printf(
            "%s: %d of %d edge pixels differ (%d unexplained, by up to %d), worst difference "
            "away from edges %d, glyph ink within %.0f%%, decorations: %.0f%% of columns differ, %d "
            "unjudged\n",
            (fixture.name + suffix(scale)).c_str(), c.edge_mismatches, c.edge_pixels, c.edges_unexplained,
            c.worst_edge_excess, c.worst_interior, c.worst_ink * 100, c.worst_decoration * 100,
            c.decorations_unjudged);
        EXPECT_TRUE(c.passes(thresholds))
            << c.interior_mismatches << " pixels away from edges and glyphs differ (worst by "
            << c.worst_interior << "); " << c.edge_mismatches << " of " << c.edge_pixels
            << " edge pixels differ, " << c.edges_unexplained
            << " beyond what coverage explains; glyph ink differs by up to " << c.worst_ink * 100
            << "%; decorations differ in up to " << c.worst_decoration * 100 << "% of their columns, "
            << c.decorations_unjudged << " unjudged";
        if (!c.passes(thresholds) || std::getenv("KORVANE_PAINT_WRITE_FRAMES") != nullptr) {
            std::printf("wrote %s\n", paint_test::write_frames_beside(reference_file, drawn, c).c_str());
        }
    }
}

// The text page painted with one of its decorations left out, or in another colour, must fail
// where the decoration belongs, however little of its line's ink the line is: at either scale.
TEST(PixelsOfText, AMissingOrMiscolouredDecorationFails) {
    std::ifstream in(support::utf8_path(fixture_path("text")));
    std::stringstream json;
    json << in.rdbuf();
    const std::string text = json.str();
    struct Case {
        const char* name;
        const char* from;  // in the fixture's styles
        const char* to;
    };
    const Case cases[] = {
        {"no underline", "; text-decoration: underline\"", "\""},
        {"no line-through", "; text-decoration: line-through;", ";"},
        {"a green line-through", "text-decoration-color: #ff807c", "text-decoration-color: #7cff80"},
    };
    for (const double scale : {1.0, 1.5}) {
        const paint_test::PixelFixture fixture = paint_test::load_pixel_fixture(fixture_path("text"), scale);
        const Image reference = paint_test::read_png(reference_path("text", scale));
        ASSERT_GT(reference.width, 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
            std::string changed = text;
            const std::size_t at = changed.find(c.from);
            ASSERT_NE(at, std::string::npos);
            changed.replace(at, std::string_view(c.from).size(), c.to);
            const paint_test::PixelFixture painted =
                paint_test::parse_pixel_fixture(changed, fixture_path("text"), scale);
            const std::optional<Image> frame = paint_frame(painted, scale, reference.width, reference.height);
            if (!frame) {
                ASSERT_FALSE(pixel_test::GlTestContext::display_expected());
                GTEST_SKIP() << "no X display";
            }
            // Judged where the fixture itself has its glyphs and decorations.
            const Thresholds thresholds = thresholds_for("text");
            const paint_test::Comparison result = compare_with(*frame, reference, fixture, scale, thresholds);
            std::printf("text@%gx, %s: %.0f%% of a decoration's columns differ\n", scale, c.name,
                        result.worst_decoration * 100);
            EXPECT_FALSE(result.passes(thresholds));
            EXPECT_GT(result.worst_decoration, thresholds.decoration_share);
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
        // Windows paths are separated by backslashes.
        out.push_back(support::path_utf8_for_display(support::utf8_path(file).stem()));
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Pixels, ::testing::ValuesIn(fixture_names()),
                         [](const auto& info) { return info.param; });

}  // namespace
