/*
 * Owns the main window and a hidden helper window, turns Win32 messages into WindowMessage values
 * and carries out changes to the window and cursor. After `attach`, `procedure` finds the object
 * through the window's user data and `translate` appends to `pending_`, from which next_message
 * takes the oldest entry. While Windows runs its own loop for a resize or a menu, a timer hands
 * the same queue to `modal_frame_` so that frames go on. Before `attach`, messages get only the
 * default handling.
 */
#include "win32_window.hpp"

#include <shellapi.h>
#include <shellscalingapi.h>
#include <windowsx.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "icon_choice.hpp"
#include "support/stop.hpp"
#include "support/utf8.hpp"
#include "zindle/native_display.hpp"
#include "zindle/window_functions.hpp"

namespace zindle::win32 {

namespace {

constexpr wchar_t class_name[] = L"ZINDLEAPP";
constexpr DWORD extended_style = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
// Windows raises shorter timer periods to 10 ms, so a smaller value would gain nothing.
constexpr UINT modal_timer_period_ms = 10;

// Fullscreen wins over `resizable`. The fixed-size style differs from the resizable one in lacking
// the sizing border and the maximize box.
DWORD window_style(bool fullscreen, bool resizable) {
    if (fullscreen) {
        return WS_POPUP | WS_VISIBLE | WS_SYSMENU;
    }
    if (resizable) {
        return WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;
    }
    return WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
}

// Both windows use this class. CS_OWNDC gives each a private DC, so the one fetched at
// construction can be kept along with its pixel format.
void register_window_class(WNDPROC procedure) {
    WNDCLASSW wc{};
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = procedure;
    wc.cbWndExtra = 8;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hIcon = ::LoadIconW(nullptr, IDI_WINLOGO);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = class_name;
    // A second registration in one process fails harmlessly: the class is the same.
    ::RegisterClassW(&wc);
}

// The high bit means down, the low bit only tells a toggle: 0x8001 is held, 0x0001 is not.
// GetKeyState reflects the messages taken from the queue so far, so it matches the event being
// translated.
bool held(int virtual_key) {
    return (static_cast<unsigned short>(::GetKeyState(virtual_key)) & 0x8000) != 0;
}

KeyMods current_mods() {
    // The values are positional and follow KeyMods' field order. VK_MENU is Alt, and either
    // Windows key counts.
    return KeyMods{held(VK_SHIFT), held(VK_CONTROL), held(VK_MENU), held(VK_LWIN) || held(VK_RWIN)};
}

// Makes an icon from RGBA rows, top row first. Null means too few bytes or a failed GDI call;
// extra bytes are ignored. The caller gets the icon handle.
HICON create_icon(int width, int height, const std::vector<std::uint8_t>& rgba) {
    // Widened before multiplying; a 32 by 32 image needs 4096 bytes.
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (rgba.size() < bytes) {
        return nullptr;
    }
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = width;
    // A negative height makes the bitmap top-down, matching the order of the source rows.
    header.bV5Height = -height;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP color = ::CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                       &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    if (color == nullptr || bits == nullptr) {
        return nullptr;
    }
    // An icon needs a mask bitmap even when its colour bitmap carries alpha.
    HBITMAP mask = ::CreateBitmap(width, height, 1, 1, nullptr);
    if (mask == nullptr) {
        ::DeleteObject(color);
        return nullptr;
    }
    auto* out = static_cast<std::uint8_t*>(bits);
    // The masks above put blue in the lowest byte, so red and blue change places: RGBA 10, 20, 30,
    // 40 is stored as 30, 20, 10, 40.
    for (std::size_t i = 0; i < bytes; i += 4) {
        out[i] = rgba[i + 2];
        out[i + 1] = rgba[i + 1];
        out[i + 2] = rgba[i];
        out[i + 3] = rgba[i + 3];
    }
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = color;
    // CreateIconIndirect copies both bitmaps, so they are deleted whether or not it succeeded.
    HICON icon = ::CreateIconIndirect(&info);
    ::DeleteObject(mask);
    ::DeleteObject(color);
    return icon;
}

// The table is indexed by the enumerator's value, so its order must follow CursorIcon. A value of
// 12 or more gives the arrow.
LPCWSTR system_cursor(CursorIcon icon) {
    static const std::array<LPCWSTR, 12> cursors = {
        IDC_ARROW,   IDC_HELP, IDC_HAND,   IDC_WAIT,   IDC_CROSS,    IDC_IBEAM,
        IDC_SIZEALL, IDC_NO,   IDC_SIZEWE, IDC_SIZENS, IDC_SIZENESW, IDC_SIZENWSE,
    };
    const auto index = static_cast<std::size_t>(icon);
    return index < cursors.size() ? cursors[index] : IDC_ARROW;
}

}  // namespace

// 96 DPI is scale 1, so a monitor at 144 DPI gives 1.5. The monitor asked is the one at or nearest
// to point (1, 1).
float win32_display_scale() {
    HMONITOR monitor = ::MonitorFromPoint(POINT{1, 1}, MONITOR_DEFAULTTONEAREST);
    UINT dpi_x = 0;
    UINT dpi_y = 0;
    if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) {
        support::stop("Win32: failed to read the monitor's DPI");
    }
    return static_cast<float>(dpi_x) / 96.0f;
}

