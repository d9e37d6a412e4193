#include "vantor_shell_zindle/cursor_mapping.hpp"

#include <array>
#include <cstdint>

namespace vantor_shell_zindle {

namespace {

using zindle::CursorIcon;

// Indexed by kind minus 2: "default" and "context-menu" (and every value outside) are the arrow.
constexpr std::array<CursorIcon, 34> kIcons = {
    CursorIcon::Help,        // help
    CursorIcon::Pointer,     // pointer
    CursorIcon::Wait,        // progress
    CursorIcon::Wait,        // wait
    CursorIcon::Crosshair,   // cell
    CursorIcon::Crosshair,   // crosshair
    CursorIcon::Text,        // text
    CursorIcon::Text,        // vertical-text
    CursorIcon::Default,     // alias
    CursorIcon::Default,     // copy
    CursorIcon::Move,        // move
    CursorIcon::NotAllowed,  // no-drop
    CursorIcon::NotAllowed,  // not-allowed
    CursorIcon::Default,     // grab
    CursorIcon::Default,     // grabbing
    CursorIcon::EWResize,    // e-resize
    CursorIcon::NSResize,    // n-resize
    CursorIcon::NESWResize,  // ne-resize
    CursorIcon::NWSEResize,  // nw-resize
    CursorIcon::NSResize,    // s-resize
    CursorIcon::NWSEResize,  // se-resize
    CursorIcon::NESWResize,  // sw-resize
    CursorIcon::EWResize,    // w-resize
    CursorIcon::EWResize,    // ew-resize
    CursorIcon::NSResize,    // ns-resize
    CursorIcon::NESWResize,  // nesw-resize
    CursorIcon::NWSEResize,  // nwse-resize
    CursorIcon::EWResize,    // col-resize
    CursorIcon::NSResize,    // row-resize
    CursorIcon::Move,        // all-scroll
    CursorIcon::Default,     // zoom-in
    CursorIcon::Default,     // zoom-out
    CursorIcon::Default,     // the host's default arrow
    CursorIcon::Move,        // the host's move cursor
};

}  // namespace

zindle::CursorIcon cursor_icon_for(dom_types::CursorKind kind) {
    const auto index = static_cast<std::uint8_t>(static_cast<std::uint8_t>(kind) - 2);
    return index < kIcons.size() ? kIcons[index] : CursorIcon::Default;
}

}  // namespace vantor_shell_zindle
