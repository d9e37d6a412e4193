// The launcher configuration the interface tests build their launcher from: the real release
// settings, and an install folder that does not exist, so no test can touch an installation.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "korvane_launcher_core/config.hpp"
#include "korvane_launcher_core/release_settings.hpp"
#include "support/path_text.hpp"

namespace korvane_launcher_ui::testing {

inline korvane_launcher_core::LauncherConfig test_launcher_config(
    std::string install_dir,
    std::string_view release_url = korvane_launcher_core::release_settings::production_release_base) {
    korvane_launcher_core::LauncherConfig config;
    config.release_url = std::string(release_url);
    config.install_dir = support::utf8_path(install_dir);
    config.target = std::string(korvane_launcher_core::release_settings::artifact_target);
    config.display_name = "Korvane World";
    config.app_name = "halvaro";
    return config;
}

}  // namespace korvane_launcher_ui::testing
