#include "platform/user_folders.hpp"

namespace platform {

std::optional<std::filesystem::path> user_data_home(const EnvironmentLookup& environment) {
    // A relative or empty XDG_DATA_HOME is to be ignored, as the base-directory rules say.
    if (auto data_home = environment("XDG_DATA_HOME");
        data_home && std::filesystem::path(*data_home).is_absolute()) {
        return std::filesystem::path(*data_home);
    }
    if (auto home = environment("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".local" / "share";
    }
    return std::nullopt;
}

}  // namespace platform
