/*
 * Registers the running launcher as the handler of the configured deep-link scheme. It checks the
 * scheme, finds the executable's absolute path, converts it to UTF-8 and passes it to the platform
 * layer; the first failing step returns its message. Without a scheme it succeeds and does
 * nothing.
 */
#include "korvane_launcher_core/url_handler.hpp"

#include <platform/link_scheme.hpp>
#include <platform/process.hpp>
#include <support/path_text.hpp>

#include <filesystem>
#include <optional>
#include <system_error>

namespace korvane_launcher_core {

namespace {

// Plain ranges do not depend on the locale and accept negative `char` values, unlike
// `std::isalpha`.
bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool is_valid_link_scheme(std::string_view scheme) {
    // The empty test comes first because `front()` needs a character. "my-app2" passes, while
    // "2app" and "my_app" do not.
    if (scheme.empty() || scheme.size() > 64 || !is_ascii_alpha(scheme.front())) {
        return false;
    }
    for (const char c : scheme) {
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

tl::expected<void, std::string> register_url_handler(const LauncherConfig& config) {
    if (!config.link_scheme) {
        return {};
    }
    const std::string& scheme = *config.link_scheme;
    if (!is_valid_link_scheme(scheme)) {
        return tl::make_unexpected(std::string("The deep-link scheme is invalid."));
    }
    auto executable = platform::own_executable_path();
    if (!executable) {
        return tl::make_unexpected("Could not locate the launcher executable: " + executable.error());
    }
    std::filesystem::path path = std::move(*executable);
    // A relative path would stop working from another working directory, so it is anchored to the
    // current one.
    if (!path.is_absolute()) {
        std::error_code error;
        const std::filesystem::path current = std::filesystem::current_path(error);
        if (error) {
            return tl::make_unexpected("Could not resolve the launcher executable: " + error.message());
        }
        path = current / path;
    }
    const std::optional<std::string> text = support::path_utf8(path);
    if (!text) {
        return tl::make_unexpected(std::string("The installed path is not valid Unicode."));
    }
    return platform::register_link_scheme(scheme, config.display_name, *text);
}

}  // namespace korvane_launcher_core
