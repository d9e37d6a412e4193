/*
 * Gives tests unique temporary folders, the system's wording for a missing file and a check for
 * Wine, with separate Windows code where the systems differ.
 */
#include "test_files.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <random>
#include <stdexcept>

#include "platform/process.hpp"

namespace fs = std::filesystem;

namespace test_support {

fs::path make_unique_folder(const std::string& prefix) {
    static std::atomic<unsigned> made{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / (prefix + "-" + std::to_string(platform::process_id()) + "-" +
                                         std::to_string(made++) + "-" + std::to_string(random() % 1000000));
        // False means the name was already taken, so the next attempt draws a new one; other
        // failures throw. The process id keeps test programs running side by side apart.
        if (fs::create_directory(candidate)) {
            return candidate;
        }
    }
    throw std::runtime_error("no unique temporary folder for " + prefix);
}

std::string missing_file_text() {
#ifdef _WIN32
    char* message = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        ERROR_FILE_NOT_FOUND, 0, reinterpret_cast<char*>(&message), 0, nullptr);
    std::string text(message, length);
    ::LocalFree(message);
    // The system ends its messages with a line break; the full stop before it stays.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
#else
    return "No such file or directory";
#endif
}

bool running_under_wine() {
#ifdef _WIN32
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and the one in Windows does not.
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

}  // namespace test_support
