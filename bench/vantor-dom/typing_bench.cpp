// Typing one character at the end of a text area holding 100,000 characters: the edit (the
// committed text through the event driver into the editor, its history and relayout), then the document's
// resolve and the painter's scene for the frame that shows it: the edit alone, with the resolve, and with the
// scene.
#include <benchmark/benchmark.h>

#include <string>

#include "counting_scene_painter.hpp"
#include "input_fixture.hpp"
#include "rich_text/font_collection.hpp"
#include "vantor_dom/focus.hpp"
#include "vantor_dom/mutator.hpp"
#include "vantor_paint/document_painter.hpp"

namespace {

using namespace vantor_dom;

// Prose of 100,000 characters in lines of about 80, as a person's long text would be, or in one
// line without a break, as a pasted log line would be.
std::string long_text(bool one_line) {
    const std::string words = "the launcher keeps the game current and shows its window ";
    std::string text;
    std::size_t line = 0;
    while (text.size() < 100000) {
        text += words;
        line += words.size();
        if (line > 80 && !one_line) {
            text.back() = '\n';
            line = 0;
        }
    }
    text.resize(100000);
    return text;
}

vantor_dom::DocumentConfig outfit_config() {
    rich_text::FontCollection fonts({.system_fonts = false});
    fonts.register_fonts(support::SharedBytes(testing::outfit_regular()));
    vantor_dom::DocumentConfig config;
    config.font_context = rich_text::SharedFontContext(rich_text::FontContext(std::move(fonts)));
    config.viewport = dom_types::Viewport{800, 600};
    return config;
}

struct TextAreaPage {
    BaseDocument doc{outfit_config()};
    NodeId area = 0;

    bool one_line = false;

    explicit TextAreaPage(bool one_line_text) : one_line(one_line_text) {
        doc.add_user_agent_stylesheet(
            "textarea { font-family: Outfit; font-size: 16px; width: 760px; "
            "height: 560px; overflow: auto }");
        {
            auto m = doc.mutate();
            const NodeId html = m.create_element(QualName::html("html"), {});
            const NodeId body = m.create_element(QualName::html("body"), {});
            area = m.create_element(QualName::html("textarea"),
                                    {{QualName::html("value"), long_text(one_line)}});
            const NodeId top[] = {html};
            m.append_children(0, top);
            const NodeId under_html[] = {body};
            m.append_children(html, under_html);
            const NodeId under_body[] = {area};
            m.append_children(body, under_body);
        }
        doc.resolve(0);
        set_focus_to(doc, area);
    }
    // Typed text reaches the document as an input method's commit, as the window sends it.
    void type() { doc.handle_ui_event(dom_types::UiEvent::ime(dom_types::ImeCommit{"x"})); }
    // The text as it was before any key, the caret at its end.
    void restore() {
        {
            auto m = doc.mutate();
            m.set_attribute(area, QualName::html("value"), long_text(one_line));
        }
        doc.resolve(0);
    }
    std::size_t paint() {
        bench_common::CountingScenePainter scene;
        vantor_paint::DocumentPainter(doc, 1.0, 800, 600, 0, 0).paint_scene(scene);
        return scene.ops;
    }
};

void type_at_the_end(benchmark::State& state, bool one_line) {
    TextAreaPage t(one_line);
    const int phases = static_cast<int>(state.range(0));  // 1 edit, 2 and resolve, 3 and paint
    std::size_t ops = 0;
    // As many keys as Chromium is sent side by side go into one text; then it starts again, so
    // the last line does not grow with the number of iterations.
    constexpr int kKeysPerText = 200;
    int typed = 0;
    for (auto _ : state) {
        if (typed == kKeysPerText) {
            state.PauseTiming();
            t.restore();
            typed = 0;
            state.ResumeTiming();
        }
        t.type();
        ++typed;
        if (phases >= 2) {
            t.doc.resolve(0);
        }
        if (phases >= 3) {
            ops += t.paint();
        }
    }
    const auto* input = t.doc.node(t.area).text_input_data();
    if (input == nullptr || input->editor->text().size() != 100000 + static_cast<std::size_t>(typed)) {
        state.SkipWithError("the keys did not reach the text area");
    }
    state.counters["scene_ops"] =
        benchmark::Counter(static_cast<double>(ops), benchmark::Counter::kAvgIterations);
}
void TypingAtTheEndOfALongTextArea(benchmark::State& state) {
    type_at_the_end(state, false);
}
void TypingAtTheEndOfOneLongLine(benchmark::State& state) {
    type_at_the_end(state, true);
}
BENCHMARK(TypingAtTheEndOfOneLongLine)
    ->ArgName("phases")
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(TypingAtTheEndOfALongTextArea)
    ->ArgName("phases")
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
