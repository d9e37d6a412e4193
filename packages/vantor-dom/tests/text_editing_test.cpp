/*
 * Checks text editing at two levels. The first fixture hands keys and command selectors straight
 * to the editing functions with a text input, fonts and a shell of its own, then compares the
 * reported outcome and the editor state. State is written as marked text, which load() parses and
 * show() prints, so a table row can give before and after in the same form. The second fixture
 * puts an input in a document, gives it focus and sends events through the document's handlers,
 * watching the queued "input" events, the redraws and the clipboard.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "input_fixture.hpp"
#include "layout_support.hpp"
#include "vantor_dom/events/default_actions.hpp"
#include "vantor_dom/events/keyboard.hpp"
#include "vantor_dom/focus.hpp"
#include "vantor_dom/forms/text_editing.hpp"

namespace vantor_dom {
namespace {

using dom_types::Key;
using dom_types::Modifiers;
constexpr std::uint32_t kCtrl = Modifiers::kControl;
constexpr std::uint32_t kShift = Modifiers::kShift;
constexpr std::uint32_t kAlt = Modifiers::kAlt;
constexpr std::uint32_t kMeta = Modifiers::kMeta;
// A separate bit from kMeta; the key table expects the same results from either of them.
constexpr std::uint32_t kSuper = kModifierSuper;

// A clipboard of its own that can be told to refuse writes.
struct StandInShell : dom_types::ShellServices {
    // No value makes reading fail, while an empty string is read successfully. Paste has to cope
    // with both.
    std::optional<std::string> clipboard;
    bool refuse_writes = false;
    tl::expected<std::string, std::string> get_clipboard_text() override {
        if (!clipboard) {
            return tl::unexpected(std::string("empty"));
        }
        return *clipboard;
    }
    tl::expected<void, std::string> set_clipboard_text(const std::string& text) override {
        // A refused write leaves the earlier clipboard text in place, so a test can tell a failed
        // write from an empty one.
        if (refuse_writes) {
            return tl::unexpected(std::string("refused"));
        }
        clipboard = text;
        return {};
    }
};

// Editor state as text: "[" marks the anchor and "|" the focus ("|" alone for a caret).
std::string show(const rich_text::PlainEditor& e) {
    // Takes a copy of the text, so the marks do not touch the editor. Offsets are positions in the
    // bytes of that string.
    std::string t(e.text());
    auto s = e.selection();
    if (s.is_collapsed()) {
        return t.insert(s.focus, "|");
    }
    // The mark at the larger offset goes in first, so that the smaller offset still fits. With
    // anchor 7 and focus 6 in "one two three", "[" is put at 7 and then "|" at 6, which gives "one
    // tw|o[ three".
    if (s.anchor < s.focus) {
        t.insert(s.focus, "|");
        return t.insert(s.anchor, "[");
    }
    t.insert(s.anchor, "[");
    return t.insert(s.focus, "|");
}

// Tests call load() first, then key() or command(), and compare state(). The members are public
// because run_key_cases works on the fixture from outside.
struct Editing : ::testing::Test {
    rich_text::SharedFontContext shared = testing::fixture_fonts();
    rich_text::LayoutContext context;
    StandInShell shell;
    TextInputData input{false};

    void SetUp() override {
        if (!testing::fixture_fonts_present()) {
            GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
        }
    }

    // Loads the notation of `show`; a textarea when `multiline`.
    void load(std::string marked, bool multiline = false, std::optional<float> width = std::nullopt) {
        // A fresh object also starts with empty undo and redo stacks, so history does not leak
        // from one load to the next.
        input = TextInputData(multiline);
        rich_text::TextStyle style;
        style.font_family = {std::string("DejaVu Sans")};
        input.editor->set_style(style);
        input.editor->set_width(width);
        // The text must contain a "|": without it find() returns npos and the erase throws
        // std::out_of_range.
        std::size_t focus = marked.find('|');
        marked.erase(focus, 1);
        std::size_t anchor = marked.find('[');
        if (anchor != std::string::npos) {
            marked.erase(anchor, 1);
            // The anchor is found after "|" was taken out, so only the focus can need a
            // correction. For "one [two| three" the focus is first 8 and the anchor 4; removing
            // "[" moves the focus to 7, and bytes 4 to 7 of "one two three" are "two".
            if (anchor < focus) {
                --focus;
            }
        } else {
            // With no "[" both ends fall on the same offset, which is a caret.
            anchor = focus;
        }
        input.editor->set_text(marked);
        // The driver works with the locked fonts, so the guard must outlive it. The layout is
        // refreshed before selecting because style, width and text have just changed.
        auto fonts = shared.lock();
        auto d = input.editor->driver(*fonts, context);
        d.refresh_layout();
        d.select_byte_range(anchor, focus);
    }
    // Passes one key directly to the editing code, with no document, focus or event queue
    // involved. The result tells the caller what kind of change to report.
    EditOutcome key(Key k, std::uint32_t modifiers = 0, bool composing = false) {
        dom_types::KeyEventData data;
        data.key = std::move(k);
        data.modifiers.bits = modifiers;
        data.composing = composing;
        auto fonts = shared.lock();
        return key_to_editor_action(input, *fonts, context, shell, data);
    }
    // The same path for a command given by its selector name instead of a key.
    EditOutcome command(std::string_view selector) {
        auto fonts = shared.lock();
        return run_command_selector(input, *fonts, context, shell, selector);
    }
    std::string state() const { return show(*input.editor); }
};

// before and after use the notation of show. A row whose key must do nothing repeats the same
// text, so the selection is checked as well as the outcome.
struct KeyCase {
    const char* before;
    Key key;
    std::uint32_t modifiers;
    const char* after;
    EditOutcome outcome;
};

void run_key_cases(Editing& f, const std::vector<KeyCase>& cases, bool multiline) {
    for (const KeyCase& c : cases) {
        // Loading anew for each row keeps rows independent of one another and of their order.
        f.load(c.before, multiline);
        EXPECT_EQ(f.key(c.key, c.modifiers), c.outcome)
            << c.before << " " << c.key.value << " " << c.modifiers;
        EXPECT_EQ(f.state(), c.after) << c.before << " " << c.key.value << " " << c.modifiers;
    }
}

TEST_F(Editing, KeysAndModifierGroupsInALine) {
    // Ctrl or Alt widens an arrow or a deletion to a word, Meta or Super to the line. Meta wins
    // when held with Ctrl: from "one two| three" ArrowLeft goes to the very start and not to "one
    // |two three". Shift keeps the anchor where it was and moves just the focus.
    auto named = Key::named;
    using O = EditOutcome;
    // A selection is deleted by itself, whatever the modifier would have added. Enter leaves a
    // single line as it is and asks for a submit. Shortcut letters match in either case, and an
    // unknown one with Ctrl is Unchanged, whereas a plain letter is NotHandled and is not inserted
    // here.
    run_key_cases(
        *this,
        {
            {"one two| three", named("ArrowLeft"), 0, "one tw|o three", O::SelectionChanged},
            {"one two| three", named("ArrowLeft"), kShift, "one tw|o[ three", O::SelectionChanged},
            {"one two| three", named("ArrowLeft"), kCtrl, "one |two three", O::SelectionChanged},
            {"one two| three", named("ArrowLeft"), kAlt, "one |two three", O::SelectionChanged},
            {"one two| three", named("ArrowLeft"), kAlt | kShift, "one |two[ three", O::SelectionChanged},
            {"one two| three", named("ArrowLeft"), kMeta, "|one two three", O::SelectionChanged},
            {"one two| three", named("ArrowLeft"), kSuper, "|one two three", O::SelectionChanged},
            {"one two| three", named("ArrowLeft"), kMeta | kCtrl, "|one two three", O::SelectionChanged},
            {"one |two three", named("ArrowRight"), 0, "one t|wo three", O::SelectionChanged},
            {"one |two three", named("ArrowRight"), kCtrl, "one two| three", O::SelectionChanged},
            {"one |two three", named("ArrowRight"), kMeta | kShift, "one [two three|", O::SelectionChanged},
            {"one |two three", named("ArrowUp"), kMeta, "|one two three", O::SelectionChanged},
            {"one |two three", named("ArrowDown"), kMeta, "one two three|", O::SelectionChanged},
            {"one |two three", named("Home"), 0, "|one two three", O::SelectionChanged},
            {"one |two three", named("Home"), kCtrl | kShift, "|one [two three", O::SelectionChanged},
            {"one |two three", named("End"), kShift, "one [two three|", O::SelectionChanged},
            {"one |two three", named("End"), kMeta, "one two three|", O::SelectionChanged},
            {"one two| three", named("Backspace"), 0, "one tw| three", O::TextChanged},
            {"one two| three", named("Backspace"), kCtrl, "one | three", O::TextChanged},
            {"one two| three", named("Backspace"), kMeta, "| three", O::TextChanged},
            {"one [two| three", named("Backspace"), kMeta, "one | three", O::TextChanged},
            {"|one", named("Backspace"), 0, "|one", O::TextChanged},  // an "input" still follows
            {"one |two three", named("Delete"), 0, "one |wo three", O::TextChanged},
            {"one |two three", named("Delete"), kAlt, "one | three", O::TextChanged},
            {"one |two three", named("Delete"), kSuper, "one |", O::TextChanged},
            {"one| two", named("Enter"), 0, "one| two", O::ImplicitSubmit},
            {"one| two", Key::character("\n"), 0, "one| two", O::ImplicitSubmit},
            {"one| two", Key::character("q"), 0, "one| two", O::NotHandled},
            {"one| two", named("Escape"), 0, "one| two", O::NotHandled},
            {"one| two", named("Tab"), 0, "one| two", O::NotHandled},
            {"one| two", Key::character("a"), kCtrl, "[one two|", O::SelectionChanged},
            {"one| two", Key::character("A"), kMeta, "[one two|", O::SelectionChanged},
            {"one| two", Key::character("y"), kCtrl, "one| two", O::Unchanged},
            {"one| two", Key::character("ab"), kCtrl, "one| two", O::Unchanged},
            // AltGr arrives as Ctrl with Alt on some systems: its letters are text, not shortcuts
            {"one [two|", Key::character("a"), kCtrl | kAlt, "one [two|", O::NotHandled},
            {"one [two|", Key::character("x"), kCtrl | kAlt, "one [two|", O::NotHandled},
            {"one [two|", Key::character("z"), kCtrl | kAlt, "one [two|", O::NotHandled},
        },
        false);
}

TEST_F(Editing, KeysInATextArea) {
    auto named = Key::named;
    using O = EditOutcome;
    // Enter becomes a line feed here and replaces a selection. Vertical moves keep the column:
    // from after the "d" in "def" the caret goes up to after the "a" in "abc". Home and Meta with
    // Backspace stop at the start of the current line, while Ctrl with Home goes to the start of
    // the whole text.
    run_key_cases(
        *this,
        {
            {"ab\ncd|ef", named("Enter"), 0, "ab\ncd\n|ef", O::TextChanged},
            {"ab\ncd|ef", Key::character("\n"), 0, "ab\ncd\n|ef", O::TextChanged},
            {"ab\nc[d|ef", named("Enter"), 0, "ab\nc\n|ef", O::TextChanged},
            {"abc\nd|ef", named("ArrowUp"), 0, "a|bc\ndef", O::SelectionChanged},
            {"abc\nd|ef", named("ArrowUp"), kCtrl, "a|bc\ndef", O::SelectionChanged},  // no word variant
            {"a|bc\ndef", named("ArrowDown"), kShift, "a[bc\nd|ef", O::SelectionChanged},
            {"abc\nd|ef", named("Home"), 0, "abc\n|def", O::SelectionChanged},
            {"abc\nd|ef", named("Home"), kCtrl, "|abc\ndef", O::SelectionChanged},
            {"a|bc\ndef", named("End"), 0, "abc|\ndef", O::SelectionChanged},
            {"abc\nd|ef", named("Backspace"), kMeta, "abc\n|ef", O::TextChanged},
        },
        true);
}

TEST_F(Editing, ComposingKeysChangeNothing) {
    load("one| two");
    // During composition keys belong to the input method, so both a deleting key and a shortcut
    // have to be passed over before any editing is tried.
    EXPECT_EQ(key(Key::named("Backspace"), 0, true), EditOutcome::NotHandled);
    EXPECT_EQ(key(Key::character("z"), kCtrl, true), EditOutcome::NotHandled);
    EXPECT_EQ(state(), "one| two");
}

TEST_F(Editing, ClipboardThroughTheShell) {
    load("one [two| three");
    // Copy reports Unchanged because neither the text nor the selection moves; the effect is on
    // the clipboard alone.
    EXPECT_EQ(key(Key::character("c"), kCtrl), EditOutcome::Unchanged);
    EXPECT_EQ(shell.clipboard, "two");
    EXPECT_EQ(key(Key::character("x"), kCtrl), EditOutcome::TextChanged);
    EXPECT_EQ(state(), "one | three");
    EXPECT_EQ(shell.clipboard, "two");
    EXPECT_EQ(key(Key::character("V"), kMeta), EditOutcome::TextChanged);
    EXPECT_EQ(state(), "one two| three");
    // The cut and the paste each leave one undo state, the copy none.
    EXPECT_EQ(input.undo_stack.size(), 2u);

    // A refused write keeps the selection; an empty clipboard pastes nothing.
    load("one [two| three");
    // The cut has to write to the clipboard before it deletes: if it deleted first, a refused
    // write would lose the text. The yank command is held to the same order.
    shell.refuse_writes = true;
    EXPECT_EQ(key(Key::character("x"), kCtrl), EditOutcome::Unchanged);
    EXPECT_EQ(state(), "one [two| three");
    EXPECT_EQ(command("yank:"), EditOutcome::Unchanged);
    EXPECT_EQ(state(), "one [two| three");
    shell.refuse_writes = false;
    // An unreadable clipboard and an empty one are tried in turn. Neither may replace the selected
    // "two" with nothing.
    shell.clipboard.reset();
    EXPECT_EQ(key(Key::character("v"), kCtrl), EditOutcome::Unchanged);
    shell.clipboard = "";
    EXPECT_EQ(key(Key::character("v"), kCtrl), EditOutcome::Unchanged);
    EXPECT_EQ(state(), "one [two| three");
    // Attempts that changed nothing must not leave undo states, or a later undo would appear to do
    // nothing.
    EXPECT_TRUE(input.undo_stack.empty());

    // Cut and yank with nothing selected.
    load("one| two");
    shell.clipboard = "kept";
    // With just a caret there is nothing to take. The key still counts as a known shortcut and is
    // Unchanged, while the selector reports NotHandled, and both leave "kept" on the clipboard.
    EXPECT_EQ(key(Key::character("x"), kCtrl), EditOutcome::Unchanged);
    EXPECT_EQ(command("yank:"), EditOutcome::NotHandled);
    EXPECT_EQ(shell.clipboard, "kept");
    load("one [two| three");
    EXPECT_EQ(command("yank:"), EditOutcome::TextChanged);
    EXPECT_EQ(state(), "one | three");
    EXPECT_EQ(shell.clipboard, "two");
}

TEST_F(Editing, UndoAndRedoKeysAndSelectors) {
    load("abc|");
    EXPECT_EQ(key(Key::character("z"), kCtrl), EditOutcome::Unchanged);  // nothing to undo
    EXPECT_EQ(command("undo:"), EditOutcome::Unchanged);
    // Two deletions leave two states: the text goes from "abc" to "ab" to "a", and the undo steps
    // below walk back through them one at a time.
    key(Key::named("Backspace"));
    key(Key::named("Backspace"));
    EXPECT_EQ(state(), "a|");
    key(Key::named("ArrowLeft"));  // a move leaves no history
    EXPECT_EQ(input.undo_stack.size(), 2u);
    EXPECT_EQ(key(Key::character("z"), kCtrl), EditOutcome::TextChanged);
    EXPECT_EQ(input.editor->text(), "ab");
    EXPECT_EQ(command("undo:"), EditOutcome::TextChanged);
    EXPECT_EQ(input.editor->text(), "abc");
    // Redo answers to Shift with either Ctrl or Meta, here with the capital letter and then the
    // small one. After two redos the text is "a" again and nothing is left to redo.
    EXPECT_EQ(key(Key::character("Z"), kCtrl | kShift), EditOutcome::TextChanged);
    EXPECT_EQ(input.editor->text(), "ab");
    EXPECT_EQ(key(Key::character("z"), kMeta | kShift), EditOutcome::TextChanged);
    EXPECT_EQ(input.editor->text(), "a");
    EXPECT_EQ(command("redo:"), EditOutcome::Unchanged);
    // A new edit after undoing drops what could be redone.
    command("undo:");
    command("insertSingleQuoteIgnoringSubstitution:");
    EXPECT_TRUE(input.redo_stack.empty());
    // The expected text also pins down the caret: after the undo it stands behind the "b", which
    // is where the quote goes in.
    EXPECT_EQ(input.editor->text(), "ab'");
}

TEST_F(Editing, HistoryKeepsTheLatestHundredStates) {
    load("|");
    // Each quote is an edit with its own undo state, so 130 of them overrun the limit and the
    // oldest 30 states are dropped.
    for (int i = 0; i < 130; ++i) {
        command("insertDoubleQuoteIgnoringSubstitution:");
    }
    EXPECT_EQ(input.undo_stack.size(), TextInputData::kHistoryLimit);
    int undone = 0;
    // The loop ends with the first undo that reports something other than a text change, which is
    // what an exhausted history gives.
    while (command("undo:") == EditOutcome::TextChanged) {
        ++undone;
    }
    EXPECT_EQ(undone, 100);
    // Undoing all 100 kept states leaves 130 - 100 = 30 quotes; the empty text at the start can no
    // longer be reached.
    EXPECT_EQ(input.editor->text(), std::string(30, '"'));
}

TEST_F(Editing, CommandSelectors) {
    struct Case {
        const char* before;
        const char* selector;
        const char* after;
        EditOutcome outcome;
        // Rows that leave this out run as a single-line input.
        bool multiline = false;
    };
    using O = EditOutcome;
    // Left and Backward name the same move, as do Right and Forward in this text. The newline
    // commands insert a line feed even in a single line, unlike the Enter key, which asks for a
    // submit there. Paragraph commands stay between line feeds: in "ab\ncd|ef\ngh" deleting to the
    // beginning removes "cd" and keeps the line feed before it. Names that are not supported come
    // back as NotHandled with the text untouched.
    const Case cases[] = {
        {"one two| three", "moveLeft:", "one tw|o three", O::SelectionChanged},
        {"one two| three", "moveBackwardAndModifySelection:", "one tw|o[ three", O::SelectionChanged},
        {"one |two three", "moveForward:", "one t|wo three", O::SelectionChanged},
        {"one two| three", "moveWordLeft:", "one |two three", O::SelectionChanged},
        {"one two| three", "moveWordBackwardAndModifySelection:", "one |two[ three", O::SelectionChanged},
        {"one |two three", "moveWordForward:", "one two| three", O::SelectionChanged},
        {"one |two three", "moveWordRightAndModifySelection:", "one [two| three", O::SelectionChanged},
        {"one |two three", "moveToEndOfLine:", "one two three|", O::SelectionChanged},
        {"one |two three", "moveToLeftEndOfLineAndModifySelection:", "|one [two three", O::SelectionChanged},
        {"one |two three", "moveToRightEndOfLine:", "one two three|", O::SelectionChanged},
        {"ab\ncd|ef\ngh", "moveToBeginningOfParagraph:", "ab\n|cdef\ngh", O::SelectionChanged, true},
        {"ab\ncd|ef\ngh", "moveToEndOfParagraphAndModifySelection:", "ab\ncd[ef|\ngh", O::SelectionChanged,
         true},
        {"ab\ncd|ef\ngh", "moveToBeginningOfDocument:", "|ab\ncdef\ngh", O::SelectionChanged, true},
        {"ab\ncd|ef\ngh", "moveToEndOfDocumentAndModifySelection:", "ab\ncd[ef\ngh|", O::SelectionChanged,
         true},
        {"abc\nd|ef", "moveUp:", "a|bc\ndef", O::SelectionChanged, true},
        {"a|bc\ndef", "moveDownAndModifySelection:", "a[bc\nd|ef", O::SelectionChanged, true},
        {"one| two", "insertNewline:", "one\n| two", O::TextChanged},  // a single-line input too
        {"on[e| two", "insertLineBreak:", "on\n| two", O::TextChanged},
        {"one| two", "insertParagraphSeparator:", "one\n| two", O::TextChanged},
        {"one| two", "insertNewlineIgnoringFieldEditor:", "one\n| two", O::TextChanged},
        {"one| two", "insertDoubleQuoteIgnoringSubstitution:", "one\"| two", O::TextChanged},
        {"one| two", "insertSingleQuoteIgnoringSubstitution:", "one'| two", O::TextChanged},
        {"one| two", "deleteBackward:", "on| two", O::TextChanged},
        {"one| two", "deleteBackwardByDecomposingPreviousCharacter:", "on| two", O::TextChanged},
        {"one| two", "deleteForward:", "one|two", O::TextChanged},
        {"one two| three", "deleteWordBackward:", "one | three", O::TextChanged},
        {"one |two three", "deleteWordForward:", "one | three", O::TextChanged},
        {"one two| three", "deleteToBeginningOfLine:", "| three", O::TextChanged},
        {"one |two three", "deleteToEndOfLine:", "one |", O::TextChanged},
        {"one [two| three", "deleteToEndOfLine:", "one | three", O::TextChanged},  // the selection only
        {"ab\ncd|ef\ngh", "deleteToBeginningOfParagraph:", "ab\n|ef\ngh", O::TextChanged, true},
        {"ab\ncd|ef\ngh", "deleteToEndOfParagraph:", "ab\ncd|\ngh", O::TextChanged, true},
        {"one| two", "selectAll:", "[one two|", O::SelectionChanged},
        {"one| two", "selectParagraph:", "[one two|", O::SelectionChanged},
        {"ab\ncd|ef\ngh", "selectParagraph:", "ab\n[cdef|\ngh", O::SelectionChanged, true},
        {"ab\ncd|ef\ngh", "selectLine:", "ab\n[cdef|\ngh", O::SelectionChanged, true},
        {"one| two", "selectWord:", "one| two", O::NotHandled},
        {"one| two", "insertText:", "one| two", O::NotHandled},
        {"one| two", "insertTab:", "one| two", O::NotHandled},
        {"one| two", "insertBacktab:", "one| two", O::NotHandled},
        {"one| two", "insertContainerBreak:", "one| two", O::NotHandled},
        {"one| two", "insertTabIgnoringFieldEditor:", "one| two", O::NotHandled},
        {"one| two", "moveParagraphForwardAndModifySelection:", "one| two", O::NotHandled},
        {"one| two", "moveParagraphBackwardAndModifySelection:", "one| two", O::NotHandled},
        // Only the exact name counts.
        {"one| two", "moveLeft", "one| two", O::NotHandled},
        {"one| two", "MoveLeft:", "one| two", O::NotHandled},
        {"one| two", "moveleft:", "one| two", O::NotHandled},
        {"one| two", "moveLeft: ", "one| two", O::NotHandled},
        {"one| two", "", "one| two", O::NotHandled},
        {"one| two", "Undo:", "one| two", O::NotHandled},
    };
    for (const Case& c : cases) {
        load(c.before, c.multiline);
        EXPECT_EQ(command(c.selector), c.outcome) << c.before << " " << c.selector;
        EXPECT_EQ(state(), c.after) << c.before << " " << c.selector;
    }
}

// In wrapped text a line is what the layout shows; a paragraph runs between line feeds.
TEST_F(Editing, SelectLineTakesTheVisualLine) {
    load("alpha beta ga|mma delta epsilon", true, 70.0f);
    // Without wrapping, the line and the paragraph would be the same range and the checks below
    // could not tell them apart.
    ASSERT_GT(input.editor->layout().lines().size(), 2u);
    EXPECT_EQ(command("selectLine:"), EditOutcome::SelectionChanged);
    std::string line(input.editor->selected_text().value_or(""));
    // Which words share the middle line depends on the font's widths, so the test looks for words
    // that must or must not be there instead of one exact string.
    EXPECT_NE(line.find("gamma"), std::string::npos) << line;
    EXPECT_EQ(line.find("alpha"), std::string::npos) << line;
    EXPECT_EQ(line.find("epsilon"), std::string::npos) << line;
    command("selectParagraph:");
    // There is no line feed in the text, so the paragraph is all of it, however many lines the
    // layout shows.
    EXPECT_EQ(input.editor->selected_text(), "alpha beta gamma delta epsilon");
}

// The document's side: the focused text input, its "input" events and redraws.
struct FocusedInputPage : testing::Page {
    NodeId field = add(body, "input", {Attribute{QualName::plain("id"), "field"}}, {0, 0, 200, 20});
    // The tabindex makes this div focusable, so the focus can be moved away from the input.
    NodeId other = add(body, "div", {Attribute{QualName::plain("tabindex"), "0"}}, {0, 30, 200, 20});
    std::vector<dom_types::DomEvent> queued;
    // The sink captures this, so a page must stay where it was built; a copy would go on filling
    // the first one's queue.
    EventSink sink = [this](dom_types::DomEvent e) { queued.push_back(std::move(e)); };

    FocusedInputPage() {
        auto data = std::make_shared<TextInputData>(false);
        rich_text::TextStyle style;
        style.font_family = {std::string("Outfit")};
        data->editor->set_style(style);
        data->editor->set_text("hello");
        {
            // The fonts are locked for the layout alone and released at the end of the block,
            // before the focus is changed.
            auto fonts = doc.font_context().lock();
            data->editor->refresh_layout(*fonts, doc.layout_context());
        }
        // Gives the element its text data by hand. The pointer is shared, so input() later reaches
        // this same object.
        doc.node(field).expect_element_data().special_data = TextInputSpecificData{data};
        set_focus_to(doc, field);
        queued.clear();
    }
    // std::get throws if the element holds other data, so this relies on the constructor having
    // put the text input there.
    TextInputData& input() {
        return *std::get<TextInputSpecificData>(doc.node(field).expect_element_data().special_data).data;
    }
    // The target defaults to the field whether or not it has the focus, which lets a test send a
    // key to an element that is not focused.
    void key(Key k, std::uint32_t modifiers = 0, std::optional<NodeId> target = std::nullopt) {
        dom_types::KeyEventData data;
        data.key = std::move(k);
        data.modifiers.bits = modifiers;
        handle_key_down(doc, target.value_or(field), data, sink);
    }
    // Returns the values of the "input" events in order and then empties the whole queue, other
    // kinds included. A check therefore sees what was queued since the last call.
    std::vector<std::string> inputs() {
        std::vector<std::string> out;
        for (auto& e : queued) {
            if (auto* data = e.data.get_if<dom_types::InputEventData>()) {
                out.push_back(data->value);
            }
        }
        queued.clear();
        return out;
    }
};

TEST(FocusedTextInput, KeysQueueInputEventsAndRedraw) {
    if (testing::outfit_regular().empty()) {
        GTEST_SKIP() << "the Outfit font is fetched by scripts/setup.sh";
    }
    FocusedInputPage page;
    using Log = std::vector<std::string>;
    page.key(Key::named("Backspace"));
    EXPECT_EQ(page.inputs(), Log{"hell"});
    // Redraws are counted from here on by comparison, since the exact number per edit is not fixed
    // by the test.
    int redraws = page.shell->redraws;
    EXPECT_GE(redraws, 1);

    page.key(Key::named("Home"), kShift);  // a selection: a redraw, no "input"
    EXPECT_EQ(page.inputs(), Log{});
    EXPECT_GT(page.shell->redraws, redraws);

    page.key(Key::character("z"), kCtrl);
    // Undo queues an "input" like any other change of the text, with the restored value in it.
    EXPECT_EQ(page.inputs(), Log{"hello"});
    redraws = page.shell->redraws;
    page.key(Key::character("z"), kCtrl);  // nothing left to undo: nothing queued, nothing drawn
    EXPECT_EQ(page.inputs(), Log{});
    EXPECT_EQ(page.shell->redraws, redraws);

    // Selectors arrive as their own event kind and act like keys.
    apply_default_action(
        page.doc,
        dom_types::DomEvent::make(page.field, dom_types::DomEventData::apple_key_binding("selectAll:")),
        page.sink);
    apply_default_action(
        page.doc,
        dom_types::DomEvent::make(page.field, dom_types::DomEventData::apple_key_binding("deleteForward:")),
        page.sink);
    // Two commands but one event: selecting everything queues no "input", and the deletion then
    // reports the emptied value.
    EXPECT_EQ(page.inputs(), Log{""});

    // A key aimed elsewhere, or with the focus elsewhere, leaves the input alone.
    page.key(Key::named("Enter"), 0, page.other);
    set_focus_to(page.doc, page.other);
    // Drops whatever the Enter on the div and the change of focus may have queued, so the next
    // check concerns the Backspace alone.
    page.queued.clear();
    // Still aimed at the field, but the focus is on the div. The text is already empty, so it is
    // the missing event that tells: a Backspace at the start of a focused input would queue one
    // even without anything to delete.
    page.key(Key::named("Backspace"));
    EXPECT_EQ(page.inputs(), Log{});
    EXPECT_EQ(page.input().editor->text(), "");
}

TEST(FocusedTextInput, CopyCopiesTheInputsOwnSelection) {
    if (testing::outfit_regular().empty()) {
        GTEST_SKIP() << "the Outfit font is fetched by scripts/setup.sh";
    }
    FocusedInputPage page;
    // Selects within the input's editor. Copy must then take its text from there, and it accepts
    // the capital letter as well.
    page.key(Key::character("a"), kCtrl);
    page.key(Key::character("C"), kCtrl);
    EXPECT_EQ(page.shell->clipboard, "hello");
}

}  // namespace
}  // namespace vantor_dom
