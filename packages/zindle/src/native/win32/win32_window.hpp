// The main window on Windows and its hidden helper window: the window class, creation with the
// styles that give the fixed or sizable frame, icons, raw mouse input and dropped files; the window
// procedure, which turns Windows messages into WindowMessages; and the window changes the run
// loop asks for.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "loop_wake.hpp"
#include "native_window.hpp"
#include "zindle/window_icon.hpp"

namespace zindle::win32 {

struct Win32WindowOptions {
    std::string title;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool fullscreen = false;
    bool resizable = true;
};

class Win32Window : public NativeWindow {
  public:
    // Creates and shows the main window and creates the helper window; stops on failure.
    explicit Win32Window(const Win32WindowOptions& options);
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    HWND window() const { return window_; }
    HDC dc() const { return dc_; }
    HWND helper_window() const { return helper_; }
    HDC helper_dc() const { return helper_dc_; }

    void set_icon(const WindowIcon& icon);
    void set_swap_control(bool swap_control) { swap_control_ = swap_control; }
    // From here on the window procedure translates messages; before, Windows' defaults handle
    // them, so nothing that happened during start-up reaches the handler. `modal_frame` runs
    // every 10 ms while Windows' own loop for a drag, a resize or a menu holds the thread, with
    // the messages translated meanwhile.
    using ModalFrame = std::function<void(std::deque<WindowMessage>& translated)>;
    void attach(ModalFrame modal_frame);
    // What ends a wait of next_message from another thread.
    std::shared_ptr<const LoopWake> loop_wake() const { return wake_; }

    std::optional<WindowMessage> next_message(bool wait) override;
    void swap_buffers() override;
    bool has_swap_control() const override { return swap_control_; }
    std::optional<WindowPoint> window_position() override;
    std::optional<ClientSize> client_size() override;
    void confine_cursor(bool confine) override;
    void show_cursor(bool shown) override;
    void set_cursor(CursorIcon icon) override;
    void set_client_size(std::int32_t width, std::int32_t height) override;
    void set_position(std::int32_t x, std::int32_t y) override;
    void set_fullscreen(bool fullscreen, std::int32_t width, std::int32_t height) override;

  private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // nothing: pass the message on to DefWindowProcW.
    std::optional<LRESULT> translate(UINT message, WPARAM wparam, LPARAM lparam);
    void translate_raw_input(LPARAM lparam);
    void translate_drop(HDROP drop);
    DWORD style() const;

    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    HWND helper_ = nullptr;
    HDC helper_dc_ = nullptr;
    bool resizable_ = true;
    bool fullscreen_ = false;
    HCURSOR cursor_ = nullptr;
    bool custom_cursor_ = false;
    // Whether the system is asked to report the pointer leaving the client area.
    bool tracking_leave_ = false;
    bool swap_control_ = false;
    ModalFrame modal_frame_;
    std::deque<WindowMessage> pending_;
    std::shared_ptr<const LoopWake> wake_ = std::make_shared<LoopWake>();
};

// The primary monitor's effective DPI / 96; stops when the system cannot tell.
float win32_display_scale();

}  // namespace zindle::win32
