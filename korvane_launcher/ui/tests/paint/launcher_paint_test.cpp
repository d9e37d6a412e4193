// The launcher's document in every status, resolved and painted through the window renderer into an
// OpenGL frame buffer (Mesa, no multisampling), compared with headless Chromium's screenshots of the
// same pages (the launcher layout test's pages, captured by tools/paint/capture_launcher.mjs).
// A failing frame leaves NAME-ours.png and NAME-diff.png beside the screenshot NAME.png.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gl_test_context.hpp"
#include "launcher_statuses.hpp"
#include "pictorel_nimbragl/window_renderer.hpp"
#include "pixel_compare.hpp"
#include "vantor_paint/document_painter.hpp"

namespace korvane_launcher_ui {
namespace {

using namespace korvane_launcher_ui::testing;

// Where each inline root draws its lines, in device pixels: glyph pixels may differ there.
std::vector<geometry::Rect> glyph_boxes(const vantor_dom::BaseDocument& doc, double scale) {
    std::vector<geometry::Rect> out;
    doc.nodes().for_each([&](const vantor_dom::Node& node) {
        const vantor_dom::ElementData* element = node.element_data();
        if (!node.is_inline_root() || element == nullptr || !element->inline_layout_data) {
            return;
        }
        const vantor_dom::NodeLayout& l = node.final_layout;
        const auto [x, y] =
            node.absolute_position(l.border.left + l.padding.left, l.border.top + l.padding.top);
        for (const rich_text::Line& line : element->inline_layout_data->lines()) {
            out.push_back({x * scale + line.metrics.offset, y * scale + line.metrics.min_coord,
                           x * scale + line.metrics.offset + line.metrics.advance,
                           y * scale + line.metrics.max_coord});
        }
    });
    return out;
}

TEST(LauncherPaint, EveryStatusMatchesChromiumExceptOnEdgesAndGlyphs) {
    if (!vantor_dom::testing::fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    for (const float scale : {1.0f, 1.5f}) {
        // This frame buffer has no multisampling, so the renderer's edges are not anti-aliased: at
        // scale 1.5 every 1 px border's inner edge falls half-way through a pixel, which it fills
        // whole or leaves, where Chromium blends. Where the page has few other edges (the idle
        // window: the buttons and the brand mark) that is up to 31 in a hundred edge pixels. Each
        // must still be explained by the coverage of the colours around it, and flat areas agree.
        paint_test::Thresholds thresholds;
        if (scale != 1.0f) {
            thresholds.edge_share = 0.32;
        }
        const int w = static_cast<int>(std::lround(620 * scale));
        const int h = static_cast<int>(std::lround(330 * scale));
        // One frame buffer per size: opening a context costs far more than drawing a frame.
        auto gl = pixel_test::GlTestContext::open(w, h);
        if (!gl) {
            ASSERT_FALSE(pixel_test::GlTestContext::display_expected())
                << "DISPLAY is set, but no OpenGL 3.2 core frame buffer opens on it";
            GTEST_SKIP() << "no X display";
        }
        for (const Status& s : kStatuses) {
            const std::string name = std::string(s.name) + (scale == 1 ? "" : "_scaled");
            SCOPED_TRACE(name);
            const std::string reference_path = std::string(LAUNCHER_LAYOUT_PAGES) + "/" + name + ".png";
            const paint_test::Image reference = paint_test::read_png(reference_path);
            ASSERT_GT(reference.width, 0) << "no screenshot; run tools/paint/capture_launcher.mjs";
            ASSERT_EQ(reference.width, w);
            ASSERT_EQ(reference.height, h);

            Launcher l(s, scale);
            l.doc->borrow_mut()->resolve(0);
            const auto guard = l.doc->borrow();
            auto renderer = pictorel_nimbragl::WindowRenderer::create(
                gl->backend(), w, h,
                nimbragl::WindowMetrics{[w, h] {
                                            return std::pair{static_cast<float>(w), static_cast<float>(h)};
                                        },
                                        [scale] { return scale; }});
            gl->clear(1, 1, 1);
            EXPECT_TRUE(renderer.render_with_ctx(gl->backend(), [&](pictorel::ScenePainter& scene) {
                vantor_paint::DocumentPainter(*guard, scale, static_cast<std::uint32_t>(w),
                                              static_cast<std::uint32_t>(h), 0, 0)
                    .paint_scene(scene);
            }));
            gl->finish();
            const paint_test::Image drawn{w, h, gl->read_pixels()};
            const paint_test::Comparison c =
                paint_test::compare_frames(drawn, reference, glyph_boxes(*guard, scale), thresholds);
            std::printf(
                "%s: %d of %d edge pixels differ (%d unexplained, by up to %d), worst difference "
                "away from edges %d, glyph ink within %.0f%%\n",
                name.c_str(), c.edge_mismatches, c.edge_pixels, c.edges_unexplained, c.worst_edge_excess,
                c.worst_interior, c.worst_ink * 100);
            EXPECT_TRUE(c.passes(thresholds))
                << c.interior_mismatches << " pixels away from edges and glyphs differ (worst by "
                << c.worst_interior << "); " << c.edge_mismatches << " of " << c.edge_pixels
                << " edge pixels differ, " << c.edges_unexplained
                << " beyond what coverage explains; glyph ink differs by up to " << c.worst_ink * 100
                << "% in the line at (" << c.worst_ink_box.x0 << ", " << c.worst_ink_box.y0 << ")-("
                << c.worst_ink_box.x1 << ", " << c.worst_ink_box.y1 << ")";
            if (!c.passes(thresholds) || std::getenv("KORVANE_PAINT_WRITE_FRAMES") != nullptr) {
                std::printf("wrote %s\n", paint_test::write_frames_beside(reference_path, drawn, c).c_str());
            }
        }
    }
}

}  // namespace
}  // namespace korvane_launcher_ui
