// Where the launcher keeps its installation when the command line does not say.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace korvane_launcher {

inline constexpr std::string_view data_folder_variable = "HALVARO_LAUNCHER_DIR";

// Looks up one environment variable; nothing when it does not exist.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// HALVARO_LAUNCHER_DIR, unchanged, when it exists; else "HalvaroLauncher" under the system's folder
// of users' application data (platform::user_data_home). The error is the message naming
// HALVARO_LAUNCHER_DIR.
tl::expected<std::filesystem::path, std::string> resolve_data_folder(const EnvironmentLookup& environment);

}  // namespace korvane_launcher
