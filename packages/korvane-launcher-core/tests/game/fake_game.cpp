// A stand-in game for tests: records its arguments, working folder and standard input in the
// file named by KORVANE_FAKE_GAME_RECORD, then writes one line to each output stream.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (const char* sleep_ms = std::getenv("KORVANE_FAKE_GAME_SLEEP_MS")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep_ms)));
    }
    std::string input(std::istreambuf_iterator<char>(std::cin), {});
    char folder[4096] = {};
    if (::getcwd(folder, sizeof folder) == nullptr) {
        return 3;
    }
    const char* record_path = std::getenv("KORVANE_FAKE_GAME_RECORD");
    if (record_path != nullptr) {
        std::string record = std::string("cwd=") + folder + "\n";
        for (int i = 1; i < argc; ++i) {
            record += std::string("arg=") + argv[i] + "\n";
        }
        record += "stdin=" + input + "\n";
        // Written under a temporary name first, so a reader never sees half a record.
        const std::string temp = std::string(record_path) + ".tmp";
        std::ofstream(temp) << record;
        std::rename(temp.c_str(), record_path);
    }
    const char out[] = "game stdout\n";
    const char err[] = "game stderr\n";
    if (::write(1, out, sizeof out - 1) < 0 || ::write(2, err, sizeof err - 1) < 0) {
        return 4;
    }
    return 0;
}
