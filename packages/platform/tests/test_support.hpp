// What the platform tests share on every system: a scratch folder, the child program, and polling
// a file that another process writes.
#pragma once

#include <chrono>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "platform/file.hpp"
#include "support/path_text.hpp"
#include "support/utf8.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#endif

namespace platform_test {

namespace fs = std::filesystem;

struct ScratchFolder {
    fs::path path;
    ScratchFolder() {
        std::random_device random;
        path = fs::temp_directory_path() /
               ("platform-test-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

inline fs::path child_program() {
    return fs::absolute(support::utf8_path(PLATFORM_TEST_CHILD));
}

inline std::span<const std::byte> bytes_of(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// The file's content once `done` holds for it, or the last content read after ten seconds.
template <typename Done>
std::string read_until(const fs::path& path, Done done) {
    std::string content;
    for (int i = 0; i < 1000; ++i) {
        if (auto read = platform::read_file(path)) {
            content = *read;
            if (done(content)) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return content;
}

inline void set_variable(const std::string& name, const std::string& value) {
#ifdef _WIN32
    ::SetEnvironmentVariableW(support::utf16_with_replacement(name).c_str(),
                              support::utf16_with_replacement(value).c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

}  // namespace platform_test
