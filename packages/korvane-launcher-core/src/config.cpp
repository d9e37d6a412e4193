/*
 * Maps release URLs and environments to the launcher's fixed settings, using the bases and
 * publisher ids in release_settings; the functions are stateless and can be called in any order.
 */
#include "korvane_launcher_core/config.hpp"

#include "korvane_launcher_core/release_settings.hpp"

namespace korvane_launcher_core {

// Custom shares the final return, so a value outside the enumerators also reads "Custom".
std::string_view release_channel_name(ReleaseChannel channel) {
    switch (channel) {
        case ReleaseChannel::Production:
            return "Production";
        case ReleaseChannel::Staging:
            return "Staging";
        case ReleaseChannel::Custom:
            break;
    }
    return "Custom";
}

ReleaseChannel classify_release_url(std::string_view release_url) {
    // Drops every trailing slash, so "base//" compares as "base"; only the argument is trimmed, so
    // a configured base ending in "/" would never match.
    while (!release_url.empty() && release_url.back() == '/') {
        release_url.remove_suffix(1);
    }
    if (release_url == release_settings::production_release_base) {
        return ReleaseChannel::Production;
    }
    if (release_url == release_settings::staging_release_base) {
        return ReleaseChannel::Staging;
    }
    return ReleaseChannel::Custom;
}

std::vector<std::string> launch_args_for(ReleaseEnvironment environment) {
    // Stays in force for any value other than Staging or Development.
    std::string word = "production";
    if (environment == ReleaseEnvironment::Staging) {
        word = "staging";
    } else if (environment == ReleaseEnvironment::Development) {
        word = "development";
    }
    return {"--environment", word};
}

std::optional<PublisherIdentity> publisher_identity_for(ReleaseEnvironment) {
    return PublisherIdentity{std::string(release_settings::publisher_bundle_id),
                             std::string(release_settings::publisher_team_id)};
}

}  // namespace korvane_launcher_core
