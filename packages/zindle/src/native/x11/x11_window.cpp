/*
 * Runs one X11 window: creates it with its properties for the window manager, turns X events into
 * WindowMessage values and carries out size, position and cursor changes. next_message reads the
 * connection and passes events to translate, which queues zero or more messages in pending_, to be
 * taken one at a time. After creation translate keeps size_, position_ and iconic_ up to date, so
 * client_size and window_position answer as of the last event read, not the last request. The
 * unmapped helper window receives clipboard requests, which are served while messages are being
 * read.
 */
#include "x11_window.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xresource.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XInput2.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "evdev_scan_codes.hpp"
#include "gl_library.hpp"
#include "key_repeat.hpp"
#include "support/stop.hpp"
#include "zindle/native_display.hpp"
#include "zindle/window_functions.hpp"

namespace zindle::x11 {

namespace {

constexpr long event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | EnterWindowMask | LeaveWindowMask | StructureNotifyMask |
                            PropertyChangeMask | FocusChangeMask | ExposureMask;

KeyMods mods_from_state(unsigned int state) {
    return KeyMods{(state & ShiftMask) != 0, (state & ControlMask) != 0, (state & Mod1Mask) != 0,
                   (state & Mod4Mask) != 0};
}

// Keysyms of Latin-1 and of the Unicode range, for when no input method is open.
std::uint32_t keysym_to_code_point(KeySym keysym) {
    // In these two ranges a keysym equals its code point: 0xE9 gives U+00E9.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        return static_cast<std::uint32_t>(keysym);
    }
    // Unicode keysyms carry the code point in the low 24 bits: 0x010020AC gives 0x20AC. Other
    // keysyms give 0, and translate_key then tries the looked-up byte.
    if ((keysym & 0xFF000000) == 0x01000000) {
        return static_cast<std::uint32_t>(keysym & 0x00FFFFFF);
    }
    return 0;
}

// Written as five items of format 32, which Xlib takes as C longs, so each field must be as wide
// as a long.
struct MotifHints {
    unsigned long flags;
    unsigned long functions;
    unsigned long decorations;
    long input_mode;
    unsigned long status;
};

// Theme names first, then the core cursor font's nearest shape.
struct CursorNames {
    const char* theme;
    const char* alternative;
    unsigned int core;
};

// Indexed by the value of CursorIcon in cursor_for, so the order here has to follow that enum.
constexpr CursorNames cursor_names[12] = {
    {"default", "left_ptr", XC_left_ptr},
    {"help", "question_arrow", XC_question_arrow},
    {"pointer", "hand2", XC_hand2},
    {"wait", "watch", XC_watch},
    {"crosshair", "cross", XC_crosshair},
    {"text", "xterm", XC_xterm},
    {"move", "fleur", XC_fleur},
    {"not-allowed", "crossed_circle", XC_X_cursor},
    {"ew-resize", "sb_h_double_arrow", XC_sb_h_double_arrow},
    {"ns-resize", "sb_v_double_arrow", XC_sb_v_double_arrow},
    {"nesw-resize", "bottom_left_corner", XC_bottom_left_corner},
    {"nwse-resize", "bottom_right_corner", XC_bottom_right_corner},
};

}  // namespace

// Reads Xft.dpi from the server's resource string and divides it by 96: 144 gives 1.5. Without the
// entry, or when it is no positive number, the scale stays 1.
float x11_display_scale(Display* display) {
    XrmInitialize();
    const char* resources = XResourceManagerString(display);
    float scale = 1.0f;
    if (resources == nullptr) {
        return scale;
    }
    XrmDatabase db = XrmGetStringDatabase(resources);
    char* type = nullptr;
    XrmValue value{};
    if (db != nullptr && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
        // The value points into the database, so it is read before the database is destroyed.
        const double dpi = std::strtod(value.addr, nullptr);
        if (dpi > 0) {
            scale = static_cast<float>(dpi / 96.0);
        }
    }
    if (db != nullptr) {
        XrmDestroyDatabase(db);
    }
    return scale;
}

