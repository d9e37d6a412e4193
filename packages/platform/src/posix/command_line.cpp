/*
 * Passes arguments and output through byte for byte, so the stream setup has nothing to do.
 */
#include "platform/command_line.hpp"

namespace platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
    // With `argc` 0 the range below would end before it starts.
    if (argc <= 1) {
        return {};
    }
    return std::vector<std::string>(argv + 1, argv + argc);
}

void write_standard_streams_unchanged() {}

void write_output(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace platform
