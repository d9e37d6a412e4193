// The Launch action: start the installed game, only when it is installed for this target and
// release base and its executable is intact, then ask the launcher to close.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "korvane_launcher_core/config.hpp"
#include "korvane_launcher_core/shared_launcher.hpp"

namespace korvane_launcher_core {

tl::expected<void, std::string> launch_installed(const LauncherConfig& config, const SharedLauncher& shared);

std::string launch_failure_message(std::string_view version, std::string_view start_message);

// Starts the game without waiting, its output going to a new launch log under `logs`.
tl::expected<void, std::string> launch_game(const LauncherConfig& config,
                                            const std::filesystem::path& install_dir,
                                            const std::filesystem::path& version_dir,
                                            const std::filesystem::path& executable_path,
                                            const std::optional<std::string>& app_bundle,
                                            std::string_view version, const std::optional<std::string>& link);

}  // namespace korvane_launcher_core
