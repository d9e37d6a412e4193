// SVG files rendered through the whole road (reader, SVG painter, vector renderer, OpenGL on Mesa)
// and compared with rsvg-convert's rendering of the same files, an independent implementation.
// Each file states how many pixels away from edges may differ and why; a failing file leaves
// NAME-ours.png, NAME-reference.png and NAME-diff.png in the test's working folder.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "decoders/image.hpp"
#include "gl_test_context.hpp"
#include "pictorel_nimbragl/window_renderer.hpp"
#include "pictorel_svg/svg_painter.hpp"
#include "svg_tree/parse.hpp"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kTolerance = 40;  // per channel

struct Corpus {
    const char* name;
    double allowed;           // share of all pixels, away from edges, that may differ beyond the tolerance
    double allowed_on_edges;  // and on edges, where anti-aliasing may disagree
    const char* why;
};

const Corpus kCorpus[] = {
    {"shapes", 0.002, 0.025, "basic shapes, fills and a stroked polyline"},
    {"paths", 0.002, 0.025, "arcs, smooth curves, relative commands, even-odd holes"},
    {"strokes", 0.002, 0.025, "joins and caps"},
    {"transforms", 0.002, 0.025, "nested, rotated, skewed and matrix transforms"},
    {"use", 0.002, 0.025, "symbols with viewBox and reused paths"},
    {"viewbox", 0.002, 0.025, "a viewBox letterboxed into its viewport; element opacity"},
    {"clips", 0.005, 0.025, "a clip path and a nested viewport, both rectangles where the renderer clips"},
    {"text", 0.005, 0.03, "glyph runs: rasterisation and hinting differ a little from the reference's"},
    {"gradients", 0.03, 0.025, "the renderer draws radial gradients as a feathered disc, a softer ramp"},
    {"dashes", 0.02, 0.08, "the renderer does not draw dash patterns yet: dashed strokes come out solid"},
    {"multistop", 0.05, 0.03,
     "every stop is drawn; between the half-transparent stop and the next the ramp mixes colour and opacity "
     "a little apart from the reference"},
};

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_png(const std::string& path, const std::vector<std::uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGBA;
    png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr);
}

int distance(const std::uint8_t* a, const std::uint8_t* b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// A pixel next to a change of colour in either image: where anti-aliasing rules may disagree.
bool is_edge(const std::vector<std::uint8_t>& image, int x, int y) {
    const std::uint8_t* centre = &image[static_cast<std::size_t>((y * kWidth + x) * 4)];
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = std::clamp(x + dx, 0, kWidth - 1), ny = std::clamp(y + dy, 0, kHeight - 1);
            if (distance(centre, &image[static_cast<std::size_t>((ny * kWidth + nx) * 4)]) > 24) {
                return true;
            }
        }
    }
    return false;
}

std::shared_ptr<const svg_tree::FontDatabase> fonts() {
    auto db = std::make_shared<svg_tree::FontDatabase>();
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
        const std::string bytes = read_text(std::string("/usr/share/fonts/truetype/dejavu/") + file);
        db->add_font_data(support::SharedBytes::copy_of(std::string_view(bytes)));
    }
    db->set_generic_family("sans-serif", "DejaVu Sans");
    return db;
}

class RsvgComparison : public ::testing::Test {
  protected:
    std::unique_ptr<pixel_test::GlTestContext> gl;
    std::optional<pictorel_nimbragl::WindowRenderer> renderer;

    void SetUp() override {
        if (std::system("rsvg-convert --version > /dev/null 2>&1") != 0) {
            GTEST_SKIP() << "rsvg-convert is not installed (Debian's librsvg2-bin)";
        }
        gl = pixel_test::GlTestContext::open(kWidth, kHeight);
        if (!gl) {
            GTEST_SKIP() << "no X display with an OpenGL 3.2 core frame buffer";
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

TEST_F(RsvgComparison, CorpusMatchesTheReferenceWithinStatedShares) {
    svg_tree::Options options;
    options.fonts = fonts();
    options.default_font_family = "DejaVu Sans";
    for (const Corpus& file : kCorpus) {
        SCOPED_TRACE(std::string(file.name) + ": " + file.why);
        const std::string path = std::string(PICTOREL_SVG_CORPUS) + "/" + file.name + ".svg";
        auto tree = svg_tree::parse(read_text(path), options);
        ASSERT_TRUE(tree) << tree.error();

        gl->clear(1, 1, 1);
        ASSERT_TRUE(renderer->render_with_ctx(gl->backend(), [&](pictorel::ScenePainter& p) {
            pictorel_svg::SvgFontCache cache;
            pictorel_svg::render_svg_group(p, (*tree)->root, geometry::Affine2D::identity(),
                                           geometry::Affine2D::identity(), (*tree)->fonts.get(), cache);
        }));
        const std::vector<std::uint8_t> ours = gl->read_pixels();

        const std::string reference_path = std::string(file.name) + "-reference.png";
        const std::string command = "rsvg-convert -b white -w " + std::to_string(kWidth) + " -h " +
                                    std::to_string(kHeight) + " -o " + reference_path + " " + path;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string png = read_text(reference_path);
        auto reference =
            decoders::decode_image(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
        ASSERT_TRUE(reference) << reference.error();
        ASSERT_EQ(reference->width, static_cast<std::uint32_t>(kWidth));

        std::vector<std::uint8_t> diff(ours.size(), 0);
        int differing = 0, edge_differing = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const std::size_t i = static_cast<std::size_t>((y * kWidth + x) * 4);
                diff[i + 3] = 255;
                if (distance(&ours[i], &reference->pixels[i]) <= kTolerance) {
                    continue;
                }
                const bool edge = is_edge(reference->pixels, x, y) || is_edge(ours, x, y);
                differing += edge ? 0 : 1;
                edge_differing += edge ? 1 : 0;
                diff[i + (edge ? 1 : 0)] = 255;  // red: away from edges, green: on an edge
            }
        }
        const double share = static_cast<double>(differing) / (kWidth * kHeight);
        const double edge_share = static_cast<double>(edge_differing) / (kWidth * kHeight);
        std::printf(
            "%-10s %6.2f%% of pixels differ away from edges (allowed %.2f%%), %6.2f%% on edges (allowed "
            "%.2f%%)\n",
            file.name, share * 100, file.allowed * 100, edge_share * 100, file.allowed_on_edges * 100);
        EXPECT_LE(share, file.allowed);
        EXPECT_LE(edge_share, file.allowed_on_edges);
        if (share > file.allowed || edge_share > file.allowed_on_edges ||
            std::getenv("KORVANE_KEEP_RENDERS")) {
            write_png(std::string(file.name) + "-ours.png", ours);
            write_png(std::string(file.name) + "-diff.png", diff);
        } else {
            std::remove(reference_path.c_str());
        }
    }
}

}  // namespace
