// A document's services from the window layer: redraw requests (through the flag it shares with
// its view), the pointer shape, the input method, the clipboard and the file dialog. The window
// keeps the title it was created with.
#pragma once

#include "dom_types/shell_services.hpp"
#include "vantor_shell_zindle/file_dialog.hpp"
#include "vantor_shell_zindle/redraw_flag.hpp"

namespace vantor_shell_zindle {

class ZindleShellServices final : public dom_types::ShellServices {
  public:
    explicit ZindleShellServices(RedrawFlag redraw_flag, FileDialog dialog = FileDialog())
        : redraw_flag_(std::move(redraw_flag)), dialog_(std::move(dialog)) {}

    void request_redraw() override;
    // Also shows the pointer, in case something hid it.
    void set_cursor(dom_types::CursorKind kind) override;
    void set_window_title(const std::string& title) override;
    void set_ime_enabled(bool enabled) override;
    void set_ime_cursor_area(float x, float y, float width, float height) override;
    tl::expected<std::string, std::string> get_clipboard_text() override;
    tl::expected<void, std::string> set_clipboard_text(const std::string& text) override;
    std::vector<std::filesystem::path> open_file_dialog(
        bool multiple, const std::optional<dom_types::FileDialogFilter>& filter) override;
    // Choices arrive only as open_file_dialog's result, so there is never one pending.
    std::optional<dom_types::FileSelection> poll_file_selection() override;

  private:
    RedrawFlag redraw_flag_;
    FileDialog dialog_;
};

}  // namespace vantor_shell_zindle
