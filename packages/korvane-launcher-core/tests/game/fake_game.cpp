// A stand-in game for tests: records its arguments, working folder and standard input in the
// file named by KORVANE_FAKE_GAME_RECORD, then writes one line to each output stream.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/command_line.hpp"
#include "platform/process.hpp"
#include "support/path_text.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    // The streams carry the bytes as written, without line-end translation.
    (void)_setmode(_fileno(stdin), _O_BINARY);
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)_setmode(_fileno(stderr), _O_BINARY);
#endif
    if (const auto sleep_ms = platform::environment_variable("KORVANE_FAKE_GAME_SLEEP_MS")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep_ms->c_str())));
    }
    std::string input(std::istreambuf_iterator<char>(std::cin), {});
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    if (error) {
        return 3;
    }
    // The arguments, the folder and the record's name as UTF-8 text, whatever the system's own
    // forms of them are.
    if (const auto record_path = platform::environment_variable("KORVANE_FAKE_GAME_RECORD")) {
        const std::vector<std::string> args = platform::program_arguments(argc, argv);
        std::string record = "cwd=" + support::path_utf8_for_display(folder) + "\n";
        for (const std::string& arg : args) {
            record += "arg=" + arg + "\n";
        }
        record += "stdin=" + input + "\n";
        // Written under a temporary name first, so a reader never sees half a record.
        const std::filesystem::path path = support::utf8_path(*record_path);
        std::filesystem::path temp = path;
        temp += ".tmp";
        std::ofstream(temp, std::ios::binary) << record;
        std::filesystem::rename(temp, path, error);
        if (error) {
            return 5;
        }
    }
    const char out[] = "game stdout\n";
    const char err[] = "game stderr\n";
    if (std::fwrite(out, 1, sizeof out - 1, stdout) != sizeof out - 1 || std::fflush(stdout) != 0 ||
        std::fwrite(err, 1, sizeof err - 1, stderr) != sizeof err - 1 || std::fflush(stderr) != 0) {
        return 4;
    }
    return 0;
}
