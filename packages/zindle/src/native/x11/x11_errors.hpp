// Errors that other programs can cause us: their windows vanish whenever they like, and the
// window ids and atoms in their requests are theirs to choose. Xlib's default response to any
// error is to end the process, so those two kinds are dropped and every other error still ends it.
#pragma once

#include <X11/Xlib.h>

namespace zindle::x11 {

// Installs the handler once for the process (Xlib's handler is process-wide).
void tolerate_foreign_window_errors();

}  // namespace zindle::x11
