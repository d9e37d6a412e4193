// The clipboard through the CLIPBOARD selection. The helper window owns the selection while our
// text is on the clipboard; the run loop's message pump answers other programs' requests for it.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>

#include "x11_selection.hpp"
#include "zindle/clipboard_handler.hpp"

namespace zindle::x11 {

class X11Clipboard : public ClipboardHandler {
  public:
    X11Clipboard(Display* display, Window helper, std::shared_ptr<SelectionOffer> offer);

    // Another program's text as UTF-8 (asked for as UTF8_STRING, else as Latin-1 STRING).
    std::optional<std::string> get() override;
    bool set(std::string_view text) override;

  private:
    Display* display_;
    Window helper_;
    SelectionAtoms atoms_;
    std::shared_ptr<SelectionOffer> offer_;
};

}  // namespace zindle::x11
