// The Windows clipboard's text (CF_UNICODETEXT) for the native display state.
#pragma once

#include <windows.h>

#include "zindle/clipboard_handler.hpp"

namespace zindle::win32 {

class Win32Clipboard : public ClipboardHandler {
  public:
    // `owner` becomes the clipboard's owner when text is stored: Windows refuses data from a
    // clipboard emptied while opened without one.
    explicit Win32Clipboard(HWND owner) : owner_(owner) {}
    std::optional<std::string> get() override;
    bool set(std::string_view text) override;

  private:
    HWND owner_;
};

}  // namespace zindle::win32
