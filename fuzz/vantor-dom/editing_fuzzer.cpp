// Random editing on random text: keys with modifier groups, named editing commands, typed and
// composed text, clipboard, undo and redo, pointer placement, in single-line inputs and text areas
// holding combining marks and right-to-left runs. Nothing may stop the program, the text must stay
// valid UTF-8 and both selection ends must sit on character boundaries inside it.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "support/utf8.hpp"
#include "vantor_dom/document_fonts.hpp"
#include "vantor_dom/forms/text_editing.hpp"

namespace {

using dom_types::Key;
using dom_types::Modifiers;

// Keeps the clipboard in memory for a single input, so nothing copied in one run reaches the next.
// Until set_clipboard_text has run, a read returns an error instead of an empty string, which puts
// a paste before the first copy on its failure path.
struct Clipboard : dom_types::ShellServices {
    std::optional<std::string> text;
    tl::expected<std::string, std::string> get_clipboard_text() override {
        if (!text) {
            return tl::unexpected(std::string("empty"));
        }
        return *text;
    }
    tl::expected<void, std::string> set_clipboard_text(const std::string& t) override {
        text = t;
        return {};
    }
};

// Latin, a combining acute, Hebrew and Arabic letters, bidi marks and a line break, an astral
// emoji with a variation selector, a CJK ideograph, and blanks: the pieces random text is made of.
constexpr std::array<std::string_view, 16> kPieces = {
    "a",      "Z",      " ",  "\u0301",     "\u05D0", "\u05D1", "\u0627", "\u0644",
    "\u200F", "\u200E", "\n", "\U0001F600", "\uFE0F", "\u4E2D", "\t",     "9",
};

// Picked by a byte below 200 modulo 12. As 200 is 16 * 12 + 8, the first eight names come up
// slightly more often than the last four.
constexpr std::array<std::string_view, 12> kNamedKeys = {
    "ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home",   "End",
    "Backspace", "Delete",     "Enter",   "Tab",       "PageUp", "PageDown",
};

// The choice is a byte modulo the array's size, so adding, removing or reordering entries changes
// which command a saved input runs.
constexpr std::array<std::string_view, 36> kSelectors = {
    "deleteForward:",
    "deleteBackward:",
    "deleteWordForward:",
    "deleteWordBackward:",
    "deleteToBeginningOfLine:",
    "deleteToEndOfLine:",
    "deleteToEndOfParagraph:",
    "deleteBackwardByDecomposingPreviousCharacter:",
    "selectAll:",
    "selectLine:",
    "selectParagraph:",
    "selectWord:",
    "moveUp:",
    "moveDownAndModifySelection:",
    "moveLeft:",
    "moveRightAndModifySelection:",
    "moveWordLeft:",
    "moveWordRightAndModifySelection:",
    "moveWordForward:",
    "moveWordBackwardAndModifySelection:",
    "moveToBeginningOfLine:",
    "moveToEndOfLineAndModifySelection:",
    "moveToLeftEndOfLine:",
    "moveToRightEndOfLine:",
    "moveToBeginningOfParagraph:",
    "moveToEndOfParagraphAndModifySelection:",
    "moveToBeginningOfDocument:",
    "moveToEndOfDocumentAndModifySelection:",
    "insertNewline:",
    "insertTab:",
    "insertBacktab:",
    "yank:",
    "undo:",
    "redo:",
    "insertText:",
    "noSuchCommand:",
};

// Hands out the input front to back, without copying it, so the data must outlive the reader. Past
// the end, byte() keeps returning 0, so an operation begun on the last byte still completes; loops
// have to ask done() themselves to stop.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Joins whole pieces, so the result is valid UTF-8 whatever the bytes are: 19 % 16 is 3, the
    // combining acute. It stops early when the input runs out and may return an empty string.
    std::string text(std::size_t pieces) {
        std::string out;
        for (std::size_t i = 0; i < pieces && !done(); ++i) {
            out += kPieces[byte() % kPieces.size()];
        }
        return out;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// DejaVu Sans, which covers the Hebrew and Arabic pieces, and nothing of the system's.
rich_text::SharedFontContext editing_fonts() {
    rich_text::SharedFontContext fonts = vantor_dom::make_document_font_context({.system_fonts = false});
    std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A file that cannot be opened reads as no bytes. Stopping here keeps the fuzzer from running
    // on without the face that its style names.
    if (bytes.empty()) {
        std::fputs("DejaVu Sans is missing (scripts/setup.sh installs it)\n", stderr);
        std::abort();
    }
    fonts.lock()->collection.register_fonts(support::SharedBytes(std::move(bytes)));
    return fonts;
}

// Accepts the end of the text and any byte that is not a UTF-8 continuation byte (10xxxxxx).
// U+05D0 is D7 90, so offsets 0 and 2 pass, while 1 fails because 0x90 & 0xC0 is 0x80. This checks
// code points only: an offset between a letter and its combining mark passes.
bool on_boundary(std::string_view text, std::size_t offset) {
    return offset == text.size() ||
           (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80);
}

// Reports the first fault found and aborts, so that the fuzzer keeps the input. The range test
// comes before the boundary test so that an end past the text gets its own message.
void expect_sound(const vantor_dom::TextInputData& input, const char* after) {
    const std::string_view text = input.editor->text();
    const auto& selection = input.editor->selection();
    const char* fault = nullptr;
    if (!support::is_valid_utf8(text)) {
        fault = "the text is no longer valid UTF-8";
    } else if (selection.anchor > text.size() || selection.focus > text.size()) {
        fault = "a selection end lies past the text";
    } else if (!on_boundary(text, selection.anchor) || !on_boundary(text, selection.focus)) {
        fault = "a selection end lies inside a character";
    }
    if (fault != nullptr) {
        std::fprintf(stderr, "%s after %s (anchor %zu, focus %zu, %zu bytes)\n", fault, after,
                     selection.anchor, selection.focus, text.size());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first call and kept for the whole process, as is the layout context, so the
    // font file is read once rather than for each input.
    static rich_text::SharedFontContext shared = editing_fonts();
    static rich_text::LayoutContext context;
    Reader in(data, size);
    // Bit 0 goes to the field's constructor and bit 1 decides whether a width is set. A width
    // takes one more byte, which shifts the meaning of everything after it.
    const std::uint8_t setup = in.byte();
    vantor_dom::TextInputData input((setup & 1) != 0);
    rich_text::TextStyle style;
    style.font_family = {std::string("DejaVu Sans")};
    input.editor->set_style(style);
    if ((setup & 2) != 0) {
        // Gives widths from 40 to 295, never zero or negative.
        input.editor->set_width(40.0f + static_cast<float>(in.byte()));  // wrapped lines
    }
    Clipboard shell;
    {
        // The inner scope releases this guard before the loop takes its own for each step.
        auto fonts = shared.lock();
        // The length byte is read first, then up to 47 pieces.
        input.set_text_from_value(*fonts, context, in.text(in.byte() % 48));
    }
    expect_sound(input, "loading");
    // The cap of 64 steps bounds the time a long input can take.
    for (int step = 0; step < 64 && !in.done(); ++step) {
        auto fonts = shared.lock();
        const std::uint8_t op = in.byte();
        const char* what = "?";
        // Keys own two of the six cases, so they come up about twice as often as each other
        // operation.
        switch (op % 6) {
            case 0:
            case 1: {
                dom_types::KeyEventData key;
                const std::uint8_t which = in.byte();
                if (which < 200) {
                    key.key = Key::named(std::string(kNamedKeys[which % kNamedKeys.size()]));
                } else {
                    // Shortcut letters: select all, copy, cut, paste, undo.
                    key.key = Key::character(std::string(1, "acxvzy"[which % 6]));
                }
                // The mask drops bits that stand for none of these four modifiers; any combination
                // of the four can occur, including none.
                key.modifiers.bits = in.byte() & (Modifiers::kShift | Modifiers::kControl | Modifiers::kAlt |
                                                  Modifiers::kMeta);
                what = "a key";
                vantor_dom::key_to_editor_action(input, *fonts, context, shell, key);
                break;
            }
            case 2:
                what = "a command";
                vantor_dom::run_command_selector(input, *fonts, context, shell,
                                                 kSelectors[in.byte() % kSelectors.size()]);
                break;
            case 3: {
                what = "typing";
                dom_types::KeyEventData key;
                // One to three pieces arrive as a single key, so its text may hold several code
                // points, or none if the input has just ended.
                key.key = Key::character(in.text(1 + in.byte() % 3));
                vantor_dom::key_to_editor_action(input, *fonts, context, shell, key);
                break;
            }
            case 4: {
                what = "a composition";
                const std::string preedit = in.text(1 + in.byte() % 3);
                input.set_preedit(*fonts, context, preedit, std::nullopt);
                // Checked before the composition ends, since a commit or cancel could hide a fault
                // in the open state.
                expect_sound(input, what);
                switch (in.byte() % 3) {
                    case 0:
                        // The committed text is drawn afresh, so it need not match the preedit.
                        input.commit_composition(*fonts, context, in.text(1 + in.byte() % 2));
                        break;
                    case 1:
                        input.cancel_composition(*fonts, context);
                        break;
                    default:
                        break;  // left open for the next operations
                }
                break;
            }
            default: {
                what = "a pointer placement";
                // Coordinates run from -20 to 235, so points before the text's origin are tried
                // too. Separate statements fix the order in which the bytes are read.
                const float x = static_cast<float>(in.byte()) - 20.0f;
                const float y = static_cast<float>(in.byte()) - 20.0f;
                auto driver = input.editor->driver(*fonts, context);
                switch (in.byte() % 4) {
                    case 0:
                        driver.move_to_point(x, y);
                        break;
                    case 1:
                        driver.extend_selection_to_point(x, y);
                        break;
                    case 2:
                        driver.select_word_at_point(x, y);
                        break;
                    default:
                        driver.select_hard_line_at_point(x, y);
                        break;
                }
                break;
            }
        }
        expect_sound(input, what);
    }
    return 0;
}
