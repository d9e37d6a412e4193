#include "platform/command_line.hpp"

// shellapi.h needs the declarations of windows.h before it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "support/utf8.hpp"
#include "system_text.hpp"

namespace platform {

std::vector<std::string> program_arguments(int, char**) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return {};
    }
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        args.push_back(support::utf8_with_replacement(wide[i]));
    }
    ::LocalFree(wide);
    return args;
}

void write_standard_streams_unchanged() {
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void write_output(std::FILE* stream, std::string_view text) {
    // A stream with no descriptor (a program started without standard streams) has no handle.
    const int descriptor = _fileno(stream);
    const auto handle =
        descriptor < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) {
        std::fwrite(text.data(), 1, text.size(), stream);
        return;
    }
    // What went through the C runtime's buffer before comes out before.
    std::fflush(stream);
    const std::wstring wide = support::utf16_with_replacement(text);
    std::size_t at = 0;
    DWORD written = 0;
    while (
        at < wide.size() &&
        ::WriteConsoleW(handle, wide.data() + at, static_cast<DWORD>(wide.size() - at), &written, nullptr) &&
        written > 0) {
        at += written;
    }
    if (at < wide.size()) {
        // A console that refuses the text still gets the rest, as its bytes.
        const std::string rest = support::utf8_with_replacement(std::wstring_view(wide).substr(at));
        std::fwrite(rest.data(), 1, rest.size(), stream);
    }
}

}  // namespace platform
