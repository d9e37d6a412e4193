/*
 * Flushes standard output before writing the message, since abort need not flush buffered streams.
 */
#include "support/stop.hpp"

#include <cstdio>
#include <cstdlib>

namespace support {

void stop(std::string_view text) noexcept {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace support