// The order of the steps matters: properties that the window manager reads when it first sees the
// window are written before XMapWindow, and the helper window is made before the drop target,
// which is given it. Without a window, a helper window or raw motion input the program stops.
X11Window::X11Window(Display* display, const XVisualInfo& visual, const X11WindowOptions& options)
    : display_(display), resizable_(options.resizable) {
    const Window root = RootWindow(display_, visual.screen);
    // The visual may differ from the root's, so the window gets a colormap of its own. With a
    // different depth it also needs a border pixel, or the server refuses to create it.
    colormap_ = XCreateColormap(display_, root, visual.visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = colormap_;
    attributes.event_mask = event_mask;
    attributes.background_pixel = BlackPixel(display_, visual.screen);
    attributes.border_pixel = 0;
    int width = options.width;
    int height = options.height;
    if (options.fullscreen) {
        width = DisplayWidth(display_, visual.screen);
        height = DisplayHeight(display_, visual.screen);
    }
    window_ =
        XCreateWindow(display_, root, 0, 0, static_cast<unsigned>(std::max(1, width)),
                      static_cast<unsigned>(std::max(1, height)), 0, visual.depth, InputOutput, visual.visual,
                      CWColormap | CWEventMask | CWBackPixel | CWBorderPixel, &attributes);
    if (window_ == 0) {
        support::stop("X11: failed to create window");
    }
    size_ = ClientSize{width, height};

    // Title, in UTF-8 for current window managers and in WM_NAME for the rest; class and protocols.
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(options.title.data()),
                    static_cast<int>(options.title.size()));
    XStoreName(display_, window_, options.title.c_str());
    std::string class_name = options.class_name.empty() ? std::string("ZINDLEAPP") : options.class_name;
    XClassHint class_hint{class_name.data(), class_name.data()};
    XSetClassHint(display_, window_, &class_hint);
    set_process_properties();
    wm_protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    wm_delete_window_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    wm_state_ = XInternAtom(display_, "WM_STATE", False);
    // Asks for a message when the user closes the window; without this protocol the window manager
    // may cut the connection instead.
    XSetWMProtocols(display_, window_, &wm_delete_window_, 1);
    const Atom normal = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_NORMAL", False);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&normal), 1);
    set_size_hints(width, height);
    if (!options.resizable && !options.fullscreen) {
        // Move, minimise and close; no sizing border or maximise.
        MotifHints hints{1 | 2, 4 | 8 | 32, 2 | 8 | 16 | 32, 0, 0};
        const Atom motif = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
        XChangeProperty(display_, window_, motif, motif, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&hints), 5);
    }
    // Before the window is mapped its state is set by writing the property; afterwards the window
    // manager looks after it and set_fullscreen has to ask by message.
    if (options.fullscreen) {
        const Atom fullscreen = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_STATE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&fullscreen), 1);
    }

    // Raw pointer motion, whatever window the pointer is over.
    int event_base = 0;
    int error_base = 0;
    int major = 2;
    int minor = 0;
    // xi_opcode_ is kept because translate recognises raw motion by it. The version query comes
    // before the other XInput 2 requests, as it tells the server which version this client speaks.
    if (!XQueryExtension(display_, "XInputExtension", &xi_opcode_, &event_base, &error_base) ||
        XIQueryVersion(display_, &major, &minor) != Success) {
        support::stop("X11: failed to register for raw mouse input!");
    }
    unsigned char mask_bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask_bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, sizeof(mask_bits), mask_bits};
    if (XISelectEvents(display_, root, &mask, 1) != Success) {
        support::stop("X11: failed to register for raw mouse input!");
    }

    // Key repeats as presses without releases in between, so a repeat is a press of a held key.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display_, True, &detectable);
    // Without server support a held key sends pairs of release and press, and translate has to
    // find and drop those releases.
    repeat_pairs_ = detectable == False;
    // Modifiers from XMODIFIERS (an input method server), else the built-in compose handling.
    XSetLocaleModifiers("");
    im_ = XOpenIM(display_, nullptr, nullptr, nullptr);
    if (im_ != nullptr) {
        ic_ = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window_,
                        XNFocusWindow, window_, nullptr);
    }

    XMapWindow(display_, window_);

    // The helper window owns the clipboard selection; it is never mapped.
    helper_ = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
    if (helper_ == 0) {
        support::stop("X11: failed to create helper window!");
    }
    XStoreName(display_, helper_, "zindle message window");
    // receive_selection and server_time wait for property notices of the window they are given,
    // which come only with this mask.
    XSelectInput(display_, helper_, PropertyChangeMask);
    selection_server_ = std::make_unique<SelectionServer>(display_, offer_);
    drop_target_ = std::make_unique<DropTarget>(display_, window_, helper_);
    XFlush(display_);
}

