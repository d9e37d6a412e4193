// The clipboard through the CLIPBOARD selection. The helper window owns the selection while our
// text is on the clipboard; the run loop's message pump answers other programs' requests for it.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "zindle/clipboard_handler.hpp"

namespace zindle::x11 {

// The text we offer, shared by the clipboard handler (which sets it) and the pump (which serves it).
struct SelectionOffer {
    std::mutex mutex;
    std::optional<std::string> text;
};

struct SelectionAtoms {
    Atom clipboard, targets, utf8_string, text, property;
};

SelectionAtoms intern_selection_atoms(Display* display);

class X11Clipboard : public ClipboardHandler {
  public:
    X11Clipboard(Display* display, Window helper, std::shared_ptr<SelectionOffer> offer);

    std::optional<std::string> get() override;
    bool set(std::string_view text) override;

  private:
    Display* display_;
    Window helper_;
    SelectionAtoms atoms_;
    std::shared_ptr<SelectionOffer> offer_;
};

// Answers a SelectionRequest for our offer (or refuses it); drops the offer on SelectionClear.
void serve_selection_request(Display* display, const SelectionAtoms& atoms, SelectionOffer& offer,
                             const XSelectionRequestEvent& request);

}  // namespace zindle::x11
