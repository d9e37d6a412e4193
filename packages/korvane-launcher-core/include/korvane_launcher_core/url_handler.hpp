// Makes the running launcher the current user's handler of its link scheme, so that opening such a
// link starts the launcher with the link as its argument.
#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "korvane_launcher_core/config.hpp"

namespace korvane_launcher_core {

// 1 to 64 characters: an ASCII letter, then ASCII letters, digits, "+", "-" or ".".
bool is_valid_link_scheme(std::string_view scheme);

// Registers `config.link_scheme` (nothing to do without one) for this executable, labelled with
// `config.display_name`. The error is the user-facing sentence; nothing is removed or retried.
tl::expected<void, std::string> register_url_handler(const LauncherConfig& config);

}  // namespace korvane_launcher_core