// The input context goes before the input method it was made from. XSync waits until the server
// has carried out the requests.
X11Window::~X11Window() {
    if (ic_ != nullptr) {
        XDestroyIC(ic_);
    }
    if (im_ != nullptr) {
        XCloseIM(im_);
    }
    XDestroyWindow(display_, window_);
    XFreeColormap(display_, colormap_);
    XSync(display_, False);
}

// The process behind the window, so that a desktop can tell which program to end when the window
// stops answering: its id, and the machine it is valid on, which must come with it.
void X11Window::set_process_properties() {
    char host[256] = {};
    // One byte less than the buffer is offered, so a name that is cut short still ends in a NUL.
    if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') {
        char* names[] = {host};
        XTextProperty machine{};
        if (XStringListToTextProperty(names, 1, &machine) != 0) {
            XSetWMClientMachine(display_, window_, &machine);
            XFree(machine.value);
        }
    }
    const long pid = static_cast<long>(::getpid());
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
}

// Equal minimum and maximum sizes make the window fixed. For a resizable window the hints carry no
// flags and so set no limits.
void X11Window::set_size_hints(std::int32_t width, std::int32_t height) {
    XSizeHints* hints = XAllocSizeHints();
    if (!resizable_) {
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
    }
    XSetWMNormalHints(display_, window_, hints);
    XFree(hints);
}

void X11Window::set_icon(const WindowIcon& icon) {
    // _NET_WM_ICON: width, height, then 0xAARRGGBB pixels, each in a C long whatever its size.
    std::vector<unsigned long> data;
    auto append = [&](const std::vector<std::uint8_t>& rgba, unsigned long size) {
        // An image of the wrong length is left out: size 16 needs 16 * 16 * 4 = 1024 bytes.
        if (rgba.size() != size * size * 4) {
            return;
        }
        data.push_back(size);
        data.push_back(size);
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            // Four bytes in the order R, G, B, A become one number: 11 22 33 44 in hex gives
            // 0x44112233.
            data.push_back((static_cast<unsigned long>(rgba[i + 3]) << 24) |
                           (static_cast<unsigned long>(rgba[i]) << 16) |
                           (static_cast<unsigned long>(rgba[i + 1]) << 8) | rgba[i + 2]);
        }
    };
    append(icon.small, 16);
    append(icon.medium, 32);
    append(icon.big, 64);
    if (data.empty()) {
        return;
    }
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
}

// Must be called with a library before swap_buffers, which uses gl_ without a test. Only the
// pointer is kept, so the library has to outlive its use here.
void X11Window::set_swap(const OpenGlLibrary* gl, bool swap_control) {
    gl_ = gl;
    swap_control_ = swap_control;
}

// Reads until nothing is left and throws the messages away, except drops, which keep their order.
// They are gathered aside, because putting them back into pending_ at once would make next_message
// return them again without end.
void X11Window::discard_pending_messages() {
    std::deque<WindowMessage> kept;
    while (auto message = next_message(false)) {
        if (std::holds_alternative<message::Drop>(*message)) {
            kept.push_back(std::move(*message));
        }
    }
    pending_ = std::move(kept);
}

