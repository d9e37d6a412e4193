// Lays out the same 1,000 paragraphs of mixed text at a fixed width with the same font, once with
// our text layout and once with Pango, side by side in one run.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <rich_text/layout_context.hpp>
#include <rich_text/plain_editor.hpp>

namespace {

// Times paragraph layout, single texts of growing length and keystrokes in an editor. The two
// paragraph benchmarks draw on one deterministic generator and share the font size and width
// below, so their times and line counts can be set against each other; the others exercise
// rich_text alone. Fonts, contexts and input text are set up before the timing loop, which leaves
// shaping, line breaking and editing inside it. Each loop reads a measurement of the finished
// layout through DoNotOptimize so the work cannot be dropped.
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kFontSize = 14;
constexpr float kWidth = 400;
constexpr int kParagraphs = 1000;

// Deterministic paragraphs: Latin words with punctuation and numbers, and now and then a Hebrew
// phrase, so bidi, several scripts and line breaking all take part.
std::vector<std::string> paragraphs() {
    const std::vector<std::string> words = {"the",
                                            "launcher",
                                            "keeps",
                                            "every",
                                            "installed",
                                            "version",
                                            "current,",
                                            "verifies",
                                            "packages",
                                            "with",
                                            "SHA-256",
                                            "sums",
                                            "and",
                                            "starts",
                                            "the",
                                            "game.",
                                            "Downloads",
                                            "resume",
                                            "after",
                                            "errors;",
                                            "a",
                                            "lock",
                                            "guards",
                                            "folders",
                                            "(always)",
                                            "12,345",
                                            "bytes",
                                            "at",
                                            "most",
                                            "1",
                                            "GiB",
                                            "\u05E9\u05DC\u05D5\u05DD",
                                            "\u05E2\u05D5\u05DC\u05DD"};
    std::vector<std::string> out;
    // A fixed seed, carried on from one paragraph to the next, gives both libraries identical
    // input in every run while the paragraphs still differ. Changing it, or the word list, makes
    // earlier figures incomparable.
    std::uint32_t seed = 12345;
    for (int p = 0; p < kParagraphs; ++p) {
        std::string text;
        // Between 20 and 79 words. The first paragraph gets 20 + 12345 % 60 = 65.
        int count = 20 + int(seed % 60);
        for (int w = 0; w < count; ++w) {
            // Unsigned arithmetic wraps modulo 2^32, which this generator relies on; a signed seed
            // would overflow with undefined behaviour.
            seed = seed * 1664525u + 1013904223u;
            if (!text.empty()) {
                text += ' ';
            }
            // The low bits of such a generator repeat after short periods, so the lowest eight are
            // dropped before picking. The first step gives 87628868, shifted to 342300, and 342300
            // % 33 = 24 selects "(always)".
            text += words[(seed >> 8) % words.size()];
        }
        out.push_back(std::move(text));
    }
    return out;
}

// Reads the whole file in binary. A path that cannot be opened yields empty bytes, not an error.
support::SharedBytes read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return support::SharedBytes(
        std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

void BM_RichText_1000Paragraphs(benchmark::State& state) {
    auto texts = paragraphs();
    rich_text::FontContext fonts(rich_text::FontCollection(rich_text::FontCollection::Options{false}));
    // The style below asks for the family by name, so the font has to be registered before any
    // layout is built.
    fonts.collection.register_fonts(read_file(kFontFile));
    rich_text::LayoutContext context;
    rich_text::TextStyle style;
    style.font_family = {std::string("DejaVu Sans")};
    style.font_size = kFontSize;
    std::size_t lines = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports the lines of one pass however many iterations
        // run.
        lines = 0;
        for (const auto& text : texts) {
            auto builder = context.tree_builder(fonts, 1.0f, style);
            builder.push_text(text);
            auto layout = builder.build();
            layout.break_all_lines(kWidth);
            layout.align(kWidth, rich_text::Alignment::Start);
            lines += layout.lines().size();
            benchmark::DoNotOptimize(layout.height());
        }
    }
    // Comparing this with Pango's counter shows whether both broke the text into about as many
    // lines.
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_RichText_1000Paragraphs)->Unit(benchmark::kMillisecond);

void BM_Pango_1000Paragraphs(benchmark::State& state) {
    auto texts = paragraphs();
    // Pango looks the family up by name through the platform's font map instead of loading
    // kFontFile, so the two sides use the same font only where that name resolves to the same
    // file.
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* desc = pango_font_description_from_string("DejaVu Sans");
    // An absolute size is in device units, not points, so no resolution scaling applies: 14 * 1024
    // = 14336 Pango units. It has to match the pixel size given to rich_text.
    pango_font_description_set_absolute_size(desc, kFontSize * PANGO_SCALE);
    std::size_t lines = 0;
    for (auto _ : state) {
        lines = 0;
        for (const auto& text : texts) {
            PangoLayout* layout = pango_layout_new(context);
            pango_layout_set_font_description(layout, desc);
            // Pango takes the width in its own units as well, 400 * 1024 = 409600; a plain 400
            // would be less than one pixel.
            pango_layout_set_width(layout, int(kWidth * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
            pango_layout_set_text(layout, text.c_str(), int(text.size()));
            int width = 0, height = 0;
            // Pango lays out lazily, so this request is what triggers shaping and line breaking.
            // Without a query the loop would time little more than the setters.
            pango_layout_get_pixel_size(layout, &width, &height);
            lines += std::size_t(pango_layout_get_line_count(layout));
            benchmark::DoNotOptimize(height);
            g_object_unref(layout);
        }
    }
    state.counters["lines"] = double(lines);
    pango_font_description_free(desc);
    g_object_unref(context);
    g_object_unref(map);
}
BENCHMARK(BM_Pango_1000Paragraphs)->Unit(benchmark::kMillisecond);

// One word, or one line of short words, of n characters: the time should grow linearly with n.
void BM_RichText_LongText(benchmark::State& state, bool spaces) {
    rich_text::FontContext fonts(rich_text::FontCollection(rich_text::FontCollection::Options{false}));
    fonts.collection.register_fonts(read_file(kFontFile));
    rich_text::LayoutContext context;
    rich_text::TextStyle style;
    style.font_family = {std::string("DejaVu Sans")};
    style.font_size = kFontSize;
    std::string text;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        // With spaces the text runs "abc efg ijk ", every fourth character a space; without them
        // it is one unbroken word far wider than kWidth.
        text += (spaces && i % 4 == 3) ? ' ' : char('a' + i % 26);
    }
    for (auto _ : state) {
        auto builder = context.tree_builder(fonts, 1.0f, style);
        builder.push_text(text);
        auto layout = builder.build();
        layout.break_all_lines(kWidth);
        benchmark::DoNotOptimize(layout.height());
    }
    // Hands the length to the complexity fit that Complexity() asks for at registration.
    state.SetComplexityN(state.range(0));
}
// Runs 4096, 16384, 65536 and 262144 characters and reports the best-fitting growth curve.
BENCHMARK_CAPTURE(BM_RichText_LongText, word, false)
    ->RangeMultiplier(4)
    ->Range(1 << 12, 1 << 18)
    ->Complexity();
BENCHMARK_CAPTURE(BM_RichText_LongText, words, true)
    ->RangeMultiplier(4)
    ->Range(1 << 12, 1 << 18)
    ->Complexity();

// Typing into an editor whose 100,000 characters of prose hold no line break, as a pasted log line
// would: one key and the relayout it needs, the caret in the middle of the line or at its end.
void BM_PlainEditor_TypingInOneLongLine(benchmark::State& state) {
    rich_text::FontContext fonts(rich_text::FontCollection(rich_text::FontCollection::Options{false}));
    fonts.collection.register_fonts(read_file(kFontFile));
    rich_text::LayoutContext context;
    rich_text::TextStyle style;
    style.font_family = {std::string("DejaVu Sans")};
    style.font_size = kFontSize;
    const std::string words = "the launcher keeps the game current and shows its window ";
    std::string text;
    while (text.size() < 100000) {
        text += words;
    }
    // The 57-byte phrase is appended 1755 times, 100035 bytes, then cut to exactly 100000. It is
    // pure ASCII, so any byte offset, such as the caret at 50000, falls on a character boundary.
    text.resize(100000);
    const std::size_t caret = state.range(0) == 0 ? text.size() / 2 : text.size();
    rich_text::PlainEditor editor(kFontSize);
    editor.set_style(style);
    // Restores the starting state: full text, finished layout, and an empty selection at the
    // caret, so that a key inserts and replaces nothing. Laying out here keeps the cost of the
    // first full layout out of the measured keys.
    auto start = [&] {
        editor.set_text(text);
        editor.refresh_layout(fonts, context);
        editor.driver(fonts, context).select_byte_range(caret, caret);
    };
    start();
    constexpr int kKeysPerText = 200;  // then the text starts again, so the line does not grow
    int typed = 0;
    for (auto _ : state) {
        // Resetting once per 200 keys holds growth to 0.2% of the text and keeps the overhead of
        // pausing the timer rare.
        if (typed == kKeysPerText) {
            state.PauseTiming();
            start();
            typed = 0;
            state.ResumeTiming();
        }
        // Every sixth key is a space, giving words of five letters; each key adds exactly one
        // byte, which the check after the loop counts on.
        editor.driver(fonts, context).insert_or_replace_selection(typed % 6 == 5 ? " " : "x");
        ++typed;
        benchmark::DoNotOptimize(editor.layout().width());
    }
    // typed counts keys since the last restart: after 450 iterations it is 50, so the text must
    // hold 100050 bytes.
    if (editor.text().size() != text.size() + std::size_t(typed)) {
        state.SkipWithError("the keys did not reach the text");
    }
}
BENCHMARK(BM_PlainEditor_TypingInOneLongLine)
    ->ArgName("at_end")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
