#include "platform/user_folders.hpp"

namespace platform {

std::optional<std::filesystem::path> user_data_home(const EnvironmentLookup& environment) {
    if (auto local = environment("LOCALAPPDATA")) {
        return std::filesystem::u8path(*local);
    }
    return std::nullopt;
}

}  // namespace platform
