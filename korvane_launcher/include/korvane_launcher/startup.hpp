// The process's start-up: data folder, command line and the one launcher configuration.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include <tl/expected.hpp>

#include <korvane_launcher_core/config.hpp>

#include "korvane_launcher/data_folder.hpp"

namespace korvane_launcher {

// The configuration of this build, locked to the production release environment.
korvane_launcher_core::LauncherConfig build_launcher_config(std::filesystem::path install_dir,
                                                            std::optional<std::string> open_link);

// Help or the target: the text for standard output, then status 0.
struct PrintAndExit {
    std::string text;
};

using StartupOutcome = std::variant<PrintAndExit, korvane_launcher_core::LauncherConfig>;

// Data folder, command line and configuration, in that order; the install folder comes out
// absolute. The error is the message for "korvane-launcher: ", ending with status 2.
tl::expected<StartupOutcome, std::string> start_up(std::span<const std::string> args,
                                                   const EnvironmentLookup& environment);

// Everything `main` does: start-up, then the window and its frame loop until the game has started
// or the window was closed; returns the exit status. Usage and the target go to standard output,
// errors to standard error behind "korvane-launcher: ".
// `adjust` may change the configuration before the window opens: tests point it at their own
// release service.
int run_launcher(std::span<const std::string> args, const EnvironmentLookup& environment,
                 const std::function<void(korvane_launcher_core::LauncherConfig&)>& adjust = {});

}  // namespace korvane_launcher
