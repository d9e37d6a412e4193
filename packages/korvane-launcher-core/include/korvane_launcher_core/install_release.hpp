// Downloading, verifying, extracting and activating one release package, then recording it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

#include "korvane_launcher_core/config.hpp"
#include "korvane_launcher_core/manifest.hpp"
#include "korvane_launcher_core/shared_launcher.hpp"

namespace korvane_launcher_core {

inline constexpr std::uint64_t max_package_bytes = std::uint64_t{1} << 30;

// Leaves no package file and no staging folder of this process behind, on success or failure,
// and never a record that names a missing or half-written version folder.
tl::expected<void, std::string> install_release(const LauncherConfig& config, const SharedLauncher& shared,
                                                const ReleaseManifest& manifest, const Artifact& artifact,
                                                const std::filesystem::path& version_dir,
                                                const std::filesystem::path& executable_path);

// The decimal value of a Content-Length text: digits with one optional leading "+"; nothing for
// anything else or an overflow.
std::optional<std::uint64_t> parse_content_length(std::string_view text);

}  // namespace korvane_launcher_core
