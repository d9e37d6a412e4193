// The launcher configuration and the records derived from it: built once at start-up, copied whole
// into every worker command, and only read by the release actions.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane_launcher_core {

// The publisher of the game application; its presence also lets a record without a release base
// match the configuration.
struct PublisherIdentity {
    std::string bundle_id;
    std::string team_id;

    friend bool operator==(const PublisherIdentity&, const PublisherIdentity&) = default;
};

// How the release service is reached. The product uses the defaults; tests shorten the stall
// time-out and trust their own certificate authority.
struct HttpSettings {
    long connect_timeout_seconds = 30;
    long stall_timeout_seconds = 60;  // a transfer that receives nothing for this long is aborted
    // A transfer that receives fewer bytes than this in any one window of that many seconds is
    // aborted too, so a server cannot hold the worker with a drip that never quite stalls.
    long min_window_bytes = 1024;
    long min_window_seconds = 60;
    std::optional<std::filesystem::path> ca_file;  // trusted in place of the system's authorities

    friend bool operator==(const HttpSettings&, const HttpSettings&) = default;
};

struct LauncherConfig {
    std::string release_url;
    std::filesystem::path install_dir;
    std::string target;
    std::vector<std::string> launch_args;
    std::string display_name;
    std::string app_name;
    std::optional<std::string> open_link;
    std::optional<std::string> link_scheme;
    std::optional<PublisherIdentity> publisher_identity;
    HttpSettings http;

    // A deep copy: every field is a value, so the copy shares nothing with the original.
    LauncherConfig clone() const { return *this; }

    friend bool operator==(const LauncherConfig&, const LauncherConfig&) = default;
};

enum class ReleaseChannel { Production, Staging, Custom };

// "Production", "Staging" or "Custom".
std::string_view release_channel_name(ReleaseChannel channel);

// The channel of a release URL, trailing "/" ignored: Production or Staging when it equals that
// configured base byte for byte, Custom otherwise.
ReleaseChannel classify_release_url(std::string_view release_url);

enum class ReleaseEnvironment { Production, Staging, Development };

// "--environment" followed by "production", "staging" or "development".
std::vector<std::string> launch_args_for(ReleaseEnvironment environment);

// The configured publisher of the game application; present for every environment.
std::optional<PublisherIdentity> publisher_identity_for(ReleaseEnvironment environment);

}  // namespace korvane_launcher_core