// Returns the oldest message. An event can yield none, as with a filtered key, or several, as with
// a press that also types, so reading goes on until pending_ holds something or the events run
// out. Even with `wait` set the result can be empty: a wake-up from another thread ends the wait,
// and the caller must be ready for that.
std::optional<WindowMessage> X11Window::next_message(bool wait) {
    while (pending_.empty() && XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        translate(event);
    }
    if (pending_.empty() && wait) {
        // Requests from other threads arrive through the wake-up, not the connection.
        XFlush(display_);
        // Xlib may already have read events from the connection into its queue; a wait on the
        // descriptor would not see those.
        if (XPending(display_) == 0) {
            // While another client's grab holds the pointer, the wait ends now and then to look
            // where the pointer is.
            wake_->wait(ConnectionNumber(display_), grabbed_away_ ? kGrabbedPointerCheck : -1);
        }
        while (pending_.empty() && XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            translate(event);
        }
    }
    if (pending_.empty() && grabbed_away_) {
        check_grabbed_pointer();
    }
    if (pending_.empty()) {
        return std::nullopt;
    }
    WindowMessage message = std::move(pending_.front());
    pending_.pop_front();
    return message;
}

// Sorts the event by receiver: raw motion, the input method, the helper window, foreign windows,
// and last this window. A stage that has dealt with the event returns, so the order decides who
// sees it.
void X11Window::translate(XEvent& event) {
    if (event.type == GenericEvent) {
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->extension == xi_opcode_ && XGetEventData(display_, cookie)) {
            if (cookie->evtype == XI_RawMotion) {
                const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
                double values[2] = {0, 0};
                // raw_values has entries just for the axes set in the mask, so the pointer moves
                // on only for those. With axis 1 alone set and an entry of 5, the result is 0 and
                // 5.
                const double* value = raw->raw_values;
                for (int axis = 0; axis < 2 && axis < raw->valuators.mask_len * 8; ++axis) {
                    if (XIMaskIsSet(raw->valuators.mask, axis)) {
                        values[axis] = *value++;
                    }
                }
                pending_.push_back(
                    message::RawMotion{static_cast<float>(values[0]), static_cast<float>(values[1]), false});
            }
            XFreeEventData(display_, cookie);
        }
        return;
    }
    // The input method sees key events first (compose sequences).
    if (XFilterEvent(&event, None)) {
        return;
    }
    if (event.type == MappingNotify) {
        // Another program changed the keyboard mapping (input tools remap spare key codes).
        XRefreshKeyboardMapping(&event.xmapping);
        return;
    }
    if (event.xany.window == helper_) {
        if (event.type == SelectionRequest) {
            selection_server_->handle_request(event.xselectionrequest);
        } else if (event.type == SelectionClear) {
            selection_server_->handle_clear(event.xselectionclear);
        }
        return;
    }
    if (event.xany.window != window_) {
        // Other programs' windows report to us only while they read our clipboard in pieces.
        if (event.type == PropertyNotify) {
            selection_server_->handle_property_notify(event.xproperty);
        }
        return;
    }
    switch (event.type) {
        case KeyPress:
            translate_key(event.xkey, true);
            break;
        case KeyRelease:
            // XPeekEvent blocks on an empty queue, so it is called once an event is known to be
            // there. If the following press has not arrived yet, the release is reported as a real
            // one.
            if (repeat_pairs_ && XEventsQueued(display_, QueuedAfterReading) > 0) {
                XEvent next;
                XPeekEvent(display_, &next);
                if (is_repeat_release(event.xkey, next)) {
                    break;  // the press that follows is reported as the repeat
                }
            }
            translate_key(event.xkey, false);
            break;
        case MotionNotify:
            pending_.push_back(message::MouseMove{event.xmotion.x, event.xmotion.y});
            break;
        case EnterNotify:
            grabbed_away_ = false;
            pending_.push_back(message::MouseMove{event.xcrossing.x, event.xcrossing.y});
            break;
        case LeaveNotify:
            // Into a child window the pointer is still over this one. So it is when a grab (a
            // menu's, the window manager's) takes the pointer's events away: it has not moved,
            // and an EnterNotify follows when the grab ends over this window. When the grab ends
            // elsewhere nothing follows, so the window looks where the pointer is meanwhile.
            if (event.xcrossing.detail == NotifyInferior) {
                break;
            }
            if (event.xcrossing.mode == NotifyGrab) {
                grabbed_away_ = true;
                grab_checked_at_ = std::chrono::steady_clock::now();
            } else {
                grabbed_away_ = false;
                pending_.push_back(message::MouseLeave{});
            }
            break;
        case ButtonPress:
            switch (event.xbutton.button) {
                case Button1:
                    pending_.push_back(message::ButtonDown{MouseButton::Left});
                    break;
                case Button2:
                    pending_.push_back(message::ButtonDown{MouseButton::Middle});
                    break;
                case Button3:
                    pending_.push_back(message::ButtonDown{MouseButton::Right});
                    break;
                // The wheel arrives as button presses, each worth 120 here. The releases of these
                // buttons fall to the default case further down, so a step counts once.
                case Button4:
                    pending_.push_back(message::Wheel{120});
                    break;
                case Button5:
                    pending_.push_back(message::Wheel{-120});
                    break;
                case 6:
                    pending_.push_back(message::HWheel{-120});
                    break;
                case 7:
                    pending_.push_back(message::HWheel{120});
                    break;
                default:
                    break;
            }
            break;
        case ButtonRelease:
            switch (event.xbutton.button) {
                case Button1:
                    pending_.push_back(message::ButtonUp{MouseButton::Left});
                    break;
                case Button2:
                    pending_.push_back(message::ButtonUp{MouseButton::Middle});
                    break;
                case Button3:
                    pending_.push_back(message::ButtonUp{MouseButton::Right});
                    break;
                default:
                    break;
            }
            break;
        case Expose:
            // What the server threw away must be drawn again, also by a loop that draws only
            // when asked.
            if (event.xexpose.count == 0) {
                native_display()->shown_frame_lost = true;
                schedule_update();
            }
            break;
        case ConfigureNotify: {
            const ClientSize size{event.xconfigure.width, event.xconfigure.height};
            Window child = 0;
            int x = 0;
            int y = 0;
            // The event's own x and y can be relative to the window manager's frame, so the
            // position on the root is asked for.
            XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
            const bool resized = size.width != size_.width || size.height != size_.height;
            size_ = size;
            if (x != position_.x || y != position_.y) {
                position_ = WindowPoint{x, y};
                pending_.push_back(message::Move{});
            }
            if (resized) {
                pending_.push_back(message::Size{iconic_});
            }
            break;
        }
        case PropertyNotify:
            // The first item of WM_STATE tells whether the window is minimised. The size message
            // is sent although size_ stays the same, because client_size switches to 0 by 0 while
            // iconic_ is set.
            if (event.xproperty.atom == wm_state_) {
                Atom type = None;
                int format = 0;
                unsigned long items = 0;
                unsigned long remaining = 0;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(display_, window_, wm_state_, 0, 2, False, wm_state_, &type, &format,
                                       &items, &remaining, &data) == Success &&
                    data != nullptr && items >= 1 && format == 32) {
                    iconic_ = reinterpret_cast<const long*>(data)[0] == IconicState;
                    pending_.push_back(message::Size{iconic_});
                }
                if (data != nullptr) {
                    XFree(data);
                }
            }
            break;
        case ClientMessage:
            // The drop target looks first and may queue messages of its own; what it takes is not
            // examined as a close request.
            if (drop_target_->handle_client_message(event.xclient, pending_)) {
                break;
            }
            if (event.xclient.message_type == wm_protocols_ &&
                static_cast<Atom>(event.xclient.data.l[0]) == wm_delete_window_) {
                pending_.push_back(message::Close{});
            }
            break;
        case FocusIn:
            if (ic_ != nullptr) {
                XSetICFocus(ic_);
            }
            break;
        case FocusOut:
            if (ic_ != nullptr) {
                XUnsetICFocus(ic_);
            }
            // Releases made while another window has the focus do not arrive here; a key still
            // marked as held would turn its next press into a repeat.
            held_keys_.clear();
            break;
        default:
            break;
    }
}

