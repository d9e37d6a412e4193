#include "platform/command_line.hpp"

namespace platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
    if (argc <= 1) {
        return {};
    }
    return std::vector<std::string>(argv + 1, argv + argc);
}

void write_standard_streams_unchanged() {}

}  // namespace platform
