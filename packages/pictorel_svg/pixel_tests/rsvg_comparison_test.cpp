// SVG files rendered through the whole road (reader, SVG painter, vector renderer, OpenGL on Mesa)
// and compared with rsvg-convert's rendering of the same files (see svg_corpus.hpp). Each file
// states how many pixels away from edges may differ and why; a failing file leaves NAME-ours.png,
// NAME-reference.png and NAME-diff.png in the test's working folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gl_test_context.hpp"
#include "pictorel_nimbragl/window_renderer.hpp"
#include "pictorel_svg/svg_painter.hpp"
#include "pixel_images.hpp"
#include "svg_corpus.hpp"
#include "svg_tree/parse.hpp"

namespace {

using namespace svg_pixels;
using pixel_test::channel_distance;
using pixel_test::is_edge;

// The comparison uses <=, so a distance of exactly 40 still counts as equal and 41 as different.
constexpr int kTolerance = 40;     // per channel
constexpr int kEdgeContrast = 24;  // per channel, between neighbours in either image

void write_png(const std::string& path, const std::vector<std::uint8_t>& rgba) {
    pixel_test::write_png(path, kWidth, kHeight, rgba, pixel_test::PngAlpha::Keep);
}

// One database serves the whole test through its options. Two DejaVu faces are added by name and
// sans-serif is mapped to their family, so that generic name in a corpus file resolves to it.
std::shared_ptr<const svg_tree::FontDatabase> fonts() {
    auto db = std::make_shared<svg_tree::FontDatabase>();
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
        const std::string bytes = read_file(std::string("/usr/share/fonts/truetype/dejavu/") + file);
        db->add_font_data(support::SharedBytes::copy_of(std::string_view(bytes)));
    }
    db->set_generic_family("sans-serif", "DejaVu Sans");
    return db;
}

class RsvgComparison : public ::testing::Test {
  protected:
    // Declaration order matters: members are destroyed in reverse, so the renderer goes before the
    // context whose backend it was created on.
    std::unique_ptr<pixel_test::GlTestContext> gl;
    std::optional<pictorel_nimbragl::WindowRenderer> renderer;

    // A fatal failure or a skip here keeps the test body from running, so the body may use both
    // members unchecked. Missing references skip; a frame buffer that does not open fails where a
    // display is expected and skips elsewhere.
    void SetUp() override {
        if (const std::string missing = references_missing(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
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
};

// A failing ASSERT ends the whole loop, since without a tree, a rendering or a reference there is
// nothing to compare. The shares use EXPECT, so a file that differs still gets its images written
// and the files after it are still judged.
TEST_F(RsvgComparison, CorpusMatchesTheReferenceWithinStatedShares) {
    svg_tree::Options options;
    options.fonts = fonts();
    options.default_font_family = "DejaVu Sans";
    for (const Corpus& file : kCorpus) {
        SCOPED_TRACE(std::string(file.name) + ": " + file.why);
        auto tree = svg_tree::parse(read_file(svg_path(file)), options);
        ASSERT_TRUE(tree) << tree.error();

        // White, because the references are rendered over white; on another ground the pixels no
        // shape covers would differ.
        gl->clear(1, 1, 1);
        ASSERT_TRUE(renderer->render_with_ctx(gl->backend(), [&](pictorel::ScenePainter& p) {
            pictorel_svg::SvgFontCache cache;
            pictorel_svg::render_svg_group(p, (*tree)->root, geometry::Affine2D::identity(),
                                           geometry::Affine2D::identity(), (*tree)->fonts.get(), cache);
        }));
        const std::vector<std::uint8_t> ours = gl->read_pixels();

        const auto reference = svg_reference(file);
        ASSERT_TRUE(reference) << reference.error();

        std::vector<std::uint8_t> diff(ours.size(), 0);
        int differing = 0, edge_differing = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Four bytes a pixel, rows without padding: x = 3, y = 2 gives (2 * 160 + 3) * 4 =
                // 1292.
                const std::size_t i = static_cast<std::size_t>((y * kWidth + x) * 4);
                diff[i + 3] = 255;
                if (channel_distance(&ours[i], &reference->pixels[i]) <= kTolerance) {
                    continue;
                }
                // Both images are searched, because a shape slightly displaced or drawn in only
                // one of them has its outline there and flat colour in the other.
                const bool edge = is_edge(reference->pixels, kWidth, kHeight, x, y, kEdgeContrast) ||
                                  is_edge(ours, kWidth, kHeight, x, y, kEdgeContrast);
                differing += edge ? 0 : 1;
                edge_differing += edge ? 1 : 0;
                diff[i + (edge ? 1 : 0)] = 255;  // red: away from edges, green: on an edge
            }
        }
        // The divisor is all 19200 pixels, not just those away from edges: an allowed share of
        // 0.002 is 38.4 pixels, so 38 pass and 39 fail.
        const double share = static_cast<double>(differing) / (kWidth * kHeight);
        const double edge_share = static_cast<double>(edge_differing) / (kWidth * kHeight);
        std::printf(
            "%-10s %6.2f%% of pixels differ away from edges (allowed %.2f%%), %6.2f%% on edges (allowed "
            "%.2f%%)\n",
            file.name, share * 100, file.allowed * 100, edge_share * 100, file.allowed_on_edges * 100);
        EXPECT_LE(share, file.allowed);
        EXPECT_LE(edge_share, file.allowed_on_edges);
        // Only the variable's presence counts, whatever its value; with it set, files that pass
        // leave their images as well.
        if (share > file.allowed || edge_share > file.allowed_on_edges ||
            std::getenv("KORVANE_KEEP_RENDERS")) {
            write_png(std::string(file.name) + "-ours.png", ours);
            write_png(std::string(file.name) + "-reference.png", reference->pixels);
            write_png(std::string(file.name) + "-diff.png", diff);
        }
    }
}

}  // namespace