// Queues KeyUp for a release, and for a press KeyDown followed by a Char for each character typed.
// ic_ decides how the text is found: with an input context through Xutf8LookupString, otherwise
// from the keysym.
void X11Window::translate_key(XKeyEvent& event, bool pressed) {
    const std::uint16_t scan = scan_code_for_x_keycode(event.keycode);
    // X gives the state from before this event, so a press of Shift itself arrives without
    // ShiftMask; hence the key and its direction are passed along.
    const KeyMods mods = mods_after_key(mods_from_state(event.state), scan_code_to_key_code(scan), pressed);
    if (!pressed) {
        held_keys_.release(scan);
        pending_.push_back(message::KeyUp{scan, mods});
        return;
    }
    const bool repeat = held_keys_.press(scan);
    pending_.push_back(message::KeyDown{scan, mods, repeat});

    std::string text;
    if (ic_ != nullptr) {
        char buffer[64];
        KeySym keysym = NoSymbol;
        Status status = 0;
        int length = Xutf8LookupString(ic_, &event, buffer, sizeof(buffer), &keysym, &status);
        // On overflow nothing was stored and length is the size needed, so the lookup is repeated
        // with a buffer that fits.
        if (status == XBufferOverflow) {
            std::vector<char> bigger(static_cast<std::size_t>(length) + 1);
            length = Xutf8LookupString(ic_, &event, bigger.data(), static_cast<int>(bigger.size()), &keysym,
                                       &status);
            text.assign(bigger.data(), static_cast<std::size_t>(std::max(0, length)));
        } else if (status == XLookupChars || status == XLookupBoth) {
            text.assign(buffer, static_cast<std::size_t>(std::max(0, length)));
        }
        for (const std::uint32_t c : typed_characters(text, mods)) {
            pending_.push_back(message::Char{c, mods, repeat});
        }
        return;
    }
    char buffer[32];
    KeySym keysym = NoSymbol;
    const int length = XLookupString(&event, buffer, sizeof(buffer), &keysym, nullptr);
    std::uint32_t code = keysym_to_code_point(keysym);
    // Return has the keysym 0xFF0D, which gives no code point, but its looked-up text is the
    // single byte 13.
    if (code == 0 && length == 1) {
        code = static_cast<unsigned char>(buffer[0]);  // control characters
    }
    if (code != 0 && !mods.alt) {
        pending_.push_back(message::Char{code, mods, repeat});
    }
}

