// The program the platform tests start: each first argument is one behaviour a test checks from
// the outside (streams, folder, arguments, environment, exit status, a lock held by another
// process).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>
#endif

#include "platform/file_lock.hpp"
#include "platform/process.hpp"
#include "support/path_text.hpp"
#include "support/utf8.hpp"

namespace {

// The arguments as the system passed them, in UTF-8.
std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
        args.push_back(support::utf8_with_replacement(wide[i]));
    }
    ::LocalFree(wide);
    return args;
#else
    return {argv, argv + argc};
#endif
}

// Waits until `path` exists, for at most a minute.
void wait_for(const std::filesystem::path& path) {
    for (int i = 0; i < 6000 && !std::filesystem::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Line feeds stay line feeds.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const std::vector<std::string> args = arguments(argc, argv);
    const std::string mode = args.size() > 1 ? args[1] : "";
    if (mode == "exit" && args.size() > 2) {
        return std::stoi(args[2]);
    }
    if (mode == "flood" && args.size() > 2) {
        std::cout << std::string(std::stoul(args[2]), 'x') << '\n' << std::flush;
        std::cerr << "err\n" << std::flush;
        return 3;
    }
    if (mode == "report") {
        // Folder, standard error, whatever standard input holds, one variable, then the arguments.
        std::cout << support::path_utf8_for_display(std::filesystem::current_path()) << '\n' << std::flush;
        std::cerr << "err\n" << std::flush;
        std::string input;
        for (int c = std::getchar(); c != EOF; c = std::getchar()) {
            input += static_cast<char>(c);
        }
        const auto variable = platform::environment_variable("PLATFORM_TEST_VARIABLE");
        std::cout << "input:" << input << "\nvariable:" << variable.value_or("<unset>") << '\n';
        for (std::size_t i = 2; i < args.size(); ++i) {
            std::cout << '[' << args[i] << "]\n";
        }
        return 0;
    }
    if (mode == "hold-lock" && args.size() > 3) {
        auto lock = platform::lock_file_exclusive(support::utf8_path(args[2]));
        std::cout << (lock ? "locked\n" : "refused\n") << std::flush;
        wait_for(support::utf8_path(args[3]));
        return lock ? 0 : 1;
    }
    if (mode == "wait" && args.size() > 2) {
        wait_for(support::utf8_path(args[2]));
        std::cout << "done\n" << std::flush;
        return 0;
    }
    std::cerr << "unknown mode\n";
    return 125;
}
