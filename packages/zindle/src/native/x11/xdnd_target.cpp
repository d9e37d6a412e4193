/*
 * Runs the receiving side of a drag as a small state machine driven by client messages. An enter
 * message from the selection's owner records the source, its version and whether it offers
 * text/uri-list; position messages are then answered from that record. A drop fetches the list
 * through the selection, turns it into local paths and queues them, and a leave or a finished drop
 * clears the record. Messages that don't come from the recorded source are consumed without an
 * answer.
 */
#include "xdnd_target.hpp"

#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "uri_list.hpp"
#include "x11_selection.hpp"

namespace zindle::x11 {

namespace {

// No drag names more kinds of data than this.
constexpr long max_offered_types = 1024;

}  // namespace

DropTarget::DropTarget(Display* display, Window window, Window requestor)
    : display_(display),
      window_(window),
      requestor_(requestor),
      aware_(XInternAtom(display, "XdndAware", False)),
      enter_(XInternAtom(display, "XdndEnter", False)),
      position_(XInternAtom(display, "XdndPosition", False)),
      status_(XInternAtom(display, "XdndStatus", False)),
      leave_(XInternAtom(display, "XdndLeave", False)),
      drop_(XInternAtom(display, "XdndDrop", False)),
      finished_(XInternAtom(display, "XdndFinished", False)),
      selection_(XInternAtom(display, "XdndSelection", False)),
      type_list_(XInternAtom(display, "XdndTypeList", False)),
      action_copy_(XInternAtom(display, "XdndActionCopy", False)),
      uri_list_(XInternAtom(display, "text/uri-list", False)),
      property_(XInternAtom(display, "ZINDLE_DROP", False)) {
    // Xlib takes format 32 property data as an array of long, even where long is 64 bits wide.
    const long aware = version;
    XChangeProperty(display_, window_, aware_, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&aware), 1);
    // The zeroed array and the size less one keep a final null byte even if the name is cut short.
    // On failure host_name_ stays empty.
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) == 0) {
        host_name_ = name.data();
    }
}

// XGetSelectionOwner returns None, which is 0, when nobody owns the selection, so without the zero
// test a source of 0 would match.
bool DropTarget::owns_selection(Window source) const {
    return source != 0 && XGetSelectionOwner(display_, selection_) == source;
}

// Bit 0 of l[1] clear means the types fit in l[2] to l[4]; set, they are in a property on source_,
// which must therefore be assigned before this call.
void DropTarget::read_offered_types(const XClientMessageEvent& enter) {
    uri_list_offered_ = false;
    if ((enter.data.l[1] & 1) == 0) {
        for (int i = 2; i < 5; ++i) {
            uri_list_offered_ = uri_list_offered_ || static_cast<Atom>(enter.data.l[i]) == uri_list_;
        }
        return;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, source_, type_list_, 0, max_offered_types, False, XA_ATOM, &type,
                           &format, &items, &remaining, &data) == Success &&
        data != nullptr && type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        uri_list_offered_ = std::find(atoms, atoms + items, uri_list_) != atoms + items;
    }
    // Freed outside the check, since data can be returned with another type or format.
    if (data != nullptr) {
        XFree(data);
    }
}

void DropTarget::send_status(bool accept) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = source_;
    event.xclient.message_type = status_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(window_);
    // Bit 1: send positions everywhere (the rectangle is empty); the whole window takes drops.
    event.xclient.data.l[1] = (accept ? 1 : 0) | 2;
    event.xclient.data.l[4] = accept ? static_cast<long>(action_copy_) : None;
    XSendEvent(display_, source_, False, NoEventMask, &event);
    XFlush(display_);
}

void DropTarget::send_finished(bool accepted) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = source_;
    event.xclient.message_type = finished_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(window_);
    // Older sources get zeros in these fields, from the event's initialisation.
    if (source_version_ >= 5) {
        event.xclient.data.l[1] = accepted ? 1 : 0;
        event.xclient.data.l[2] = accepted ? static_cast<long>(action_copy_) : None;
    }
    XSendEvent(display_, source_, False, NoEventMask, &event);
    XFlush(display_);
}

void DropTarget::forget_source() {
    source_ = 0;
    source_version_ = 0;
    uri_list_offered_ = false;
}

// True means the message was XDND's, even when it was ignored.
bool DropTarget::handle_client_message(const XClientMessageEvent& event, std::deque<WindowMessage>& out) {
    const Atom type = event.message_type;
    if (type != enter_ && type != position_ && type != leave_ && type != drop_) {
        return false;
    }
    if (event.format != 32) {
        return true;
    }
    // Anyone can send these messages: only the program that owns the drag's selection is
    // answered, and only about the drag it started.
    const auto sender = static_cast<Window>(event.data.l[0]);
    if (type == enter_) {
        forget_source();
        // The version is the top byte of 32 bits: 0x05000001 gives 5, with bit 0 announcing a type
        // list.
        const long sender_version = (event.data.l[1] >> 24) & 0xFF;
        if (sender_version < oldest_version || sender_version > version || !owns_selection(sender)) {
            return true;
        }
        source_ = sender;
        source_version_ = sender_version;
        read_offered_types(event);
        return true;
    }
    if (source_ == 0 || sender != source_) {
        return true;
    }
    if (type == position_) {
        send_status(uri_list_offered_);
    } else if (type == leave_) {
        forget_source();
    } else if (type == drop_) {
        bool accepted = false;
        // Ownership may have changed since the enter message, so it is checked again before asking
        // for data.
        if (uri_list_offered_ && owns_selection(source_)) {
            const auto time = static_cast<Time>(event.data.l[2]);
            auto answer = receive_selection(display_, requestor_, selection_, uri_list_, property_, time);
            if (answer && answer->type == uri_list_) {
                auto paths = local_paths_from_uri_list(answer->bytes, host_name_);
                accepted = !paths.empty();
                if (accepted) {
                    out.push_back(message::Drop{std::move(paths)});
                }
            }
        }
        // Sent for failed drops too, so the source can end the drag. It needs source_ and
        // source_version_, so it comes before forget_source.
        send_finished(accepted);
        forget_source();
    }
    return true;
}

}  // namespace zindle::x11