// Creates the main window first, then the helper, and keeps a DC of each. Neither carries a pixel
// format yet; that is left to the WGL code.
Win32Window::Win32Window(const Win32WindowOptions& options)
    : resizable_(options.resizable), fullscreen_(false) {
    register_window_class(&Win32Window::procedure);
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    int width = options.width;
    int height = options.height;
    DWORD style = window_style(false, resizable_);
    if (options.fullscreen) {
        width = ::GetSystemMetrics(SM_CXSCREEN);
        height = ::GetSystemMetrics(SM_CYSCREEN);
        style = window_style(true, resizable_);
    }
    // The requested size is for the client area. The rectangle grows by the frame, which can make
    // its left and top negative, so the outer size is taken as a difference.
    RECT rect{0, 0, width, height};
    ::AdjustWindowRectEx(&rect, style, FALSE, extended_style);
    const std::wstring title = support::utf16_with_replacement(options.title);
    window_ = ::CreateWindowExW(extended_style, class_name, title.c_str(), style, CW_USEDEFAULT,
                                CW_USEDEFAULT, rect.right - rect.left, rect.bottom - rect.top, nullptr,
                                nullptr, instance, nullptr);
    if (window_ == nullptr) {
        support::stop("Win32: failed to create window");
    }
    // Usage page 1 with usage 2 is the mouse in the HID tables. It makes WM_INPUT arrive with
    // relative motion alongside the usual WM_MOUSEMOVE.
    const RAWINPUTDEVICE mouse{0x01, 0x02, 0, nullptr};
    if (!::RegisterRawInputDevices(&mouse, 1, sizeof mouse)) {
        support::stop("Win32: failed to register for raw mouse input!");
    }
    ::ShowWindow(window_, SW_SHOW);
    dc_ = ::GetDC(window_);
    if (dc_ == nullptr) {
        support::stop("Win32: failed to obtain window DC");
    }
    ::DragAcceptFiles(window_, TRUE);

    // A separate window lets the dummy context use up a pixel format and gives the clipboard an
    // owner that outlives the main window.
    helper_ =
        ::CreateWindowExW(WS_EX_OVERLAPPEDWINDOW, class_name, L"zindle message window",
                          WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);
    if (helper_ == nullptr) {
        support::stop("Win32: failed to create helper window!");
    }
    ::ShowWindow(helper_, SW_HIDE);
    // Handles what creating and hiding the helper has queued, for that window alone; messages of
    // the main window stay in the queue.
    MSG message;
    while (::PeekMessageW(&message, helper_, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    helper_dc_ = ::GetDC(helper_);
    if (helper_dc_ == nullptr) {
        support::stop("Win32: failed to obtain helper window DC!");
    }
}

// The helper window stays: it owns what the clipboard holds of ours until the process ends.
Win32Window::~Win32Window() {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
}

// The large and small system icon areas, in pixels, decide which images are used. An image that
// cannot be made is skipped, and that icon stays as it was.
void Win32Window::set_icon(const WindowIcon& icon) {
    const IconChoice choice =
        choose_icon_sizes(::GetSystemMetrics(SM_CXICON) * ::GetSystemMetrics(SM_CYICON),
                          ::GetSystemMetrics(SM_CXSMICON) * ::GetSystemMetrics(SM_CYSMICON));
    // Any size other than 64 or 32 selects the small image, so create_icon's length check also
    // guards against a size that does not fit it.
    const auto image = [&](int size) -> const std::vector<std::uint8_t>& {
        return size == 64 ? icon.big : size == 32 ? icon.medium : icon.small;
    };
    if (HICON big = create_icon(choice.big_size, choice.big_size, image(choice.big_size))) {
        ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    }
    if (HICON small = create_icon(choice.small_size, choice.small_size, image(choice.small_size))) {
        ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    }
}

// The callback is stored before the user data, since from then on a message can reach `translate`.
// The object must not move afterwards: Windows holds its address.
void Win32Window::attach(ModalFrame modal_frame) {
    modal_frame_ = std::move(modal_frame);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

LRESULT CALLBACK Win32Window::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && window == self->window_) {
        // An empty result means the message was noted at most and still needs the default
        // handling; a value is the final answer.
        if (const auto result = self->translate(message, wparam, lparam)) {
            return *result;
        }
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// Queues events without acting on them, so application code runs later from the loop, or from the
// modal timer. Most cases break to the default procedure, which keeps dragging, sizing and system
// keys working.
std::optional<LRESULT> Win32Window::translate(UINT message, WPARAM wparam, LPARAM lparam) {
    const auto timer_id = reinterpret_cast<UINT_PTR>(this);
    // Bits 16 to 23 hold the scan code and bit 24 the extended flag. With `lparam` 0x01480001 the
    // result is 0x148, the extended key with make code 0x48.
    const auto scan_code = static_cast<std::uint16_t>((static_cast<std::uint32_t>(lparam) >> 16) & 0x1FF);
    // Bit 30 tells that the key was already down before this message.
    const bool repeat = (static_cast<std::uint32_t>(lparam) & (1u << 30)) != 0;
    switch (message) {
        case WM_MOVE:
            pending_.push_back(message::Move{});
            break;
        case WM_SIZE:
            pending_.push_back(message::Size{wparam == SIZE_MINIMIZED});
            break;
        case WM_CLOSE:
            // Never passed on: the run loop destroys the window once the close is agreed.
            pending_.push_back(message::Close{});
            return 0;
        case WM_ERASEBKGND:
            // Claims the background as erased, so the class's black brush is not painted over the
            // frame during a resize.
            return 1;
        case WM_PAINT:
            // The system asks for the client area again (uncovered, restored): what the window
            // showed is gone, also for a loop that draws only when asked. The default procedure
            // then validates the area, or the message would come back at once.
            native_display()->shown_frame_lost = true;
            schedule_update();
            break;
        case WM_SETCURSOR:
            // Answering TRUE stops the default procedure from restoring the class's arrow. Outside
            // the client area the system's own resize cursors still apply.
            if (LOWORD(lparam) == HTCLIENT && custom_cursor_) {
                ::SetCursor(cursor_);
                return TRUE;
            }
            break;
        case WM_INPUT:
            translate_raw_input(lparam);
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            pending_.push_back(message::KeyDown{scan_code, current_mods(), repeat});
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            pending_.push_back(message::KeyUp{scan_code, current_mods()});
            break;
        case WM_CHAR:
            // The value is one UTF-16 unit, so a character above U+FFFF arrives as two Char
            // messages.
            pending_.push_back(message::Char{static_cast<std::uint32_t>(wparam), current_mods(), repeat});
            break;
        case WM_SYSCOMMAND: {
            // The low four bits are used by the system itself and have to be masked off before
            // comparing.
            const WPARAM command = wparam & 0xFFF0;
            // Alt alone would open the system menu and swallow the next key.
            if (command == SC_KEYMENU) {
                return 0;
            }
            // Keeps the screen saver and monitor power-off away while fullscreen.
            if ((command == SC_SCREENSAVE || command == SC_MONITORPOWER) && fullscreen_) {
                return 0;
            }
            break;
        }
        case WM_TIMER:
            // The timer's id is this object's address, which keeps it apart from other timers. The
            // callback gets the queue by reference and can empty it.
            if (wparam == timer_id && modal_frame_) {
                modal_frame_(pending_);
            }
            break;
        case WM_MOUSEMOVE:
            if (!tracking_leave_) {
                // The leave is reported once per request: ask again after each one.
                TRACKMOUSEEVENT track{};
                track.cbSize = sizeof(track);
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = window_;
                // If the request fails the flag stays false, and the next move tries again.
                tracking_leave_ = ::TrackMouseEvent(&track) != FALSE;
            }
            pending_.push_back(message::MouseMove{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            break;
        case WM_MOUSELEAVE:
            tracking_leave_ = false;
            pending_.push_back(message::MouseLeave{});
            break;
        case WM_LBUTTONDOWN:
            pending_.push_back(message::ButtonDown{MouseButton::Left});
            break;
        case WM_MBUTTONDOWN:
            pending_.push_back(message::ButtonDown{MouseButton::Middle});
            break;
        case WM_RBUTTONDOWN:
            pending_.push_back(message::ButtonDown{MouseButton::Right});
            break;
        case WM_LBUTTONUP:
            pending_.push_back(message::ButtonUp{MouseButton::Left});
            break;
        case WM_MBUTTONUP:
            pending_.push_back(message::ButtonUp{MouseButton::Middle});
            break;
        case WM_RBUTTONUP:
            pending_.push_back(message::ButtonUp{MouseButton::Right});
            break;
        case WM_MOUSEWHEEL:
            // The wheel delta is passed on unscaled; one notch of an ordinary wheel is 120,
            // negative towards the user.
            pending_.push_back(message::Wheel{static_cast<float>(GET_WHEEL_DELTA_WPARAM(wparam))});
            break;
        case WM_MOUSEHWHEEL:
            pending_.push_back(message::HWheel{static_cast<float>(GET_WHEEL_DELTA_WPARAM(wparam))});
            break;
        // Windows now runs its own message loop until the matching exit message, so next_message
        // does not return; the timer drives frames until then.
        case WM_ENTERSIZEMOVE:
        case WM_ENTERMENULOOP:
            ::SetTimer(window_, timer_id, modal_timer_period_ms, nullptr);
            break;
        case WM_EXITSIZEMOVE:
        case WM_EXITMENULOOP:
            ::KillTimer(window_, timer_id);
            break;
        case WM_DROPFILES:
            translate_drop(reinterpret_cast<HDROP>(wparam));
            break;
        default:
            break;
    }
    return std::nullopt;
}

// The buffer is aligned for RAWINPUT and copied into a real one before its fields are read. Input
// from devices other than a mouse is dropped.
void Win32Window::translate_raw_input(LPARAM lparam) {
    alignas(RAWINPUT) std::uint8_t buffer[48];
    UINT size = sizeof buffer;
    if (::GetRawInputData(reinterpret_cast<HRAWINPUT>(lparam), RID_INPUT, buffer, &size,
                          sizeof(RAWINPUTHEADER)) == static_cast<UINT>(-1)) {
        support::stop("failed to retrieve raw input data");
    }
    RAWINPUT input;
    std::memcpy(&input, buffer, sizeof input);
    if (input.header.dwType != RIM_TYPEMOUSE) {
        return;
    }
    // The last value tells absolute positions, as some tablets and remote sessions send, from
    // relative motion.
    pending_.push_back(message::RawMotion{static_cast<float>(input.data.mouse.lLastX),
                                          static_cast<float>(input.data.mouse.lLastY),
                                          (input.data.mouse.usFlags & MOUSE_MOVE_ABSOLUTE) != 0});
}

void Win32Window::translate_drop(HDROP drop) {
    message::Drop dropped;
    // Index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // Asked for its length first, a long path is read whole rather than cut at MAX_PATH.
        const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0) {
            continue;
        }
        // The reported length leaves out the terminator: a path of 8 characters needs a buffer of
        // 9 and is then cut back to 8.
        std::wstring path(length + 1, L'\0');
        const UINT read = ::DragQueryFileW(drop, i, path.data(), length + 1);
        if (read == 0) {
            continue;
        }
        path.resize(read);
        dropped.paths.emplace_back(path);
    }
    ::DragFinish(drop);
    // Sent even when no path could be read, so a receiver must accept an empty list.
    pending_.push_back(std::move(dropped));
}

// Gives the oldest pending message, fetching from Windows only when there is none. One Windows
// message may queue nothing or several entries, so the queue is looked at again after each
// dispatch.
std::optional<WindowMessage> Win32Window::next_message(bool wait) {
    if (pending_.empty()) {
        if (wait) {
            // May also end through `wake` with no message there, in which case the caller gets
            // nothing and can look at its other work.
            wake_->wait();
        }
        MSG message;
        while (pending_.empty() && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                pending_.push_back(message::Quit{});
            } else {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
            // After a wait at most one message is dispatched, even if it queued nothing, so the
            // caller regains control instead of the loop draining the queue.
            if (wait) {
                break;
            }
        }
    }
    // Checked on its own, because PeekMessageW also delivers sent messages, which can fill the
    // queue although it returns false.
    if (pending_.empty()) {
        return std::nullopt;
    }
    WindowMessage next = std::move(pending_.front());
    pending_.pop_front();
    return next;
}

void Win32Window::swap_buffers() {
    ::SwapBuffers(dc_);
}

std::optional<WindowPoint> Win32Window::window_position() {
    RECT rect;
    if (!::GetWindowRect(window_, &rect)) {
        return std::nullopt;
    }
    return WindowPoint{rect.left, rect.top};
}

std::optional<ClientSize> Win32Window::client_size() {
    RECT rect;
    if (!::GetClientRect(window_, &rect)) {
        return std::nullopt;
    }
    return ClientSize{rect.right - rect.left, rect.bottom - rect.top};
}

// Confines the cursor to the client area as it is now; the rectangle does not follow the window,
// so a later move or resize needs another call.
void Win32Window::confine_cursor(bool confine) {
    if (!confine) {
        ::ClipCursor(nullptr);
        return;
    }
    RECT rect;
    ::GetClientRect(window_, &rect);
    // ClipCursor takes screen coordinates, while GetClientRect answers relative to the client
    // area.
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    ::ClientToScreen(window_, &corners[0]);
    ::ClientToScreen(window_, &corners[1]);
    const RECT clip{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    ::ClipCursor(&clip);
}

// ShowCursor keeps a counter, not a flag: two hides need two shows, so calls have to be balanced.
void Win32Window::show_cursor(bool shown) {
    ::ShowCursor(shown ? TRUE : FALSE);
}

// Shown at once, and kept so that WM_SETCURSOR can put it back when the mouse moves. The default
// icon leaves that to the window class.
void Win32Window::set_cursor(CursorIcon icon) {
    cursor_ = ::LoadCursorW(nullptr, system_cursor(icon));
    ::SetCursor(cursor_);
    custom_cursor_ = icon != CursorIcon::Default;
}

DWORD Win32Window::style() const {
    return window_style(fullscreen_, resizable_);
}

// Takes the size of the drawing area and adds the frame of the current style; the position stays.
void Win32Window::set_client_size(std::int32_t width, std::int32_t height) {
    RECT rect{0, 0, width, height};
    const auto extended = static_cast<DWORD>(::GetWindowLongW(window_, GWL_EXSTYLE));
    if (!::AdjustWindowRectEx(&rect, style(), FALSE, extended)) {
        // Without the frame's measurements the plain size is used for the whole window.
        rect = RECT{0, 0, width, height};
    }
    ::SetWindowPos(window_, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top, SWP_NOMOVE);
}

void Win32Window::set_position(std::int32_t x, std::int32_t y) {
    ::SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE);
}

void Win32Window::set_fullscreen(bool fullscreen, std::int32_t width, std::int32_t height) {
    // Set first, because `style()` derives the new window style from it.
    fullscreen_ = fullscreen;
    ::SetWindowLongPtrW(window_, GWL_STYLE, static_cast<LONG_PTR>(style()));
    // Fullscreen covers the primary monitor, so the passed size counts only when leaving it.
    if (fullscreen) {
        width = ::GetSystemMetrics(SM_CXSCREEN);
        height = ::GetSystemMetrics(SM_CYSCREEN);
    }
    ::SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_FRAMECHANGED);
    ::ShowWindow(window_, SW_SHOW);
}

}  // namespace zindle::win32