// A grab that ends with the pointer outside the window sends the window nothing: the hover ends
// once the pointer is seen outside.
void X11Window::check_grabbed_pointer() {
    const auto now = std::chrono::steady_clock::now();
    // Each look costs round trips to the server, and next_message can be called far more often
    // than once per interval.
    if (now - grab_checked_at_ < std::chrono::milliseconds(kGrabbedPointerCheck)) {
        return;
    }
    grab_checked_at_ = now;
    if (!pointer_in_window()) {
        grabbed_away_ = false;
        pending_.push_back(message::MouseLeave{});
    }
}

// Whether the pointer is over the client area and no other top-level window covers it there.
bool X11Window::pointer_in_window() const {
    Window root = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int x = 0;
    int y = 0;
    unsigned int buttons = 0;
    // The coordinates are relative to the client area: at a width of 800 the valid x runs from 0
    // to 799. The call also gives False when the pointer is on another screen.
    if (!XQueryPointer(display_, window_, &root, &child, &root_x, &root_y, &x, &y, &buttons) || x < 0 ||
        y < 0 || x >= size_.width || y >= size_.height) {
        return false;
    }
    // The top-level window the pointer is over, and this window's own: itself or the frame the
    // window manager put it in.
    if (!XQueryPointer(display_, root, &root, &child, &root_x, &root_y, &x, &y, &buttons)) {
        return false;
    }
    Window top = window_;
    // Climbs from parent to parent until the next one is the root. With a frame in between,
    // window_ leads to the frame, which becomes top; without one, top stays window_.
    for (;;) {
        Window top_root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, top, &top_root, &parent, &children, &count)) {
            return false;
        }
        if (children != nullptr) {
            XFree(children);
        }
        if (parent == None || parent == top_root) {
            break;
        }
        top = parent;
    }
    return child == top;
}

