// The main window on X11 and its hidden helper window: creation with the window manager hints
// that give the fixed size, title, class and icons; translation of X events into WindowMessages;
// and the window changes the run loop asks for.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>

#include "key_table.hpp"
#include "loop_wake.hpp"
#include "native_window.hpp"
#include "x11_selection.hpp"
#include "xdnd_target.hpp"
#include "zindle/window_conf.hpp"

namespace zindle::x11 {

struct OpenGlLibrary;

struct X11WindowOptions {
    std::string title;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool fullscreen = false;
    bool resizable = true;
    std::string class_name;  // empty: the window layer's own
};

class X11Window : public NativeWindow {
  public:
    // Creates the main window with `visual`, the helper window and raw-motion input; stops on failure.
    X11Window(Display* display, const XVisualInfo& visual, const X11WindowOptions& options);
    ~X11Window() override;
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    Display* display() const { return display_; }
    Window window() const { return window_; }
    Window helper_window() const { return helper_; }
    std::shared_ptr<SelectionOffer> selection_offer() const { return offer_; }

    void set_icon(const WindowIcon& icon);
    void set_swap(const OpenGlLibrary* gl, bool swap_control);
    // Translates what is queued and throws the resulting messages away: nothing that happened
    // before the handler existed reaches it. Drops are kept: their files go to the display's
    // lists, not to the handler, and the drag source has already been told they were taken.
    void discard_pending_messages();
    // What ends a wait of next_message from another thread.
    std::shared_ptr<const LoopWake> loop_wake() const { return wake_; }

    std::optional<WindowMessage> next_message(bool wait) override;
    void swap_buffers() override;
    bool has_swap_control() const override { return swap_control_; }
    std::optional<WindowPoint> window_position() override;
    // Empty while the window manager keeps the window iconified.
    std::optional<ClientSize> client_size() override;
    void confine_cursor(bool confine) override;
    void show_cursor(bool shown) override;
    void set_cursor(CursorIcon icon) override;
    void set_client_size(std::int32_t width, std::int32_t height) override;
    void set_position(std::int32_t x, std::int32_t y) override;
    void set_fullscreen(bool fullscreen, std::int32_t width, std::int32_t height) override;

  private:
    void translate(XEvent& event);
    void translate_key(XKeyEvent& event, bool pressed);
    void set_size_hints(std::int32_t width, std::int32_t height);
    void set_process_properties();
    Cursor cursor_for(CursorIcon icon);
    void define_cursor();
    bool pointer_in_window() const;
    void check_grabbed_pointer();

    Display* display_;
    Window window_ = 0;
    Window helper_ = 0;
    Colormap colormap_ = 0;
    bool resizable_ = true;
    Atom wm_protocols_ = 0;
    Atom wm_delete_window_ = 0;
    Atom wm_state_ = 0;
    int xi_opcode_ = -1;
    XIM im_ = nullptr;
    XIC ic_ = nullptr;
    std::shared_ptr<SelectionOffer> offer_ = std::make_shared<SelectionOffer>();
    std::unique_ptr<SelectionServer> selection_server_;
    std::unique_ptr<DropTarget> drop_target_;
    std::deque<WindowMessage> pending_;
    std::shared_ptr<const LoopWake> wake_ = std::make_shared<LoopWake>();
    HeldKeys held_keys_;
    ClientSize size_{};
    WindowPoint position_{};
    bool iconic_ = false;
    std::array<Cursor, 12> cursors_{};
    Cursor blank_cursor_ = 0;
    CursorIcon cursor_icon_ = CursorIcon::Default;
    bool cursor_shown_ = true;
    const OpenGlLibrary* gl_ = nullptr;
    bool swap_control_ = false;
    bool repeat_pairs_ = false;  // the server sends repeats as release and press pairs
    // Another client's grab took the pointer's events while it was over the window; no event
    // tells the window when the grab ends with the pointer elsewhere, so it looks every
    // kGrabbedPointerCheck milliseconds.
    static constexpr int kGrabbedPointerCheck = 100;
    bool grabbed_away_ = false;
    std::chrono::steady_clock::time_point grab_checked_at_;
};

// The display's scale: Xft.dpi / 96 from the server's resources, 1 when unset.
float x11_display_scale(Display* display);

}  // namespace zindle::x11
