/*
 * Decides whether the contents of a release manifest are acceptable, and joins its relative
 * references to the release URL. check_manifest_schema covers the manifest's schema and version,
 * validate_artifact covers one artifact; neither calls the other. resolve_artifact_url checks a
 * path and then joins it. Nearly all of this works on text alone; check_app_bundle, and
 * app_bundle_is_valid through it, also look at the disk. Failures come back as a message, the
 * first one found.
 */
#include "korvane_launcher_core/release_checks.hpp"

#include <fmt/format.h>
#include <platform/file_system.hpp>

#include "file_names.hpp"
#include "korvane_launcher_core/install_folder.hpp"
#include "url_resolve.hpp"

namespace korvane_launcher_core {

namespace {

// Plain ranges keep the answer independent of the locale, and a byte above 0x7F is never a letter,
// whether char is signed or not.
bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_alphanumeric(char c) {
    return is_ascii_letter(c) || is_ascii_digit(c);
}

// Both letter cases pass, so two accepted texts for the same digest can still differ byte for
// byte.
bool is_sha256_hex(std::string_view text) {
    if (text.size() != 64) {
        return false;
    }
    for (char c : text) {
        if (!is_ascii_digit(c) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F')) {
            return false;
        }
    }
    return true;
}

bool is_identity_text(std::string_view text, std::size_t max) {
    if (text.empty() || text.size() > max) {
        return false;
    }
    for (char c : text) {
        if (!is_alphanumeric(c) && c != '.' && c != '-') {
            return false;
        }
    }
    return true;
}

// The last component's text after its last ".", where that "." is not the component's first byte.
std::string_view extension_of_last_component(std::string_view path) {
    // Closing separators go first, so "Foo.app/" gives "app". A name such as ".app" gives nothing,
    // and so does "Foo.app/bin", whose last component has no dot.
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) {
        path.remove_suffix(1);
    }
    std::size_t slash = path.find_last_of("/\\");
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return last.substr(dot + 1);
}

}  // namespace

Check validate_release_version(std::string_view version) {
    // A leading "." would also let a version take the name of the installation's own staging
    // folders, which any later run may clear away; it rules out "." and ".." with them. The
    // version names a folder, so it follows the rule of every other name on the disk.
    bool ok = !version.empty() && version.size() <= 128 && version.front() != '.';
    for (char c : version) {
        ok = ok && (is_alphanumeric(c) || c == '+' || c == '-' || c == '.' || c == '_');
    }
    if (!ok || !is_portable_name_component(version)) {
        return tl::unexpected(std::string("The release version contains unsafe characters."));
    }
    return {};
}

// Stricter than is_enclosed_name about "..": "a/../b" is refused although it stays inside the
// folder. Doubled or closing separators and a "." further in, as in "bin/./tool", are accepted.
// The text is returned unchanged, not tidied.
tl::expected<std::string, std::string> validate_executable_path(std::string_view path) {
    auto unsafe = [] { return tl::unexpected(std::string(unsafe_executable_message)); };
    if (path.empty() || path.front() == '/' || path.front() == '\\') {
        return unsafe();
    }
    if (path == "." || path.starts_with("./") || path.starts_with(".\\")) {
        return unsafe();
    }
    // A drive, a NUL (at which the file system would cut the path, so the name checked here
    // would not be the one opened) and the names Windows reads otherwise fall to the component
    // rule.
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view component = path.substr(start, end - start);
        if (component == ".." ||
            (!component.empty() && component != "." && !is_portable_name_component(component))) {
            return unsafe();
        }
        start = end + 1;
    }
    return std::string(path);
}

// The allowed characters leave out ":", "%", "?", "#" and the backslash, so an accepted reference
// cannot carry a scheme, an encoded dot, a query or a fragment.
Check validate_artifact_path(std::string_view url) {
    auto unsafe = [] {
        return tl::unexpected(std::string("The artifact URL must be a safe path relative to the manifest."));
    };
    if (url.empty() || url.front() == '/') {
        return unsafe();
    }
    for (char c : url) {
        if (!is_alphanumeric(c) && c != '+' && c != '-' && c != '.' && c != '_' && c != '/') {
            return unsafe();
        }
    }
    std::size_t start = 0;
    while (start <= url.size()) {
        std::size_t end = url.find('/', start);
        if (end == std::string_view::npos) {
            end = url.size();
        }
        std::string_view segment = url.substr(start, end - start);
        // "a//b" and "a/" both contain an empty segment and are refused, unlike in
        // validate_executable_path.
        if (segment.empty() || segment == "." || segment == "..") {
            return unsafe();
        }
        start = end + 1;
    }
    return {};
}

