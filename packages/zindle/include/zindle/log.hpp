#pragma once

#include <string_view>

namespace zindle {

enum class LogLevel { Error, Warn, Info, Debug, Trace };

// Writes the message and a line feed to standard error; level and target are not written.
void log_message(std::string_view message, LogLevel level, std::string_view target);

}  // namespace zindle
