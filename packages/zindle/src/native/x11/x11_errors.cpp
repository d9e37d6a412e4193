/*
 * Keeps errors about vanished windows and unknown atoms from reaching Xlib's process-ending
 * handler, and passes the others to the handler that was set before.
 */
#include "x11_errors.hpp"

#include <X11/Xproto.h>

#include <mutex>

namespace zindle::x11 {

namespace {

XErrorHandler previous_handler = nullptr;

int drop_foreign_window_errors(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadAtom) {
        return 0;
    }
    return previous_handler != nullptr ? previous_handler(display, error) : 0;
}

}  // namespace

void tolerate_foreign_window_errors() {
    static std::once_flag once;
    std::call_once(once, [] { previous_handler = XSetErrorHandler(&drop_foreign_window_errors); });
}

}  // namespace zindle::x11
