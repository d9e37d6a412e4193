// The Windows API's error codes as the system's own sentences, and its handles owned.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

namespace platform::windows {

// The system's message for `error` (a GetLastError or WSAGetLastError code), without the line
// break Windows ends it with.
std::string error_text(DWORD error);
inline std::string last_error_text() {
    return error_text(::GetLastError());
}

// A handle closed when the owner goes.
class OwnedHandle {
  public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.handle_, nullptr));
        }
        return *this;
    }
    ~OwnedHandle() { reset(); }
    void reset(HANDLE handle = nullptr) {
        if (valid()) {
            ::CloseHandle(handle_);
        }
        handle_ = handle;
    }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_ = nullptr;
};

}  // namespace platform::windows
