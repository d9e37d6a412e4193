// What a document asks of the window that shows it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "dom_types/cursor_kind.hpp"
#include "dom_types/ui_event.hpp"

namespace dom_types {

struct FileDialogFilter {
    std::string description;
    std::vector<std::string> extensions;
};

// The do-nothing behaviour of every operation is the default; a host overrides what it serves.
// `request_redraw` may be called from any thread; everything else on the UI thread.
class ShellServices {
  public:
    virtual ~ShellServices() = default;
    virtual void request_redraw() {}
    virtual void set_cursor(CursorKind /*kind*/) {}
    virtual void set_window_title(const std::string& /*title*/) {}
    virtual void set_ime_enabled(bool /*enabled*/) {}
    virtual void set_ime_cursor_area(float /*x*/, float /*y*/, float /*width*/, float /*height*/) {}
    virtual tl::expected<std::string, std::string> get_clipboard_text() {
        return tl::unexpected(std::string("no clipboard"));
    }
    virtual tl::expected<void, std::string> set_clipboard_text(const std::string& /*text*/) {
        return tl::unexpected(std::string("no clipboard"));
    }
    virtual std::vector<std::filesystem::path> open_file_dialog(
        bool /*multiple*/, const std::optional<FileDialogFilter>& /*filter*/) {
        return {};
    }
    virtual std::optional<FileSelection> poll_file_selection() { return std::nullopt; }
};

using SharedShellServices = std::shared_ptr<ShellServices>;

}  // namespace dom_types
