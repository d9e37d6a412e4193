/*
 * Makes an executable the desktop's handler for a URL scheme. Registration finds the user's
 * applications folder, writes a desktop entry there through a temporary file, and then has
 * xdg-mime make that entry the default for the scheme's MIME type. The entry has to be on disk
 * first, because xdg-mime is given only its file name. Failures come back as text for the user,
 * and nothing is kept in memory between calls.
 */
#include "platform/link_scheme.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <optional>
#include <span>
#include <system_error>

#include "platform/file.hpp"
#include "platform/process.hpp"

namespace platform {

namespace {

constexpr std::string_view update_failed = "Could not update the desktop URL handler: ";
constexpr std::string_view refused =
    "The desktop could not register the launcher as the Korvane link handler.";

// A string value of a desktop entry: backslash, and the characters a line could not hold, escaped.
std::string escape_string_value(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// One Exec argument, always quoted so no character of the path can split or redirect it;
// inside quotes '"', '`', '$' and '\' take a backslash, and '%' is doubled so it is never a field code.
std::string quote_exec_argument(std::string_view argument) {
    std::string out = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '%') {
            out += "%%";
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// Only A to Z change, whatever the locale: 'S' is 83 and becomes 115, 's'. Bytes of UTF-8
// sequences pass through as they are.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return out;
}

std::optional<std::filesystem::path> absolute_env_folder(const char* name) {
    const auto value = environment_variable(name);
    // Empty or relative values are to be ignored, as the base-directory rules say.
    if (!value || value->empty() || !std::filesystem::path(*value).is_absolute()) {
        return std::nullopt;
    }
    return std::filesystem::path(*value);
}

// With XDG_DATA_HOME unset and HOME=/home/u this gives /home/u/.local/share/applications. The
// folder may not exist yet; the caller creates it.
tl::expected<std::filesystem::path, std::string> applications_folder() {
    if (auto data_home = absolute_env_folder("XDG_DATA_HOME")) {
        return *data_home / "applications";
    }
    if (auto home = absolute_env_folder("HOME")) {
        return *home / ".local" / "share" / "applications";
    }
    return tl::make_unexpected(std::string("neither XDG_DATA_HOME nor HOME names a folder"));
}

// The text goes to a neighbour named path + ".tmp", which then takes the place of the target.
// Being in the same folder keeps the rename within one file system, so a reader finds either the
// old entry or the complete new one.
tl::expected<void, std::string> write_replacing(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    auto file = File::create_or_truncate(temporary);
    if (!file) {
        return tl::make_unexpected(file.error());
    }
    const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
    if (auto written = file->write_all(bytes); !written) {
        file->close();
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return written;
    }
    // Flushed before the rename, so that after a crash the final name does not lead to content
    // that never reached the disk.
    if (auto synced = file->sync(); !synced) {
        file->close();
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return synced;
    }
    file->close();
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return tl::make_unexpected(error.message());
    }
    // The rename itself lasts only once the folder is flushed. An error here is returned although
    // the new entry is already in place.
    return sync_folder(path.parent_path());
}

}  // namespace

// Schemes that differ only in case share one entry, so registering again replaces the earlier file
// instead of adding another.
std::string link_handler_entry_name(std::string_view scheme) {
    return "korvane-launcher-" + lower_ascii(scheme) + "-handler.desktop";
}

tl::expected<void, std::string> register_link_scheme(std::string_view scheme, std::string_view display_name,
                                                     const std::string& executable) {
    const std::string mime_type = "x-scheme-handler/" + lower_ascii(scheme);
    const std::string entry_name = link_handler_entry_name(scheme);
    const auto folder = applications_folder();
    if (!folder) {
        return tl::make_unexpected(fmt::format("{}{}", update_failed, folder.error()));
    }
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error) {
        return tl::make_unexpected(fmt::format("{}{}", update_failed, error.message()));
    }
    // The path is escaped twice, quoting first, because a reader undoes the string escapes before
    // it splits Exec: a$b becomes "a\$b" and then "a\\$b". The %u stays outside the quotes and
    // undoubled, so it remains a field code and receives the URL.
    const std::string entry = fmt::format(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name={}\n"
        "Comment={}\n"
        "Exec={} %u\n"
        "Terminal=false\n"
        "NoDisplay=true\n"
        "MimeType={};\n",
        escape_string_value(display_name), escape_string_value(fmt::format("URL:{} Protocol", display_name)),
        escape_string_value(quote_exec_argument(executable)), mime_type);
    if (auto written = write_replacing(*folder / entry_name, entry); !written) {
        return tl::make_unexpected(fmt::format("{}{}", update_failed, written.error()));
    }
    // The name has no "/", so the program is looked up in PATH. An error here means it did not
    // start or did not exit normally; its own refusal arrives as a nonzero status below, and the
    // written entry then stays in the folder.
    const auto status = run_and_wait("xdg-mime", {"default", entry_name, mime_type});
    if (!status) {
        // The system's text alone ("No such file or directory") would not say what is missing.
        return tl::make_unexpected(fmt::format("{}the program xdg-mime (xdg-utils) could not be run: {}",
                                               update_failed, status.error()));
    }
    if (*status != 0) {
        return tl::make_unexpected(std::string(refused));
    }
    return {};
}

}  // namespace platform
