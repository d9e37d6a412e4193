/*
 * Reads and writes the clipboard text. get() finds out who owns the selection and answers from the
 * shared offer when that is the helper window, else it asks the owner; set() fills the offer and
 * then claims the selection. The offer's mutex guards it, since the pump that serves other
 * programs reads it as well.
 */
#include "x11_clipboard.hpp"

#include <cstdio>

#include "support/utf8.hpp"
#include "text_codec.hpp"

namespace zindle::x11 {

X11Clipboard::X11Clipboard(Display* display, Window helper, std::shared_ptr<SelectionOffer> offer)
    : display_(display), helper_(helper), atoms_(intern_selection_atoms(display)), offer_(std::move(offer)) {}

std::optional<std::string> X11Clipboard::get() {
    const Window owner = XGetSelectionOwner(display_, atoms_.clipboard);
    if (owner == None) {
        return std::nullopt;
    }
    // receive_selection waits for an answer but serves no requests, so our own text is taken
    // straight from the offer.
    if (owner == helper_) {
        std::lock_guard lock(offer_->mutex);
        return offer_->text;
    }
    auto answer = receive_selection(display_, helper_, atoms_.clipboard, atoms_.utf8_string, atoms_.property,
                                    CurrentTime);
    if (!answer && answer.error() == SelectionFailure::Refused) {
        // Older programs offer only Latin-1.
        answer = receive_selection(display_, helper_, atoms_.clipboard, atoms_.string, atoms_.property,
                                   CurrentTime);
    }
    if (!answer) {
        // An owner that does not answer is the counterpart of a clipboard held open by another program.
        if (answer.error() == SelectionFailure::NoAnswer) {
            std::fputs("Failed to open clipboard\n", stderr);
        }
        return std::nullopt;
    }
    // The type the owner reports decides, not the target that was asked for.
    std::string text = answer->type == atoms_.string ? latin1_to_utf8(answer->bytes)
                                                     : support::utf8_with_replacement(answer->bytes);
    const auto nul = text.find('\0');
    if (nul != std::string::npos) {
        text.resize(nul);
    }
    return text;
}

bool X11Clipboard::set(std::string_view text) {
    // Other programs compare selection times, so ownership is taken at a real server time.
    const Time now = server_time(display_, helper_, atoms_.time_property);
    {
        std::lock_guard lock(offer_->mutex);
        offer_->text = std::string(text);
        offer_->acquired = now;
    }
    // The offer is filled first, so a request that follows at once finds the new text. Taking
    // ownership has no reply, hence the query after it.
    XSetSelectionOwner(display_, atoms_.clipboard, helper_, now);
    if (XGetSelectionOwner(display_, atoms_.clipboard) != helper_) {
        std::fputs("Failed to open clipboard\n", stderr);
        return false;
    }
    return true;
}

}  // namespace zindle::x11
