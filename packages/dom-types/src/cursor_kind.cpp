/*
 * Converts cursor kinds to and from their keywords with one shared table, indexed in one direction
 * and searched in the other.
 */
#include "dom_types/cursor_kind.hpp"

#include <array>

namespace dom_types {

namespace {
// A kind's numeric value is its row, so moving a row changes both conversions: value 3 gives
// "pointer".
constexpr std::array<std::string_view, 34> kKeywords = {
    "default",     "context-menu", "help",          "pointer",    "progress",  "wait",      "cell",
    "crosshair",   "text",         "vertical-text", "alias",      "copy",      "move",      "no-drop",
    "not-allowed", "grab",         "grabbing",      "e-resize",   "n-resize",  "ne-resize", "nw-resize",
    "s-resize",    "se-resize",    "sw-resize",     "w-resize",   "ew-resize", "ns-resize", "nesw-resize",
    "nwse-resize", "col-resize",   "row-resize",    "all-scroll", "zoom-in",   "zoom-out",
};
}  // namespace

std::optional<std::string_view> cursor_kind_keyword(CursorKind kind) {
    auto i = static_cast<std::size_t>(kind);
    // A kind cast from a number of 34 or more has no row and gets no keyword.
    if (i >= kKeywords.size()) {
        return std::nullopt;
    }
    return kKeywords[i];
}

std::optional<CursorKind> cursor_kind_from_keyword(std::string_view keyword) {
    for (std::size_t i = 0; i < kKeywords.size(); ++i) {
        if (kKeywords[i] == keyword) {
            return static_cast<CursorKind>(i);
        }
    }
    return std::nullopt;
}

}  // namespace dom_types
