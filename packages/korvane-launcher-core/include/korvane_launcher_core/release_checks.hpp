// The checks every text from the manifest, the installed-version record or the configuration
// passes before it names a folder, a file or a URL. Each returns one user-facing sentence.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "korvane_launcher_core/config.hpp"
#include "korvane_launcher_core/manifest.hpp"

namespace korvane_launcher_core {

using Check = tl::expected<void, std::string>;

inline constexpr std::string_view unsafe_executable_message =
    "The executable path in the manifest is unsafe.";

// A single safe folder name: 1 to 128 of letters, digits, "+", "-", ".", "_", not starting with
// "." (which also rules out "." and ".."), and a name Windows reads as written (no trailing ".",
// no device name such as "CON" or "com1.2").
Check validate_release_version(std::string_view version);

// A relative path that cannot leave its folder ("/" and "\" both separate) and whose every
// component Windows reads as written (no control character, ":", wildcard, trailing dot or space,
// or device name); the text itself on success.
tl::expected<std::string, std::string> validate_executable_path(std::string_view path);

// A plain relative path below the release base: no scheme, query, escape or dot segment.
Check validate_artifact_path(std::string_view url);

// Resolves `reference` inside the folder that `release_base` names.
tl::expected<std::string, std::string> join_release_url(std::string_view release_base,
                                                        std::string_view reference);

tl::expected<std::string, std::string> resolve_artifact_url(std::string_view release_base,
                                                            std::string_view artifact_url);

Check check_manifest_schema(const ReleaseManifest& manifest);

Check validate_artifact(const Artifact& artifact);

Check check_app_bundle(const std::filesystem::path& folder, const std::optional<std::string>& app_bundle,
                       const std::optional<PublisherIdentity>& identity);

bool app_bundle_is_valid(const std::filesystem::path& version_dir, const Artifact& artifact,
                         const std::optional<PublisherIdentity>& identity);

std::string_view trim_trailing_slashes(std::string_view text);

// Only A to Z fold onto a to z; texts of different lengths never match.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

std::string to_ascii_lower(std::string_view text);

}  // namespace korvane_launcher_core
