// What the launcher's window looks like to another X client: found by its title, its geometry and
// properties read, its pixels captured, and input injected through XTEST the way xdotool does.
#pragma once

// GoogleTest before Xlib: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace launcher_test {

// Straight RGBA, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    const std::uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};

class X11Probe {
  public:
    // The test server sometimes refuses a connection while it is busy with the window of a
    // launcher that has just ended, so the probe tries for a few seconds.
    X11Probe() {
        for (int attempt = 0; attempt < 50 && display_ == nullptr; ++attempt) {
            display_ = XOpenDisplay(nullptr);
            if (display_ == nullptr) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    }
    ~X11Probe() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    Display* display() const { return display_; }
    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

    // The mapped top-level window with this WM_NAME, waiting up to `timeout`; 0 when none appears.
    Window wait_for_window(const std::string& title,
                           std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            if (const Window w = find_window(title)) {
                return w;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }

    Window find_window(const std::string& title) const {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
            return 0;
        }
        Window found = 0;
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display_, children[i], &attributes) ||
                attributes.map_state != IsViewable) {
                continue;
            }
            char* name = nullptr;
            if (XFetchName(display_, children[i], &name) && name != nullptr) {
                if (title == name) {
                    found = children[i];
                }
                XFree(name);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }

    std::optional<XWindowAttributes> attributes(Window w) const {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, w, &a)) {
            return std::nullopt;
        }
        return a;
    }

    // A property's items as longs (format 32, as Xlib hands them over); empty for another format.
    std::vector<long> property_longs(Window w, const char* name) const {
        const auto [format, bytes] = property(w, name);
        std::vector<long> out(format == 32 ? bytes.size() / sizeof(long) : 0);
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(long));
        return out;
    }

    // A property's bytes (format 8); empty for another format.
    std::string property_text(Window w, const char* name) const {
        const auto [format, bytes] = property(w, name);
        return format == 8 ? bytes : std::string();
    }

    Image capture(Window w) const {
        Image image;
        const auto a = attributes(w);
        if (!a) {
            return image;
        }
        XImage* x = XGetImage(display_, w, 0, 0, a->width, a->height, AllPlanes, ZPixmap);
        if (x == nullptr) {
            return image;
        }
        image.width = a->width;
        image.height = a->height;
        image.rgba.resize(static_cast<std::size_t>(a->width) * a->height * 4);
        for (int y = 0; y < a->height; ++y) {
            for (int xx = 0; xx < a->width; ++xx) {
                const unsigned long p = XGetPixel(x, xx, y);
                std::uint8_t* out = &image.rgba[(static_cast<std::size_t>(y) * a->width + xx) * 4];
                out[0] = static_cast<std::uint8_t>((p >> 16) & 0xFF);
                out[1] = static_cast<std::uint8_t>((p >> 8) & 0xFF);
                out[2] = static_cast<std::uint8_t>(p & 0xFF);
                out[3] = 255;
            }
        }
        XDestroyImage(x);
        return image;
    }

    // Waits until the window shows something other than black (a mapped window that was never
    // drawn is black on the test server); false after the timeout. Input sent before the first
    // frame is dropped by the window layer, so tests wait for it.
    bool wait_for_first_frame(Window w, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            XImage* x = XGetImage(display_, w, 0, 0, 1, 1, AllPlanes, ZPixmap);
            if (x != nullptr) {
                const unsigned long pixel = XGetPixel(x, 0, 0);
                XDestroyImage(x);
                if ((pixel & 0xFFFFFF) != 0) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The window's image once `shows` accepts it: the screen a step waits for, however long the
    // launcher takes to draw it. The last image after the timeout, for the failure to show.
    Image wait_for_image(Window w, const std::function<bool(const Image&)>& shows,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
        const auto until = std::chrono::steady_clock::now() + timeout;
        Image image = capture(w);
        while (!shows(image) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            image = capture(w);
        }
        return image;
    }

    // The image of the pointer's cursor where the pointer is now, as XFixes reports it.
    std::vector<unsigned long> cursor_image() const {
        std::vector<unsigned long> pixels;
        if (XFixesCursorImage* image = XFixesGetCursorImage(display_)) {
            pixels.assign(image->pixels, image->pixels + image->width * image->height);
            pixels.push_back(image->xhot);
            pixels.push_back(image->yhot);
            XFree(image);
        }
        return pixels;
    }

    // Asks the window to close, as a window manager's close button does.
    void request_close(Window w) const {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = atom("WM_PROTOCOLS");
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(atom("WM_DELETE_WINDOW"));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, w, False, NoEventMask, &e);
        XFlush(display_);
    }

  private:
    std::pair<int, std::string> property(Window w, const char* name) const {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::pair<int, std::string> out{0, {}};
        if (XGetWindowProperty(display_, w, atom(name), 0, 1 << 20, False, AnyPropertyType, &type, &format,
                               &items, &after, &data) == Success &&
            data != nullptr) {
            const std::size_t item_size = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
            out = {format, std::string(reinterpret_cast<const char*>(data), items * item_size)};
            XFree(data);
        }
        return out;
    }

    Display* display_ = nullptr;
};

inline bool have_display() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

}  // namespace launcher_test