void X11Window::swap_buffers() {
    gl_->SwapBuffers(display_, window_);
}

std::optional<WindowPoint> X11Window::window_position() {
    return position_;
}

// A minimised window counts as 0 by 0, whatever size_ holds; the stored size is reported again
// once iconic_ is cleared.
std::optional<ClientSize> X11Window::client_size() {
    if (iconic_) {
        return ClientSize{0, 0};
    }
    return size_;
}

void X11Window::confine_cursor(bool confine) {
    if (confine) {
        // The window is passed twice: as the one the grab reports to and as the one the pointer is
        // confined to.
        XGrabPointer(display_, window_, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, window_, None, CurrentTime);
    } else {
        XUngrabPointer(display_, CurrentTime);
    }
}

Cursor X11Window::cursor_for(CursorIcon icon) {
    const auto index = static_cast<std::size_t>(icon);
    if (index >= cursors_.size()) {
        return None;
    }
    // Loaded on first use and kept, with 0 marking an entry not loaded yet, so later calls skip
    // the loading.
    if (cursors_[index] == 0) {
        const CursorNames& names = cursor_names[index];
        Cursor cursor = XcursorLibraryLoadCursor(display_, names.theme);
        if (cursor == 0) {
            cursor = XcursorLibraryLoadCursor(display_, names.alternative);
        }
        if (cursor == 0) {
            cursor = XCreateFontCursor(display_, names.core);
        }
        cursors_[index] = cursor;
    }
    return cursors_[index];
}

void X11Window::define_cursor() {
    if (!cursor_shown_) {
        if (blank_cursor_ == 0) {
            // A single cleared bit serves as both image and mask; the mask hides the pixel, so
            // nothing is drawn.
            const char empty = 0;
            Pixmap pixmap = XCreateBitmapFromData(display_, window_, &empty, 1, 1);
            XColor black{};
            blank_cursor_ = XCreatePixmapCursor(display_, pixmap, pixmap, &black, &black, 0, 0);
            XFreePixmap(display_, pixmap);
        }
        XDefineCursor(display_, window_, blank_cursor_);
    } else {
        XDefineCursor(display_, window_, cursor_for(cursor_icon_));
    }
    XFlush(display_);
}

void X11Window::show_cursor(bool shown) {
    cursor_shown_ = shown;
    define_cursor();
}

void X11Window::set_cursor(CursorIcon icon) {
    // While the cursor is hidden the icon is just remembered; show_cursor(true) then brings it up.
    cursor_icon_ = icon;
    define_cursor();
}

void X11Window::set_client_size(std::int32_t width, std::int32_t height) {
    if (width < 1 || height < 1) {
        return;
    }
    // The limits go first: a fixed window still has its old size as minimum and maximum, and the
    // window manager could hold it there.
    set_size_hints(width, height);
    XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(display_);
}

// The window manager may place the window elsewhere, so position_ is left alone until a
// ConfigureNotify arrives.
void X11Window::set_position(std::int32_t x, std::int32_t y) {
    XMoveWindow(display_, window_, x, y);
    XFlush(display_);
}

// The width and height are used just for leaving full screen, as the size to go back to.
void X11Window::set_fullscreen(bool fullscreen, std::int32_t width, std::int32_t height) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display_, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = fullscreen ? 1 : 0;  // add or remove
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False));
    event.xclient.data.l[3] = 1;
    // Sent to the root with these masks, the message reaches the window manager, which listens
    // there.
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureNotifyMask | SubstructureRedirectMask, &event);
    if (!fullscreen) {
        set_client_size(width, height);
    }
    // Mapping also brings back a minimised window.
    XMapWindow(display_, window_);
    XFlush(display_);
}

}  // namespace zindle::x11
