#include "zindle/log.hpp"

#include <cstdio>
#include <string>

namespace zindle {

void log_message(std::string_view message, LogLevel /*level*/, std::string_view /*target*/) {
    // One write per line, so lines from two threads never interleave.
    std::string line(message);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace zindle
