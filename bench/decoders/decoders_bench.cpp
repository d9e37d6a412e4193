// Decoding large PNG and JPEG pictures from memory, and reading plus painting a complex SVG
// (the painter's scene operations are counted, not rasterised).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "bench_images.hpp"
#include "complex_svg.hpp"
#include "counting_scene_painter.hpp"
#include "decoders/image.hpp"
#include "pictorel_svg/svg_painter.hpp"
#include "svg_tree/parse.hpp"

namespace {

// Times decoding a PNG and a JPEG, parsing an SVG document and walking the parsed tree into a
// painter. The two decoder benchmarks share the raw picture kept here, made on first use, and
// encode it before their loops, so only decoding is timed. The SVG benchmarks take the same
// generated document and options; BM_SvgRead parses it in the loop, BM_SvgPaint once ahead of it.
const std::vector<std::uint8_t>& picture() {
    static const std::vector<std::uint8_t> rgb = bench_images::picture();
    return rgb;
}

void BM_DecodePng(benchmark::State& state) {
    const std::vector<std::uint8_t> file = bench_images::png(picture());
    for (auto _ : state) {
        auto image = decoders::decode_image(file);
        benchmark::DoNotOptimize(image);
    }
    // Four bytes for each decoded pixel make 3000 x 2000 x 4 / 1e6 = 24 MB per pass. The flag
    // multiplies this by the number of passes and divides by the time, so 10 ms a pass would show
    // as 2,400 MB/s.
    state.counters["decoded MB/s"] =
        benchmark::Counter(static_cast<double>(bench_images::kWidth) * bench_images::kHeight * 4 / 1e6,
                           benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg(benchmark::State& state) {
    const std::vector<std::uint8_t> file = bench_images::jpeg(picture());
    for (auto _ : state) {
        auto image = decoders::decode_image(file);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);

// Reads the font file into a database that the options share, so it outlives this function. Both
// callers do this outside their timed loops.
svg_tree::Options svg_options() {
    svg_tree::Options options;
    auto db = std::make_shared<svg_tree::FontDatabase>();
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    db->add_font_data(
        support::SharedBytes(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})));
    options.fonts = db;
    options.default_font_family = "DejaVu Sans";
    return options;
}

void BM_SvgRead(benchmark::State& state) {
    const std::string text = complex_svg::document();
    const svg_tree::Options options = svg_options();
    for (auto _ : state) {
        auto tree = svg_tree::parse(text, options);
        benchmark::DoNotOptimize(tree);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_SvgRead)->Unit(benchmark::kMillisecond);

void BM_SvgPaint(benchmark::State& state) {
    auto tree = svg_tree::parse(complex_svg::document(), svg_options());
    // Lives outside the loop because the painter that counts is destroyed at the end of each pass.
    std::size_t ops = 0;
    for (auto _ : state) {
        // A new painter makes the count that of a single drawing, and a new font cache means no
        // pass profits from what an earlier one cached.
        bench_common::CountingScenePainter painter;
        pictorel_svg::SvgFontCache cache;
        pictorel_svg::render_svg_group(painter, (*tree)->root, geometry::Affine2D::identity(),
                                       geometry::Affine2D::identity(), (*tree)->fonts.get(), cache);
        ops = painter.ops;
    }
    state.counters["scene ops"] = static_cast<double>(ops);
}
BENCHMARK(BM_SvgPaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
