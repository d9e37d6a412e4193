// Registration of the current user's handler of a link scheme, the desktop's own way: on Windows
// four values under the user's registry classes, written by `reg.exe`; elsewhere a desktop entry
// under the user's applications folder, then made the scheme's default with `xdg-mime`.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace platform {

#ifndef _WIN32
// The desktop entry's file name for `scheme` (lower-cased: schemes are case-insensitive).
std::string link_handler_entry_name(std::string_view scheme);
#endif

// Makes `executable` (absolute, UTF-8) the handler of `scheme` links, replacing any earlier one;
// `display_name` names the handler. The registry tool or `xdg-mime` runs with the launcher's own
// standard streams. The error is the user-facing sentence.
tl::expected<void, std::string> register_link_scheme(std::string_view scheme, std::string_view display_name,
                                                     const std::string& executable);

}  // namespace platform
