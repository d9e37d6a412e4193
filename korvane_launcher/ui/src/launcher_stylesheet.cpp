/*
 * Embeds the stylesheet's bytes in the binary and returns a view of that static array, uncopied.
 */
#include <string_view>

#include "korvane_launcher_ui/app.hpp"

namespace korvane_launcher_ui {

namespace {
constexpr unsigned char kSheet[] = {
#include "launcher_stylesheet.inc"
};
}  // namespace

std::string_view launcher_stylesheet() {
    return {reinterpret_cast<const char*>(kSheet), sizeof kSheet};
}

}  // namespace korvane_launcher_ui
