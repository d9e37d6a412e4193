// The release manifest: the one JSON document that describes the current release. Reading decides
// shape and kind only; the release checks decide what the values must satisfy.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace korvane_launcher_core {

struct Artifact {
    std::string url;
    std::string archive_sha256;
    std::string executable;
    std::string executable_sha256;
    std::optional<std::uint64_t> size;
    std::optional<std::string> app_bundle;

    friend bool operator==(const Artifact&, const Artifact&) = default;
};

struct ReleaseManifest {
    std::uint32_t schema_version = 0;
    std::string version;
    std::map<std::string, Artifact> artifacts;  // by target, ordered by the target's bytes

    friend bool operator==(const ReleaseManifest&, const ReleaseManifest&) = default;
};

// One manifest from a whole body; only white space may follow it. The error is the reader's text
// with its position ("missing field `version` at line 3 column 1").
tl::expected<ReleaseManifest, std::string> read_release_manifest(std::string_view body);

}  // namespace korvane_launcher_core
