// Key repeats on servers that cannot report them as presses of a held key: there, each repeat
// arrives as a release and a press of the same key with the same time.
#pragma once

#include <X11/Xlib.h>

namespace zindle::x11 {

// Whether `release` is the first half of such a pair, given the event queued right after it.
inline bool is_repeat_release(const XKeyEvent& release, const XEvent& next) {
    return next.type == KeyPress && next.xkey.window == release.window &&
           next.xkey.keycode == release.keycode && next.xkey.time == release.time;
}

}  // namespace zindle::x11
