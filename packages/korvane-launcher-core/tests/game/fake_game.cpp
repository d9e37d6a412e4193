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
    if (const char* sleep_ms = std::getenv("KORVANE_FAKE_GAME_SLEEP_MS")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep_ms)));
    }
    std::string input(std::istreambuf_iterator<char>(std::cin), {});
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    if (error) {
        return 3;
    }
    const char* record_path = std::getenv("KORVANE_FAKE_GAME_RECORD");
    if (record_path != nullptr) {
        std::string record = "cwd=" + folder.string() + "\n";
        for (int i = 1; i < argc; ++i) {
            record += std::string("arg=") + argv[i] + "\n";
        }
        record += "stdin=" + input + "\n";
        // Written under a temporary name first, so a reader never sees half a record.
        const std::string temp = std::string(record_path) + ".tmp";
        std::ofstream(temp, std::ios::binary) << record;
        std::filesystem::rename(temp, record_path, error);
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
