// Registration of the current user's handler of a link scheme, the desktop's own way: on this
// platform a desktop entry under the user's applications folder, then made the scheme's default
// with `xdg-mime`.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace platform {

// The desktop entry's file name for `scheme` (lower-cased: schemes are case-insensitive).
std::string link_handler_entry_name(std::string_view scheme);

// Writes the entry that opens `scheme` links with `executable` (absolute, UTF-8), replacing any
// earlier one in one step, then runs `xdg-mime default` with the launcher's own standard streams.
// `display_name` names the handler. The error is the user-facing sentence.
tl::expected<void, std::string> register_link_scheme(std::string_view scheme, std::string_view display_name,
                                                     const std::string& executable);

}  // namespace platform
