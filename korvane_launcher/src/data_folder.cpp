#include "korvane_launcher/data_folder.hpp"

#include <fmt/format.h>

namespace korvane_launcher {

namespace {

constexpr std::string_view folder_name = "HalvaroLauncher";

}  // namespace

tl::expected<std::filesystem::path, std::string> resolve_data_folder(const EnvironmentLookup& environment) {
    if (auto chosen = environment(std::string(data_folder_variable))) {
        return std::filesystem::path(*chosen);
    }
    // A relative or empty XDG_DATA_HOME is to be ignored, as the base-directory rules say.
    if (auto data_home = environment("XDG_DATA_HOME");
        data_home && std::filesystem::path(*data_home).is_absolute()) {
        return std::filesystem::path(*data_home) / folder_name;
    }
    if (auto home = environment("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".local" / "share" / folder_name;
    }
    return tl::make_unexpected(
        fmt::format("Could not determine the launcher data folder. Set {}.", data_folder_variable));
}

}  // namespace korvane_launcher
