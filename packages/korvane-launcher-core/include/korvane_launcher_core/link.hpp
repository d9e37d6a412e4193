// Links to the game: which ones a release channel accepts, and the form handed to the game.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "korvane_launcher_core/config.hpp"

namespace korvane_launcher_core {

// The link to open for `link` under `channel`, or nothing when the text is not a link this
// launcher accepts there. A link naming a stream becomes "korvane://open/?stream=ID"; any other
// accepted link comes back as it came, except that "korvane-staging" links take the scheme
// "korvane". With `links_enabled` false nothing is accepted. No side effects.
std::optional<std::string> normalize_link(std::string_view link, bool links_enabled, ReleaseChannel channel);

}  // namespace korvane_launcher_core
