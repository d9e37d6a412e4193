// Helpers for tests that open the real window on the X server named by DISPLAY. Each such test
// runs the window in a child process of its own (the window layer's state is set once per
// process) and lets the child report what it checked through its exit status and stderr.
#pragma once

// GoogleTest before Xlib: Xlib defines None as a macro.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace zindle::testing {

inline bool have_display() {
    return std::getenv("DISPLAY") != nullptr && *std::getenv("DISPLAY") != '\0';
}

// Collects failed checks inside the child; `finish` ends the child with them as its status.
class ChildChecks {
  public:
    void check(bool ok, const std::string& what) {
        if (!ok) {
            ++failures_;
            std::fprintf(stderr, "check failed: %s\n", what.c_str());
        }
    }
    [[noreturn]] void finish() {
        std::fflush(stderr);
        std::fflush(stdout);
        // Skip static destructors and the GL driver's exit handlers: only the checks matter.
        _exit(failures_ == 0 ? 0 : 1);
    }

  private:
    int failures_ = 0;
};

// A second connection to the server, seeing our window the way other programs do.
class Observer {
  public:
    Observer() : display_(XOpenDisplay(nullptr)) {}
    ~Observer() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    Display* display() const { return display_; }

    std::optional<std::string> text_property(Window w, const char* name, const char* type) {
        Atom actual = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, w, XInternAtom(display_, name, False), 0, 1 << 20, False,
                               XInternAtom(display_, type, False), &actual, &format, &items, &remaining,
                               &data) != Success ||
            data == nullptr) {
            return std::nullopt;
        }
        std::string text(reinterpret_cast<const char*>(data), items * static_cast<unsigned long>(format / 8));
        XFree(data);
        return text;
    }

    // The number of items of a format-32 property (Xlib hands them over as C longs).
    unsigned long property_items(Window w, const char* name) {
        Atom actual = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, w, XInternAtom(display_, name, False), 0, 1 << 20, False,
                           AnyPropertyType, &actual, &format, &items, &remaining, &data);
        if (data != nullptr) {
            XFree(data);
        }
        return items;
    }

    // The top-level windows whose WM_NAME is `name`.
    std::vector<Window> windows_named(const std::string& name) {
        std::vector<Window> found;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
        for (unsigned int i = 0; i < count; ++i) {
            if (text_property(children[i], "WM_NAME", "STRING") == name) {
                found.push_back(children[i]);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }

    void send_delete_window(Window w) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, w, False, NoEventMask, &event);
        XFlush(display_);
    }

  private:
    Display* display_;
};

// Starts a program without waiting for it.
inline pid_t spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

}  // namespace zindle::testing
