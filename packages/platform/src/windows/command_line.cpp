#include "platform/command_line.hpp"

// shellapi.h needs the declarations of windows.h before it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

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

}  // namespace platform
