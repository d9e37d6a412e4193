/*
 * Moves selection data both ways between this program and others. receive_selection asks the
 * owner, waits for its notice and reads the property, piece by piece when the owner answers with
 * INCR. SelectionServer is the other side: handle_request answers with the data in one property or
 * opens a transfer, and handle_property_notify then writes a piece each time the reader deletes
 * the last one. Open transfers live in transfers_ and go on only as long as the deletions are
 * passed in. The shared offer is locked just while its text is copied or cleared.
 */
#include "x11_selection.hpp"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>

#include "text_codec.hpp"

namespace zindle::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// A reader that stops taking pieces is given up on after this long.
constexpr auto abandoned_transfer = std::chrono::seconds(5);

struct NotifyMatch {
    Window requestor;
    Atom selection;
    Atom target;
};

// Events that do not match stay queued, in their order, for the run loop.
Bool is_selection_notify(Display*, XEvent* event, XPointer arg) {
    const auto* match = reinterpret_cast<const NotifyMatch*>(arg);
    return event->type == SelectionNotify && event->xselection.requestor == match->requestor &&
           event->xselection.selection == match->selection && event->xselection.target == match->target;
}

struct PropertyMatch {
    Window window;
    Atom property;
};

// Only new values count: our own reads delete the property, and those deletions raise notices of
// the same event type.
Bool is_new_value(Display*, XEvent* event, XPointer arg) {
    const auto* match = reinterpret_cast<const PropertyMatch*>(arg);
    return event->type == PropertyNotify && event->xproperty.window == match->window &&
           event->xproperty.atom == match->property && event->xproperty.state == PropertyNewValue;
}

// Takes the first queued event that `predicate` accepts, reading from the server until `deadline`.
bool wait_for_event(Display* display, Bool (*predicate)(Display*, XEvent*, XPointer), XPointer arg,
                    Clock::time_point deadline, XEvent& event) {
    while (true) {
        if (XCheckIfEvent(display, &event, predicate, arg)) {
            return true;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return false;
        }
        // The milliseconds are cut, so one is added: with 0.4 ms left poll gets 1 and not 0, which
        // would spin until the deadline.
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1,
             static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1);
        XPending(display);  // reads what arrived into the queue
    }
}

// The result of one read. Depending on the format either bytes or first_long is filled; with
// too_large set neither is.
struct Property {
    bool exists = false;
    bool too_large = false;
    Atom type = None;
    int format = 0;
    std::string bytes;    // format 8
    long first_long = 0;  // format 32
};

Property read_property(Display* display, Window window, Atom property, bool remove, std::size_t max_bytes) {
    Property out;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // The length is counted in units of 4 bytes and reaches past the limit: a limit of 10 gives 3
    // units or 12 bytes, so a value of 11 or 12 bytes arrives whole and the check on items below
    // must catch it.
    const long longs = static_cast<long>(max_bytes / 4 + 1);
    if (XGetWindowProperty(display, window, property, 0, longs, remove ? True : False, AnyPropertyType,
                           &out.type, &out.format, &items, &remaining, &data) != Success) {
        return out;
    }
    out.exists = out.type != None;
    if (remaining > 0) {
        out.too_large = true;
        XDeleteProperty(display, window, property);  // a partial read leaves it in place
    } else if (data != nullptr && out.format == 8 && items > max_bytes) {
        out.too_large = true;
    } else if (data != nullptr && out.format == 8) {
        out.bytes.assign(reinterpret_cast<const char*>(data), items);
    } else if (data != nullptr && out.format == 32 && items > 0) {
        out.first_long = reinterpret_cast<const long*>(data)[0];
    }
    if (data != nullptr) {
        XFree(data);
    }
    return out;
}

}  // namespace

