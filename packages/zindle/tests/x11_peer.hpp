// Another X client for the real-window tests, driven from a thread of its own: it owns
// selections and serves them (in pieces when asked to), reads selections the way other programs
// do (including pieces), and sends and collects client messages such as a drag source's.
#pragma once

#include "real_window_support.hpp"

#include <poll.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace zindle::testing {

// Everything that waits goes through pump, which also answers selection requests, so a peer keeps
// serving its offers while it reads or waits for a message. Nothing here takes a lock: one thread
// uses the object, its offers and its counters at a time.
class Peer {
  public:
    using Clock = std::chrono::steady_clock;
    // For format 32 the length of data must be a multiple of sizeof(long), not of four: two
    // numbers take 16 bytes where a long has eight.
    struct Offer {
        Atom type;
        std::string data;  // format 32: C longs, as Xlib takes them
        int format = 8;
    };

    // Needs an X server that can be reached, because the window is created on the new connection
    // at once.
    Peer() : display_(XOpenDisplay(nullptr)) { window_ = make_window(); }
    // Closing the connection also makes the server destroy the peer's windows and end its
    // ownership of selections.
    ~Peer() { XCloseDisplay(display_); }
    // A copy would close the same connection a second time.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    Display* display() const { return display_; }
    Window window() const { return window_; }
    Atom atom(const char* name) { return XInternAtom(display_, name, False); }
    // The window is not mapped; it exists to own selections and hold properties. Without
    // PropertyChangeMask, read would not hear of arriving pieces.
    Window make_window() {
        const Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, w, PropertyChangeMask);
        return w;
    }

    // What owned selections answer, by target; data larger than `chunk` (when set) goes in pieces.
    std::map<Atom, Offer> offers;
    // Zero turns pieces off. It is read again for each piece, so it must stay unchanged while a
    // transfer runs: setting it to 0 midway would send an empty piece and end the transfer early.
    std::size_t chunk = 0;

    void own(Atom selection) {
        XSetSelectionOwner(display_, selection, window_, CurrentTime);
        // Waits until the server has handled the request, so that other clients find the new owner
        // as soon as this returns.
        XSync(display_, False);
    }

    // The top-level window titled `title` once it carries `property`, or 0 after the timeout.
    Window wait_for_window(const std::string& title, const char* property) {
        Observer finder;
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < until) {
            for (const Window w : finder.windows_named(title)) {
                // A window can have its title before the property is set, so both are looked up
                // afresh on each round.
                if (finder.property_items(w, property) > 0) {
                    return w;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    // Fills a format 32 message, whose data is five longs. With no propagation and an empty event
    // mask, the server delivers it to the client that created the window.
    void send(Window to, Atom type, std::array<long, 5> data) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = to;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        for (int i = 0; i < 5; ++i) {
            event.xclient.data.l[i] = data[static_cast<std::size_t>(i)];
        }
        XSendEvent(display_, to, False, NoEventMask, &event);
        XFlush(display_);
    }

    // Serves requests until a client message of `type` reaches one of our windows.
    std::optional<XClientMessageEvent> wait_client_message(Atom type, std::chrono::milliseconds timeout) {
        std::optional<XClientMessageEvent> found;
        pump(timeout, [&](const XEvent& event) {
            if (event.type == ClientMessage && event.xclient.message_type == type) {
                found = event.xclient;
                return true;
            }
            return false;
        });
        return found;
    }

    // Serves requests until `done` holds or the timeout passes.
    void serve_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        pump(
            timeout, [&](const XEvent&) { return done(); }, true);
    }

    // Asks for `selection` as `target` into `property` of our window; whether the owner agreed.
    bool convert(Atom selection, Atom target, Atom property) {
        // The owner answers with a SelectionNotify event, which names the property on success and
        // None on refusal. A refusal and five seconds without an answer therefore both return
        // false.
        XConvertSelection(display_, selection, target, property, window_, CurrentTime);
        XFlush(display_);
        std::optional<XSelectionEvent> notify;
        pump(std::chrono::seconds(5), [&](const XEvent& event) {
            if (event.type == SelectionNotify && event.xselection.requestor == window_) {
                notify = event.xselection;
                return true;
            }
            return false;
        });
        return notify && notify->property == property;
    }

    // Reads and deletes a property of our window.
    Offer take(Atom property) { return take_property(property); }

    // Reads `selection` as `target` like other programs do, taking pieces as they come.
    std::optional<Offer> read(Atom selection, Atom target) {
        const Atom property = atom("PEER_READ");
        if (!convert(selection, target, property)) {
            return std::nullopt;
        }
        // Taking the property also deletes it. For an INCR answer that deletion is the signal to
        // the owner to send the first piece, so it has to happen before the loop.
        Offer first = take_property(property);
        if (first.type != atom("INCR")) {
            return first;
        }
        Offer whole{None, {}};
        while (true) {
            bool got = false;
            pump(std::chrono::seconds(5), [&](const XEvent& event) {
                // Our own deletions raise PropertyNotify too, with the state PropertyDelete; only
                // a new value means that a piece has arrived.
                got = event.type == PropertyNotify && event.xproperty.window == window_ &&
                      event.xproperty.atom == property && event.xproperty.state == PropertyNewValue;
                return got;
            });
            if (!got) {
                return std::nullopt;
            }
            Offer piece = take_property(property);
            ++pieces_read;
            // An empty piece ends the transfer. The type comes from this last piece, as the first
            // property said only INCR.
            if (piece.data.empty()) {
                whole.type = piece.type;
                return whole;
            }
            whole.data += piece.data;
        }
    }

    // Runs on over several reads and counts the closing empty piece: an answer in five pieces of
    // data adds six.
    int pieces_read = 0;
    // Counts pieces sent, including the empty one that ends each transfer; a whole answer adds
    // nothing.
    int pieces_served = 0;

  private:
    Offer take_property(Atom property) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        // The length is in units of four bytes, so 1 << 26 allows 256 MiB in one read. True
        // deletes the property once nothing of it remains unread. A missing property gives type
        // None and no data.
        XGetWindowProperty(display_, window_, property, 0, 1 << 26, True, AnyPropertyType, &type, &format,
                           &items, &remaining, &data);
        Offer out{type, {}};
        if (data != nullptr) {
            // Xlib hands format-32 items over as C longs.
            const std::size_t size = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
            out.data.assign(reinterpret_cast<const char*>(data), items * size);
            XFree(data);
        }
        return out;
    }

    // Handles events until `stop` accepts one (or, with `poll_stop`, holds between events).
    void pump(std::chrono::milliseconds timeout, const std::function<bool(const XEvent&)>& stop,
              bool poll_stop = false) {
        const auto until = Clock::now() + timeout;
        // Passed to stop when there is no real event; serve_until ignores its argument.
        XEvent none{};
        while (Clock::now() < until) {
            // Checked before each event and at least about every 5 ms when idle, so serving ends
            // soon after the condition holds even if no event arrives.
            if (poll_stop && stop(none)) {
                return;
            }
            // XPending comes before poll because events may already sit in Xlib's queue, where
            // waiting on the socket would not notice them. It also flushes requests not yet sent.
            // The short wait lets the deadline be checked again.
            if (XPending(display_) == 0) {
                pollfd fd{ConnectionNumber(display_), POLLIN, 0};
                poll(&fd, 1, 5);
                continue;
            }
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == SelectionRequest) {
                serve(event.xselectionrequest);
            } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
                next_piece(event.xproperty);
            }
            if (!poll_stop && stop(event)) {
                return;
            }
        }
    }

    // A SelectionNotify goes out in each case. Its property stays None, which means refusal,
    // unless an offer for the target exists.
    void serve(const XSelectionRequestEvent& request) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        const auto offer = offers.find(request.target);
        if (offer != offers.end()) {
            const Offer& o = offer->second;
            if (chunk > 0 && o.data.size() > chunk) {
                // Asks for property events on the requestor's window before the INCR property is
                // written, so that its first deletion cannot be missed. Event masks are kept per
                // client, so another program's own choice is not changed.
                XSelectInput(display_, request.requestor, PropertyChangeMask);
                const long size = static_cast<long>(o.data.size());
                XChangeProperty(display_, request.requestor, request.property, atom("INCR"), 32,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
                // Only one transfer is remembered; a new large request replaces it. The offer is
                // copied, so later changes to offers do not affect pieces still to be sent.
                sending_ = Sending{request.requestor, request.property, o, 0};
            } else {
                // XChangeProperty counts items, not bytes: 16 bytes of format 32 are two items
                // with eight-byte longs.
                const std::size_t item = o.format == 32 ? sizeof(long) : 1;
                XChangeProperty(display_, request.requestor, request.property, o.type, o.format,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(o.data.data()),
                                static_cast<int>(o.data.size() / item));
            }
            // Set after the property is written, and sent after that, since the requestor reads
            // the property as soon as it is notified.
            reply.xselection.property = request.property;
        }
        XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
        XFlush(display_);
    }

    // Runs when the requestor deletes the property, its sign that it has read the last piece. With
    // 300,000 bytes and a chunk of 65,536, it sends four full pieces, one of 37,856 bytes and an
    // empty one.
    void next_piece(const XPropertyEvent& event) {
        if (!sending_ || event.window != sending_->requestor || event.atom != sending_->property) {
            return;
        }
        Sending& s = *sending_;
        const std::size_t length = std::min(chunk, s.offer.data.size() - s.offset);
        // Pieces are written as format 8 whatever the offer's format field says, so the length is
        // in bytes.
        XChangeProperty(display_, s.requestor, s.property, s.offer.type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(s.offer.data.data() + s.offset),
                        static_cast<int>(length));
        XFlush(display_);
        ++pieces_served;
        s.offset += length;
        // The empty piece was the end mark, so the deletion that follows it must not start
        // another.
        if (length == 0) {
            sending_.reset();
        }
    }

    // The transfer in pieces now under way; offset is the number of bytes already written.
    struct Sending {
        Window requestor;
        Atom property;
        Offer offer;
        std::size_t offset;
    };

    Display* display_;
    Window window_;
    std::optional<Sending> sending_;
};

}  // namespace zindle::testing
