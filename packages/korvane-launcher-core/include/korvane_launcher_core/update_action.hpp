// The Update action: bring the install folder to the release the service offers for this target.
#pragma once

#include <string>

#include <tl/expected.hpp>

#include "korvane_launcher_core/config.hpp"
#include "korvane_launcher_core/install_folder.hpp"
#include "korvane_launcher_core/manifest.hpp"
#include "korvane_launcher_core/shared_launcher.hpp"

namespace korvane_launcher_core {

inline constexpr std::size_t max_manifest_bytes = 262'144;

tl::expected<void, std::string> check_for_update(const LauncherConfig& config, const SharedLauncher& shared);

// Whether the record describes exactly this manifest's artifact (checksums ignoring case).
bool is_installed_current(const LauncherConfig& config, const ReleaseManifest& manifest,
                          const Artifact& artifact, const InstalledRelease& record);

}  // namespace korvane_launcher_core
