/*
 * Forwards a document's requests to the zindle window functions, the redraw flag and the file
 * dialog. Clipboard calls turn a missing result or a refusal into an error text, while a window
 * title is ignored.
 */
#include "vantor_shell_zindle/zindle_shell_services.hpp"

#include "vantor_shell_zindle/cursor_mapping.hpp"
#include "zindle/window_functions.hpp"

namespace vantor_shell_zindle {

void ZindleShellServices::request_redraw() {
    redraw_flag_.set();
}

void ZindleShellServices::set_cursor(dom_types::CursorKind kind) {
    // A cursor hidden earlier is shown again, since setting its shape is a separate call.
    zindle::show_mouse(true);
    zindle::set_mouse_cursor(cursor_icon_for(kind));
}

void ZindleShellServices::set_window_title(const std::string& /*title*/) {}

void ZindleShellServices::set_ime_enabled(bool enabled) {
    zindle::set_ime_enabled(enabled);
}

void ZindleShellServices::set_ime_cursor_area(float x, float y, float width, float height) {
    zindle::set_ime_cursor_area(x, y, width, height);
}

tl::expected<std::string, std::string> ZindleShellServices::get_clipboard_text() {
    if (auto text = zindle::clipboard_get()) {
        return std::move(*text);
    }
    return tl::unexpected(std::string("The clipboard holds no text."));
}

tl::expected<void, std::string> ZindleShellServices::set_clipboard_text(const std::string& text) {
    if (zindle::clipboard_set(text)) {
        return {};
    }
    return tl::unexpected(std::string("Could not put the text on the clipboard."));
}

std::vector<std::filesystem::path> ZindleShellServices::open_file_dialog(
    bool multiple, const std::optional<dom_types::FileDialogFilter>& filter) {
    return dialog_.open(multiple, filter);
}

// There is never a selection to collect here, because open_file_dialog returns the chosen paths
// directly to its caller once the dialog has closed.
std::optional<dom_types::FileSelection> ZindleShellServices::poll_file_selection() {
    return std::nullopt;
}

}  // namespace vantor_shell_zindle
