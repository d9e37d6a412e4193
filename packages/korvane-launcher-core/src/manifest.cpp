/*
 * Parses JSON text into a ReleaseManifest. Each record is described by a table of fields whose
 * callbacks read one value and store it in a local object, and json::read_record decides which
 * callback runs when. The artifacts field nests the same scheme through read_artifact_map and
 * read_artifact. One Reader is shared by all of them and moves forward through the text, so a
 * callback must consume exactly its own value. The first error is passed up and no partial
 * manifest is returned.
 */
#include "korvane_launcher_core/manifest.hpp"

#include <array>
#include <limits>

#include "json_reader.hpp"
#include "record_reader.hpp"

namespace korvane_launcher_core {

namespace {

using json::Reader;
using json::RecordField;
using json::Result;

Result<void> read_into(Reader& reader, std::string& out) {
    return json::read_string_field(reader).map([&](std::string text) { out = std::move(text); });
}

// Null reads as none; anything else must be the field's kind.
template <class Read>
Result<void> read_nullable(Reader& reader, Read read) {
    // Peeking leaves the value in place, so read still finds it whole when it is not null.
    auto kind = reader.peek();
    if (!kind) {
        return tl::unexpected(kind.error());
    }
    if (*kind == json::Kind::Null) {
        return reader.read_literal();
    }
    return read();
}

Result<Artifact> read_artifact(Reader& reader) {
    Artifact artifact;
    // The order of this table is also the order of the array form, so moving a row changes which
    // arrays are accepted. The callbacks hold references to the local artifact and must not
    // outlive this call.
    const std::array<RecordField, 6> fields{{
        {"url", true, [&](Reader& r) { return read_into(r, artifact.url); }},
        {"archive_sha256", true, [&](Reader& r) { return read_into(r, artifact.archive_sha256); }},
        {"executable", true, [&](Reader& r) { return read_into(r, artifact.executable); }},
        {"executable_sha256", true, [&](Reader& r) { return read_into(r, artifact.executable_sha256); }},
        {"size", false,
         [&](Reader& r) {
             return read_nullable(r, [&] {
                 return json::read_unsigned(r, std::numeric_limits<std::uint64_t>::max(), "u64")
                     .map([&](std::uint64_t size) { artifact.size = size; });
             });
         }},
        {"app_bundle", false,
         [&](Reader& r) {
             return read_nullable(r, [&] {
                 return json::read_string_field(r).map(
                     [&](std::string text) { artifact.app_bundle = std::move(text); });
             });
         }},
    }};
    // With 5 as the minimum, the array form may leave out only app_bundle. The size must then be
    // present, if only as null, although the object form may omit it.
    return json::read_record(reader, "struct Artifact", fields, 5).map([&] { return std::move(artifact); });
}

Result<std::map<std::string, Artifact>> read_artifact_map(Reader& reader) {
    auto kind = reader.peek();
    if (!kind) {
        return tl::unexpected(kind.error());
    }
    if (*kind != json::Kind::Object) {
        return tl::unexpected(json::invalid_type(reader, "a map"));
    }
    if (auto begun = reader.begin_object(); !begun) {
        return tl::unexpected(begun.error());
    }
    std::map<std::string, Artifact> artifacts;
    for (;;) {
        auto key = reader.next_key();
        if (!key) {
            return tl::unexpected(key.error());
        }
        // A key result that holds no key marks the end of the object, so an empty object gives an
        // empty map.
        if (!*key) {
            return artifacts;
        }
        auto artifact = read_artifact(reader);
        if (!artifact) {
            return tl::unexpected(artifact.error());
        }
        // A repeated target replaces the earlier entry.
        artifacts.insert_or_assign(std::move(**key), std::move(*artifact));
    }
}

}  // namespace

tl::expected<ReleaseManifest, std::string> read_release_manifest(std::string_view body) {
    Reader reader(body);
    ReleaseManifest manifest;
    const std::array<RecordField, 3> fields{{
        {"schema_version", true,
         [&](Reader& r) {
             // The limit passed here is what makes the narrowing cast below lossless.
             return json::read_unsigned(r, std::numeric_limits<std::uint32_t>::max(), "u32")
                 .map([&](std::uint64_t value) {
                     manifest.schema_version = static_cast<std::uint32_t>(value);
                 });
         }},
        {"version", true, [&](Reader& r) { return read_into(r, manifest.version); }},
        {"artifacts", true,
         [&](Reader& r) {
             return read_artifact_map(r).map(
                 [&](auto artifacts) { manifest.artifacts = std::move(artifacts); });
         }},
    }};
    if (auto read = json::read_record(reader, "struct ReleaseManifest", fields, 3); !read) {
        return tl::unexpected(read.error());
    }
    // Runs after the record is complete. An error here rejects the manifest even though all its
    // fields were read.
    if (auto finished = reader.finish(); !finished) {
        return tl::unexpected(finished.error());
    }
    return manifest;
}

}  // namespace korvane_launcher_core