// Asks, waits for the notice, then reads the property; a value of type INCR leads into the loop
// that collects pieces. The calling thread blocks until the data is complete or a deadline passes.
tl::expected<SelectionData, SelectionFailure> receive_selection(Display* display, Window requestor,
                                                                Atom selection, Atom target, Atom property,
                                                                Time time, std::size_t max_bytes,
                                                                std::chrono::milliseconds step_wait,
                                                                std::chrono::milliseconds total_wait) {
    const auto give_up_at = Clock::now() + total_wait;
    // Each wait has its own limit, cut off by the total: with the defaults a wait begun after 9.5
    // s ends at 10 s, not at 10.5 s.
    auto step_deadline = [&] { return std::min(give_up_at, Clock::now() + step_wait); };
    auto fail = [&](SelectionFailure failure) {
        XDeleteProperty(display, requestor, property);
        XFlush(display);
        return tl::unexpected(failure);
    };

    // A value left from an earlier transfer could otherwise be taken for the answer.
    XDeleteProperty(display, requestor, property);
    XConvertSelection(display, selection, target, property, requestor, time);
    XFlush(display);
    NotifyMatch notify_match{requestor, selection, target};
    XEvent event;
    if (!wait_for_event(display, &is_selection_notify, reinterpret_cast<XPointer>(&notify_match),
                        step_deadline(), event)) {
        return fail(SelectionFailure::NoAnswer);
    }
    // Only the property we named is ours to read and delete.
    if (event.xselection.property == None || event.xselection.property != property) {
        return tl::unexpected(SelectionFailure::Refused);
    }
    const Atom incr = XInternAtom(display, "INCR", False);
    Property first = read_property(display, requestor, property, true, max_bytes);
    if (!first.exists) {
        return fail(SelectionFailure::Unusable);
    }
    if (first.too_large) {
        return fail(SelectionFailure::Unusable);
    }
    if (first.type != incr) {
        if (first.format != 8) {
            return fail(SelectionFailure::Unusable);
        }
        return SelectionData{first.type, std::move(first.bytes)};
    }

    // Deleting the INCR property (done by the read) asks for the first piece; each piece read and
    // deleted asks for the next; an empty piece ends the transfer.
    XFlush(display);
    SelectionData data;
    // The INCR value is a lower bound stated by the owner, so it just serves to reserve memory and
    // is capped: a stated 1 GiB with the default limit reserves 64 MiB.
    if (first.format == 32 && first.first_long > 0) {
        data.bytes.reserve(std::min(static_cast<std::size_t>(first.first_long), max_bytes));
    }
    PropertyMatch piece_match{requestor, property};
    // The notice of the INCR value itself may still be queued; if the read then finds no property,
    // the loop waits again.
    while (true) {
        if (!wait_for_event(display, &is_new_value, reinterpret_cast<XPointer>(&piece_match), step_deadline(),
                            event)) {
            return fail(SelectionFailure::NoAnswer);
        }
        Property piece = read_property(display, requestor, property, true, max_bytes);
        XFlush(display);
        if (!piece.exists) {
            continue;  // a notice of a piece already taken
        }
        // The limit applies to the sum of the pieces, not just to each one.
        if (piece.too_large || piece.format != 8 || data.bytes.size() + piece.bytes.size() > max_bytes) {
            return fail(SelectionFailure::Unusable);
        }
        if (piece.bytes.empty()) {
            data.type = piece.type;
            return data;
        }
        data.bytes += piece.bytes;
    }
}

