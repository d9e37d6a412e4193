// The launcher's command line: options, at most one link, and the texts it prints.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include <tl/expected.hpp>

namespace korvane_launcher {

// "-h"/"--help" and "--print-target": print and end with status 0.
enum class InfoRequest { Usage, PrintTarget };

struct StartRequest {
    std::filesystem::path install_dir;     // the data folder, or the last "--install-dir" value
    std::optional<std::string> open_link;  // already in its canonical form
};

using CommandLineOutcome = std::variant<InfoRequest, StartRequest>;

// Reads `args` (without the program name) in order. The error is the message to print behind
// "korvane-launcher: ", ending the process with status 2.
tl::expected<CommandLineOutcome, std::string> read_command_line(std::span<const std::string> args,
                                                                std::filesystem::path data_folder);

std::string usage_text();
std::string target_line();

}  // namespace korvane_launcher
