/*
 * Finds the user's data folder through LOCALAPPDATA, as the caller's lookup gives it, or reports
 * none.
 */
#include "platform/user_folders.hpp"

#include <support/path_text.hpp>

namespace platform {

std::optional<std::filesystem::path> user_data_home(const EnvironmentLookup& environment) {
    if (auto local = environment("LOCALAPPDATA")) {
        return support::utf8_path(*local);
    }
    return std::nullopt;
}

}  // namespace platform