// Appending nothing leaves the value as it is, yet the server sends a notice that carries its
// time. The wait is limited to one second.
Time server_time(Display* display, Window window, Atom property) {
    XChangeProperty(display, window, property, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(display);
    PropertyMatch match{window, property};
    XEvent event;
    if (!wait_for_event(display, &is_new_value, reinterpret_cast<XPointer>(&match),
                        Clock::now() + std::chrono::milliseconds(1000), event)) {
        return CurrentTime;
    }
    return event.xproperty.time;
}

// The initialisers follow the order of the members of SelectionAtoms; since all have the same
// type, a swapped pair would still compile. XA_STRING is predefined and needs no lookup.
SelectionAtoms intern_selection_atoms(Display* display) {
    return SelectionAtoms{XInternAtom(display, "CLIPBOARD", False),
                          XInternAtom(display, "TARGETS", False),
                          XInternAtom(display, "MULTIPLE", False),
                          XInternAtom(display, "ATOM_PAIR", False),
                          XInternAtom(display, "TIMESTAMP", False),
                          XInternAtom(display, "UTF8_STRING", False),
                          XA_STRING,
                          XInternAtom(display, "TEXT", False),
                          XInternAtom(display, "INCR", False),
                          XInternAtom(display, "ZINDLE_CLIPBOARD", False),
                          XInternAtom(display, "ZINDLE_TIMESTAMP", False)};
}

// The maximum request size is counted in 4-byte units, and half of it is used, which leaves room
// for the request's own header. A maximum of 65535 units gives 131070 bytes; the result is kept
// between 4096 and 262144.
SelectionServer::SelectionServer(Display* display, std::shared_ptr<SelectionOffer> offer)
    : display_(display),
      offer_(std::move(offer)),
      atoms_(intern_selection_atoms(display)),
      chunk_size_(std::clamp<std::size_t>(static_cast<std::size_t>(XMaxRequestSize(display)) * 4 / 2, 4096,
                                          256 * 1024)) {}

// Answers one target. True means that the property was written or its transfer begun, so the
// caller may name it in the reply. Text larger than chunk_size_ goes in increments.
bool SelectionServer::convert(Window requestor, Atom target, Atom property, const std::string& text,
                              Time acquired) {
    auto send = [&](Atom type, std::string data) {
        // One transfer per requestor property: a new request replaces an unfinished one.
        std::erase_if(transfers_,
                      [&](const Transfer& t) { return t.requestor == requestor && t.property == property; });
        if (data.size() > chunk_size_) {
            // Must come before the INCR value is written: the reader's deletion of that value
            // starts the pieces, and without this selection it would go unseen.
            XSelectInput(display_, requestor, PropertyChangeMask);
            const long size = static_cast<long>(data.size());
            XChangeProperty(display_, requestor, property, atoms_.incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            // The offset starts at 0 because the INCR value carries no text. The transfer owns its
            // data, so a later change of the clipboard does not mix into it.
            transfers_.push_back(Transfer{requestor, property, type, std::move(data), 0, Clock::now()});
        } else {
            XChangeProperty(display_, requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.data()),
                            static_cast<int>(data.size()));
        }
        return true;
    };
    if (target == atoms_.targets) {
        // These are the targets convert answers, plus MULTIPLE, which handle_request sends to
        // convert_multiple. The count of 6 below must match the list.
        const Atom targets[] = {atoms_.targets,     atoms_.multiple, atoms_.timestamp,
                                atoms_.utf8_string, atoms_.string,   atoms_.text};
        XChangeProperty(display_, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets), 6);
        return true;
    }
    if (target == atoms_.timestamp) {
        const long time = static_cast<long>(acquired);
        XChangeProperty(display_, requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&time), 1);
        return true;
    }
    if (target == atoms_.utf8_string || target == atoms_.text) {
        return send(atoms_.utf8_string, text);
    }
    if (target == atoms_.string) {
        return send(atoms_.string, utf8_to_latin1(text));
    }
    return false;
}

bool SelectionServer::convert_multiple(Window requestor, Atom property, const std::string& text,
                                       Time acquired) {
    // The requestor's list of (target, property) pairs; each refused pair's property becomes None.
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    constexpr long max_pairs = 256;
    // A list of more than 256 pairs leaves a remainder and is refused whole.
    if (XGetWindowProperty(display_, requestor, property, 0, 2 * max_pairs, False, atoms_.atom_pair, &type,
                           &format, &items, &remaining, &data) != Success ||
        data == nullptr || type != atoms_.atom_pair || format != 32 || remaining > 0) {
        if (data != nullptr) {
            XFree(data);
        }
        return false;
    }
    // Keeps whole pairs: of 5 items, 5 / 2 * 2 = 4 are taken, so pairs[i + 1] below exists.
    std::vector<Atom> pairs(reinterpret_cast<const Atom*>(data),
                            reinterpret_cast<const Atom*>(data) + items / 2 * 2);
    XFree(data);
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        // MULTIPLE within MULTIPLE is refused, and a pair without a property has no place for its
        // data.
        const bool done = pairs[i] != atoms_.multiple && pairs[i + 1] != None &&
                          convert(requestor, pairs[i], pairs[i + 1], text, acquired);
        if (!done) {
            pairs[i + 1] = None;
        }
    }
    XChangeProperty(display_, requestor, property, atoms_.atom_pair, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
    return true;
}

