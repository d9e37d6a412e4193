#include "x11_clipboard.hpp"

#include <X11/Xatom.h>
#include <poll.h>

#include <chrono>
#include <cstdio>

namespace zindle::x11 {

namespace {

// Another program that does not answer within this time is treated as holding the clipboard.
constexpr auto selection_wait = std::chrono::milliseconds(1000);

bool wait_for_notify(Display* display, Window helper, XEvent& event) {
    const auto deadline = std::chrono::steady_clock::now() + selection_wait;
    while (true) {
        if (XCheckTypedWindowEvent(display, helper, SelectionNotify, &event)) {
            return true;
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return false;
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1,
             static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1);
        XPending(display);  // reads what arrived into the queue
    }
}

}  // namespace

SelectionAtoms intern_selection_atoms(Display* display) {
    return SelectionAtoms{XInternAtom(display, "CLIPBOARD", False), XInternAtom(display, "TARGETS", False),
                          XInternAtom(display, "UTF8_STRING", False), XInternAtom(display, "TEXT", False),
                          XInternAtom(display, "ZINDLE_CLIPBOARD", False)};
}

X11Clipboard::X11Clipboard(Display* display, Window helper, std::shared_ptr<SelectionOffer> offer)
    : display_(display), helper_(helper), atoms_(intern_selection_atoms(display)), offer_(std::move(offer)) {}

std::optional<std::string> X11Clipboard::get() {
    const Window owner = XGetSelectionOwner(display_, atoms_.clipboard);
    if (owner == None) {
        return std::nullopt;
    }
    if (owner == helper_) {
        std::lock_guard lock(offer_->mutex);
        return offer_->text;
    }
    XConvertSelection(display_, atoms_.clipboard, atoms_.utf8_string, atoms_.property, helper_, CurrentTime);
    XEvent event;
    if (!wait_for_notify(display_, helper_, event)) {
        std::fputs("Failed to open clipboard\n", stderr);
        return std::nullopt;
    }
    if (event.xselection.property == None) {
        return std::nullopt;  // the owner has no text
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display_, helper_, atoms_.property, 0, 0x7FFFFFFF, True,
                                          AnyPropertyType, &type, &format, &items, &remaining, &data);
    std::optional<std::string> text;
    // Only whole UTF-8 answers: large transfers in increments are not taken.
    if (status == Success && data != nullptr && format == 8 && type == atoms_.utf8_string) {
        text = std::string(reinterpret_cast<const char*>(data), items);
        const auto nul = text->find('\0');
        if (nul != std::string::npos) {
            text->resize(nul);
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return text;
}

bool X11Clipboard::set(std::string_view text) {
    {
        std::lock_guard lock(offer_->mutex);
        offer_->text = std::string(text);
    }
    XSetSelectionOwner(display_, atoms_.clipboard, helper_, CurrentTime);
    if (XGetSelectionOwner(display_, atoms_.clipboard) != helper_) {
        std::fputs("Failed to open clipboard\n", stderr);
        return false;
    }
    return true;
}

void serve_selection_request(Display* display, const SelectionAtoms& atoms, SelectionOffer& offer,
                             const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    // Old clients name no property: the target then serves as the property.
    const Atom property = request.property != None ? request.property : request.target;
    std::optional<std::string> text;
    {
        std::lock_guard lock(offer.mutex);
        text = offer.text;
    }
    if (text && request.selection == atoms.clipboard) {
        if (request.target == atoms.targets) {
            const Atom targets[] = {atoms.targets, atoms.utf8_string, atoms.text};
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets), 3);
            reply.property = property;
        } else if (request.target == atoms.utf8_string || request.target == atoms.text) {
            XChangeProperty(display, request.requestor, property, atoms.utf8_string, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text->data()),
                            static_cast<int>(text->size()));
            reply.property = property;
        }
    }
    XEvent event;
    event.xselection = reply;
    XSendEvent(display, request.requestor, False, NoEventMask, &event);
    XFlush(display);
}

}  // namespace zindle::x11
