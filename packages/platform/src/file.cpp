// What an open file does the same way on every system; opening, reading and closing are the
// system's own (posix/, windows/).
#include "platform/file.hpp"

#include <utility>

namespace platform {

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, no_native_handle)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, no_native_handle);
    }
    return *this;
}

File::~File() {
    close();
}

NativeHandle File::release() {
    return std::exchange(handle_, no_native_handle);
}

tl::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
    auto file = File::open_read(path);
    if (!file) {
        return tl::unexpected(file.error());
    }
    std::string content;
    std::byte buffer[8192];
    for (;;) {
        auto got = file->read(buffer);
        if (!got) {
            return tl::unexpected(got.error());
        }
        if (*got == 0) {
            return content;
        }
        content.append(reinterpret_cast<const char*>(buffer), *got);
    }
}

}  // namespace platform
