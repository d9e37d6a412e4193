/*
 * Manages what the launcher keeps in its install folder: the lock, the paths of a version,
 * leftovers of interrupted installs and the record of the installed release. Paths are built from
 * checked names and then compared with the folder they must stay in. The record is JSON, written
 * to a temporary file, flushed and renamed into place. Loading treats a record that cannot be read
 * or parsed as no installed release, whereas saving reports each failure.
 */
#include "korvane_launcher_core/install_folder.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <platform/file.hpp>
#include <platform/file_system.hpp>
#include <support/path_text.hpp>
#include <support/utf8.hpp>

#include "json_reader.hpp"
#include "korvane_launcher_core/release_checks.hpp"
#include "record_reader.hpp"

namespace fs = std::filesystem;

namespace korvane_launcher_core {

// Tells whether the record belongs to this configuration's target and release source. Trailing
// slashes are ignored, so a URL ending in "/game/" matches one ending in "/game".
bool InstalledRelease::matches_config(const LauncherConfig& config) const {
    if (target != config.target) {
        return false;
    }
    // A record without a source URL cannot be compared by source; it is accepted only if the
    // configuration names a publisher identity.
    if (release_url.empty()) {
        return config.publisher_identity.has_value();
    }
    return trim_trailing_slashes(release_url) == trim_trailing_slashes(config.release_url);
}

// The folder is created first because the lock file lies in it. Ownership of the lock passes to
// the returned InstallLock, so the caller must keep that object while it works in the folder.
tl::expected<InstallLock, std::string> acquire_install_lock(const fs::path& install_dir) {
    if (auto made = platform::create_folders(install_dir); !made) {
        return tl::unexpected("Could not create the install folder: " + made.error());
    }
    auto lock = platform::lock_file_exclusive(install_dir / install_layout::lock_file);
    if (!lock) {
        // Failing to open the file is a disk or permission problem and keeps its own text; other
        // lock errors are reported with the message that the lock is held.
        if (lock.error().kind == platform::LockError::Kind::Open) {
            return tl::unexpected("Could not open the launcher lock: " + lock.error().text);
        }
        return tl::unexpected(std::string(lock_held_message));
    }
    return InstallLock(std::move(*lock));
}

// Resolves the relative path by text alone, without touching the disk. "bin/../data//./game.exe"
// becomes "data" and "game.exe" below the folder. Returns nullopt when the joined path is not the
// folder followed by exactly those components.
std::optional<fs::path> join_relative(const fs::path& folder, std::string_view relative) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    // The bound includes size() so that an empty text and the empty piece after a trailing
    // separator each get one pass; the step to end + 1 then ends the loop.
    while (start <= relative.size()) {
        // Both slashes separate on every platform, so a package path splits the same way
        // everywhere and no component can hide a backslash.
        std::size_t end = relative.find_first_of("/\\", start);
        if (end == std::string_view::npos) {
            end = relative.size();
        }
        std::string_view component = relative.substr(start, end - start);
        if (component == "..") {
            // A ".." with nothing left to remove is dropped, so the path cannot climb above the
            // folder: "../../game.exe" becomes "game.exe".
            if (!components.empty()) {
                components.pop_back();
            }
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    fs::path joined = folder;
    for (std::string_view component : components) {
        joined /= support::utf8_path(component);
    }
    // A component the callers' checks let through that the system reads as a root or a drive
    // ("D:" on Windows replaces the whole path) would put the result elsewhere: the result must
    // be the folder followed by exactly these components.
    const fs::path inside = joined.lexically_relative(folder);
    // Texts such as "", "." and "bin/.." leave no components and mean the folder itself, for which
    // lexically_relative gives ".".
    if (components.empty()) {
        return inside == "." ? std::optional(joined) : std::nullopt;
    }
    // A result in another root makes lexically_relative return an empty path, which has no
    // elements and fails the count.
    if (inside.has_root_path() ||
        std::distance(inside.begin(), inside.end()) != static_cast<std::ptrdiff_t>(components.size())) {
        return std::nullopt;
    }
    // An equal count is not enough: each element must also be the component that was asked for.
    // The count check above keeps the iterator within the path.
    auto element = inside.begin();
    for (std::string_view component : components) {
        if (*element++ != support::utf8_path(component)) {
            return std::nullopt;
        }
    }
    return joined;
}

// Works out where a version and its executable belong without looking at the disk. The version is
// validated before it becomes a folder name, and the executable is joined from the validator's
// result instead of the raw text.
tl::expected<VersionPaths, std::string> version_paths(const fs::path& install_dir, std::string_view version,
                                                      std::string_view executable) {
    fs::path versions = install_dir / install_layout::versions_folder;
    if (auto valid = validate_release_version(version); !valid) {
        return tl::unexpected(valid.error());
    }
    fs::path version_dir = versions / support::utf8_path(version);
    auto relative = validate_executable_path(executable);
    if (!relative) {
        return tl::unexpected(relative.error());
    }
    auto executable_path = join_relative(version_dir, *relative);
    if (!executable_path) {
        return tl::unexpected(std::string(unsafe_executable_message));
    }
    return VersionPaths{version_dir, std::move(*executable_path)};
}

// A path whose kind cannot be determined counts as not being a regular file, so callers treat a
// failed lookup like an absent file.
bool is_existing_regular_file(const fs::path& path) {
    const auto kind = platform::path_kind(path);
    return kind && *kind == platform::PathKind::file;
}

namespace {

tl::expected<void, std::string> removal_failed(const fs::path& path, const std::string& error) {
    return tl::unexpected(
        fmt::format("Could not remove {}: {}", support::path_utf8_for_display(path), error));
}

}  // namespace

tl::expected<void, std::string> remove_file_if_present(const fs::path& path) {
    if (auto removed = platform::remove_file(path); !removed) {
        return removal_failed(path, removed.error());
    }
    return {};
}

tl::expected<void, std::string> remove_folder_if_present(const fs::path& path) {
    if (auto removed = platform::remove_tree(path); !removed) {
        return removal_failed(path, removed.error());
    }
    return {};
}

namespace {

// `name` is `prefix`, one or more decimal digits, then `suffix`.
bool is_numbered(std::string_view name, std::string_view prefix, std::string_view suffix) {
    // The size test demands at least one digit and stops prefix and suffix from sharing
    // characters. With "pkg-" and ".zip", "pkg-17.zip" passes and "pkg-.zip" does not. It also
    // keeps the length computed below from wrapping around.
    if (!name.starts_with(prefix) || !name.ends_with(suffix) ||
        name.size() <= prefix.size() + suffix.size()) {
        return false;
    }
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Removes every entry of `folder` whose name `is_leftover` accepts; a folder that is missing holds
// none. A name that is not valid Unicode is none of ours and stays. Every leftover is tried; the
// first failure is the result.
template <class Predicate>
tl::expected<void, std::string> remove_entries(const fs::path& folder, Predicate is_leftover) {
    // Only a folder known to be missing ends the work here; if the lookup itself fails, listing is
    // still tried and reports the error.
    const auto kind = platform::path_kind(folder);
    if (kind && *kind == platform::PathKind::missing) {
        return {};
    }
    auto entries = platform::list_folder(folder);
    if (!entries) {
        return tl::unexpected(
            fmt::format("Could not read {}: {}", support::path_utf8_for_display(folder), entries.error()));
    }
    tl::expected<void, std::string> result;
    for (const platform::FolderEntry& entry : *entries) {
        const std::optional<std::string> name = support::path_utf8(entry.path.filename());
        if (name && is_leftover(*name)) {
            // The folder removal serves for single files as well, since leftovers in the downloads
            // folder are package files. The test of result keeps the first error while the loop
            // goes on.
            if (auto removed = remove_folder_if_present(entry.path); !removed && result) {
                result = removed;
            }
        }
    }
    return result;
}

}  // namespace

// Clears packages and staging folders that an interrupted install left behind. The names are
// matched by their digits alone, with no check whether that process still runs, so this must not
// run beside an install in the same folder.
tl::expected<void, std::string> remove_leftovers_of_earlier_runs(const fs::path& install_dir) {
    using namespace install_layout;
    auto downloads = remove_entries(install_dir / downloads_folder, [](std::string_view name) {
        return is_numbered(name, package_prefix, package_suffix);
    });
    const std::optional<InstalledRelease> record = load_installed_release(install_dir);
    auto versions = remove_entries(install_dir / versions_folder, [&record](std::string_view name) {
        // The installed version's folder stays even if its name has the form of a staging folder.
        // Without a readable record there is no such exception.
        if (record && record->version == name) {
            return false;
        }
        // The second form is the replaced version that was set aside during an exchange in two
        // steps.
        return is_numbered(name, staging_prefix, "") || is_numbered(name, staging_prefix, aside_suffix);
    });
    // Both folders have been cleaned by now, whatever happened in the first; if both failed, the
    // downloads error is the one returned.
    return downloads ? versions : downloads;
}

// Writes the keys that read_installed_release reads back, so the two must change together. An
// absent app bundle is written as null, not as an empty string.
std::string format_installed_release(const InstalledRelease& record) {
    return fmt::format(
        "{{\n"
        "  \"version\": {},\n"
        "  \"target\": {},\n"
        "  \"release_url\": {},\n"
        "  \"archive_sha256\": {},\n"
        "  \"executable\": {},\n"
        "  \"executable_sha256\": {},\n"
        "  \"app_bundle\": {}\n"
        "}}",
        json::quote(record.version), json::quote(record.target), json::quote(record.release_url),
        json::quote(record.archive_sha256), json::quote(record.executable),
        json::quote(record.executable_sha256),
        record.app_bundle ? json::quote(*record.app_bundle) : std::string("null"));
}

tl::expected<InstalledRelease, std::string> read_installed_release(std::string_view bytes) {
    using json::Reader;
    using json::RecordField;
    Reader reader(bytes);
    InstalledRelease record;
    // Makes a field reader that stores into the given string by reference, so record must outlive
    // the fields table.
    auto text = [](std::string& out) {
        return [&out](Reader& r) {
            return json::read_string_field(r).map([&out](std::string value) { out = std::move(value); });
        };
    };
    const std::array<RecordField, 7> fields{{
        {"version", true, text(record.version)},
        {"target", true, text(record.target)},
        {"release_url", false, text(record.release_url)},
        {"archive_sha256", true, text(record.archive_sha256)},
        {"executable", true, text(record.executable)},
        {"executable_sha256", true, text(record.executable_sha256)},
        {"app_bundle", false,
         [&](Reader& r) -> json::Result<void> {
             auto kind = r.peek();
             if (!kind) {
                 return tl::unexpected(kind.error());
             }
             // The null has to be consumed for the reader to move on; app_bundle then stays
             // without a value, which mirrors how the record is written.
             if (*kind == json::Kind::Null) {
                 return r.read_literal();
             }
             return json::read_string_field(r).map(
                 [&](std::string value) { record.app_bundle = std::move(value); });
         }},
    }};
    if (auto read = json::read_record(reader, "struct InstalledRelease", fields, 6); !read) {
        return tl::unexpected(read.error());
    }
    if (auto finished = reader.finish(); !finished) {
        return tl::unexpected(finished.error());
    }
    return record;
}

// A missing, unreadable or malformed record all give nullopt, so callers cannot tell these apart
// and a damaged record does not stop a new install.
std::optional<InstalledRelease> load_installed_release(const fs::path& install_dir) {
    auto bytes = platform::read_file(install_dir / install_layout::record_file);
    if (!bytes) {
        return std::nullopt;
    }
    auto record = read_installed_release(*bytes);
    if (!record) {
        return std::nullopt;
    }
    return std::move(*record);
}

namespace {

// The record is UTF-8 JSON: a text that is not UTF-8 has no faithful form in it.
tl::expected<void, std::string> check_serializable(const InstalledRelease& record) {
    // Pointers avoid copying the texts; a null pointer stands for an absent app bundle and is
    // skipped below.
    const std::pair<std::string_view, const std::string*> texts[] = {
        {"version", &record.version},
        {"target", &record.target},
        {"release_url", &record.release_url},
        {"archive_sha256", &record.archive_sha256},
        {"executable", &record.executable},
        {"executable_sha256", &record.executable_sha256},
        {"app_bundle", record.app_bundle ? &*record.app_bundle : nullptr},
    };
    for (const auto& [key, text] : texts) {
        if (text != nullptr && !support::is_valid_utf8(*text)) {
            return tl::unexpected(fmt::format("the field `{}` is not valid UTF-8", key));
        }
    }
    return {};
}

}  // namespace

// Replaces the record so that a crash leaves either the old one or the complete new one. The text
// is checked before any file is touched.
tl::expected<void, std::string> save_installed_release(const fs::path& install_dir,
                                                       const InstalledRelease& record) {
    if (auto serializable = check_serializable(record); !serializable) {
        return tl::unexpected("Could not serialize installed version: " + serializable.error());
    }
    const std::string bytes = format_installed_release(record);
    // The temporary file lies in the same folder as the record, because a rename is atomic only
    // within one file system.
    const fs::path temp_path = install_dir / install_layout::record_temp_file;
    {
        // The enclosing block closes the file before the rename, since Windows can refuse to
        // rename a file that is still open.
        auto file = platform::File::create_or_truncate(temp_path);
        if (!file) {
            return tl::unexpected("Could not save installed version: " + file.error());
        }
        auto written = file->write_all(std::as_bytes(std::span(bytes.data(), bytes.size())));
        if (written) {
            // The content must reach the disk before the rename does; otherwise a power cut could
            // leave the record's name on an empty or partial file.
            written = file->sync();
        }
        if (!written) {
            return tl::unexpected("Could not save installed version: " + written.error());
        }
    }
    // rename replaces the old record atomically, so there is never a moment without one; its
    // failure is the failure to replace the old record.
    if (auto renamed = platform::rename_path(temp_path, install_dir / install_layout::record_file);
        !renamed) {
        return tl::unexpected("Could not replace installed version metadata: " + renamed.error());
    }
    // Makes the rename itself durable. If this fails, the error is returned although the new
    // record is already in place.
    if (auto synced = platform::sync_folder(install_dir); !synced) {
        return tl::unexpected("Could not activate installed version metadata: " + synced.error());
    }
    return {};
}

// Gives the version to show only when the record fits this configuration; a release for another
// target or source counts as none.
std::optional<std::string> installed_version_label(const LauncherConfig& config) {
    auto record = load_installed_release(config.install_dir);
    if (record && record->matches_config(config)) {
        return std::move(record->version);
    }
    return std::nullopt;
}

}  // namespace korvane_launcher_core
