// The fixed names of this product's launcher.
#pragma once

#include <string_view>

namespace korvane_launcher {

inline constexpr std::string_view launcher_display_name = "Korvane World";
inline constexpr std::string_view launcher_app_name = "halvaro";
inline constexpr std::string_view launcher_link_scheme = "korvane";

}  // namespace korvane_launcher