// Each request gets a reply. It starts out with the property None, meaning refused, and names a
// property only once the conversion has written it.
void SelectionServer::handle_request(const XSelectionRequestEvent& request) {
    drop_stale_transfers();
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    std::optional<std::string> text;
    Time acquired = CurrentTime;
    {
        // Copying the text lets the lock go before the data is converted and sent.
        std::lock_guard lock(offer_->mutex);
        text = offer_->text;
        acquired = offer_->acquired;
    }
    if (text && request.selection == atoms_.clipboard) {
        if (request.target == atoms_.multiple) {
            if (request.property != None &&
                convert_multiple(request.requestor, request.property, *text, acquired)) {
                reply.property = request.property;
            }
        } else {
            // Old clients name no property: the target then serves as the property.
            const Atom property = request.property != None ? request.property : request.target;
            if (convert(request.requestor, request.target, property, *text, acquired)) {
                reply.property = property;
            }
        }
    }
    XEvent event;
    event.xselection = reply;
    // Sent after the property is written, because the notice tells the requestor that the data can
    // be read.
    XSendEvent(display_, request.requestor, False, NoEventMask, &event);
    XFlush(display_);
}

// Another client took the selection, so our text is no longer offered; transfers already open go
// on from their own copies.
void SelectionServer::handle_clear(const XSelectionClearEvent& clear) {
    if (clear.selection == atoms_.clipboard) {
        std::lock_guard lock(offer_->mutex);
        offer_->text.reset();
    }
}

// New values, among them the pieces written here, raise notices too and are passed over.
bool SelectionServer::handle_property_notify(const XPropertyEvent& event) {
    if (event.state != PropertyDelete) {
        return false;
    }
    const auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
        return t.requestor == event.window && t.property == event.atom;
    });
    if (it == transfers_.end()) {
        return false;
    }
    // The reader took the last piece (or the INCR notice): the next piece, empty at the end.
    const std::size_t length = std::min(chunk_size_, it->data.size() - it->offset);
    XChangeProperty(display_, it->requestor, it->property, it->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(it->data.data() + it->offset),
                    static_cast<int>(length));
    it->offset += length;
    it->last_step = Clock::now();
    if (length == 0) {
        const Window requestor = it->requestor;
        transfers_.erase(it);
        stop_watching(requestor);
    }
    XFlush(display_);
    drop_stale_transfers();
    return true;
}

// Runs on each request and after each piece. There is no timer, so an abandoned transfer stays
// until the next such event.
void SelectionServer::drop_stale_transfers() {
    const auto now = Clock::now();
    // stop_watching looks through transfers_, so it has to wait until erase_if has finished.
    std::vector<Window> dropped;
    std::erase_if(transfers_, [&](const Transfer& t) {
        if (now - t.last_step < abandoned_transfer) {
            return false;
        }
        dropped.push_back(t.requestor);
        return true;
    });
    for (const Window w : dropped) {
        stop_watching(w);
    }
}

// One window can read into several properties at once, so its events are given up only with its
// last transfer.
void SelectionServer::stop_watching(Window requestor) {
    const bool still_used = std::any_of(transfers_.begin(), transfers_.end(),
                                        [&](const Transfer& t) { return t.requestor == requestor; });
    if (!still_used) {
        XSelectInput(display_, requestor, NoEventMask);
    }
}

}  // namespace zindle::x11
