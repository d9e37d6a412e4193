/*
 * Chooses the launcher's data folder from the environment lookup it is given. The launcher's own
 * variable wins, then a fixed subfolder of the user's data home; with neither, the caller gets an
 * error text.
 */
#include "korvane_launcher/data_folder.hpp"

#include <fmt/format.h>
#include <platform/user_folders.hpp>
#include <support/path_text.hpp>

namespace korvane_launcher {

namespace {

constexpr std::string_view folder_name = "HalvaroLauncher";

}  // namespace

tl::expected<std::filesystem::path, std::string> resolve_data_folder(const EnvironmentLookup& environment) {
    // Used as it stands, with no subfolder added: a value of /x gives /x, not /x/HalvaroLauncher.
    if (auto chosen = environment(std::string(data_folder_variable))) {
        return support::utf8_path(*chosen);
    }
    if (auto data_home = platform::user_data_home(environment)) {
        return *data_home / folder_name;
    }
    return tl::make_unexpected(
        fmt::format("Could not determine the launcher data folder. Set {}.", data_folder_variable));
}

}  // namespace korvane_launcher