tl::expected<std::string, std::string> join_release_url(std::string_view release_base,
                                                        std::string_view reference) {
    auto joined = resolve_in_folder(release_base, reference);
    if (joined) {
        return joined.value();
    }
    const std::string why(url::describe(joined.error().why));
    // An invalid reference leaves the switch and gets the message after it, so every path returns.
    switch (joined.error().kind) {
        case UrlFailure::Kind::InvalidBase:
            return tl::unexpected("Invalid release URL: " + why);
        case UrlFailure::Kind::NotHttp:
            return tl::unexpected(std::string("The release URL must use http or https."));
        case UrlFailure::Kind::InvalidReference:
            break;
    }
    return tl::unexpected("Invalid artifact URL in manifest: " + why);
}

// The path check belongs to this function. join_release_url does not make it and hands its
// reference straight to the resolver.
tl::expected<std::string, std::string> resolve_artifact_url(std::string_view release_base,
                                                            std::string_view artifact_url) {
    if (auto safe = validate_artifact_path(artifact_url); !safe) {
        return tl::unexpected(safe.error());
    }
    return join_release_url(release_base, artifact_url);
}

Check check_manifest_schema(const ReleaseManifest& manifest) {
    // The schema is tested first, so a manifest of another schema is reported as such and not as
    // having a bad version.
    if (manifest.schema_version != 1) {
        return tl::unexpected(
            fmt::format("Unsupported release manifest schema {}.", manifest.schema_version));
    }
    return validate_release_version(manifest.version);
}

Check validate_artifact(const Artifact& artifact) {
    if (auto url = validate_artifact_path(artifact.url); !url) {
        return url;
    }
    if (auto executable = validate_executable_path(artifact.executable); !executable) {
        return tl::unexpected(executable.error());
    }
    if (artifact.app_bundle) {
        // The bundle follows the executable's path rule and fails with the same message. The
        // extension test below is case-sensitive, so "Foo.APP" is refused.
        if (auto bundle = validate_executable_path(*artifact.app_bundle); !bundle) {
            return tl::unexpected(bundle.error());
        }
        if (extension_of_last_component(*artifact.app_bundle) != "app") {
            return tl::unexpected(std::string("The macOS app bundle path must end in .app."));
        }
    }
    if (!is_sha256_hex(artifact.archive_sha256)) {
        return tl::unexpected(fmt::format("The {} checksum in the manifest is invalid.", "archive"));
    }
    if (!is_sha256_hex(artifact.executable_sha256)) {
        return tl::unexpected(fmt::format("The {} checksum in the manifest is invalid.", "executable"));
    }
    // A missing size is accepted; only a declared size of 0 is refused.
    if (artifact.size && *artifact.size == 0) {
        return tl::unexpected(std::string("The release package cannot be empty."));
    }
    return {};
}

// Succeeds only when no bundle is declared and the identity is absent or well formed. The identity
// is checked first, so a malformed one fails even for a package without a bundle.
Check check_app_bundle(const std::filesystem::path& folder, const std::optional<std::string>& app_bundle,
                       const std::optional<PublisherIdentity>& identity) {
    if (identity &&
        (!is_identity_text(identity->bundle_id, 255) || !is_identity_text(identity->team_id, 32))) {
        return tl::unexpected(std::string("The expected macOS publisher identity is invalid."));
    }
    if (!app_bundle) {
        return {};
    }
    // Repeats the check made by validate_artifact, so this function does not depend on that one
    // having run.
    auto relative = validate_executable_path(*app_bundle);
    if (!relative) {
        return tl::unexpected(relative.error());
    }
    const auto bundle = join_relative(folder, *relative);
    if (!bundle) {
        return tl::unexpected(std::string(unsafe_executable_message));
    }
    // The lookup only selects the message, since a declared bundle ends in an error either way. A
    // lookup that fails is reported like a bundle that is not a folder.
    if (const auto kind = platform::path_kind(*bundle); kind && *kind == platform::PathKind::folder) {
        return tl::unexpected(std::string("A macOS app bundle cannot be installed on this platform."));
    }
    return tl::unexpected("The package does not contain its declared app bundle: " + *app_bundle);
}

bool app_bundle_is_valid(const std::filesystem::path& version_dir, const Artifact& artifact,
                         const std::optional<PublisherIdentity>& identity) {
    return check_app_bundle(version_dir, artifact.app_bundle, identity).has_value();
}

// Returns a view into the caller's text, which must outlive it. "a/b//" becomes "a/b", and "/"
// becomes empty.
std::string_view trim_trailing_slashes(std::string_view text) {
    while (!text.empty() && text.back() == '/') {
        text.remove_suffix(1);
    }
    return text;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Equal lengths also keep b[i] within range in the loop below.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only A to Z are folded ("A" - 'A' + 'a' gives "a"), so bytes of non-ASCII characters
        // must match exactly.
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

// Works on a copy and changes only A to Z, so UTF-8 sequences come through intact.
std::string to_ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace korvane_launcher_core
