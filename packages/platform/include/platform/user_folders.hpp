// Where this system keeps each user's application data.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// Looks up one environment variable; nothing when it does not exist.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The folder under which applications keep the user's data: on Windows LOCALAPPDATA; elsewhere
// XDG_DATA_HOME when it is an absolute path, else ".local/share" under HOME when HOME is not
// empty. Nothing when the environment names none.
std::optional<std::filesystem::path> user_data_home(const EnvironmentLookup& environment);

}  // namespace platform
