// The mouse cursors a document can ask its host for.
#pragma once

#include <cstdint>

namespace dom_types {

// 0 to 33 are the CSS cursor keywords in this order; 34 and 35 exist for hosts only.
enum class CursorKind : std::uint8_t {
    Default,
    ContextMenu,
    Help,
    Pointer,
    Progress,
    Wait,
    Cell,
    Crosshair,
    Text,
    VerticalText,
    Alias,
    Copy,
    Move,
    NoDrop,
    NotAllowed,
    Grab,
    Grabbing,
    EResize,
    NResize,
    NeResize,
    NwResize,
    SResize,
    SeResize,
    SwResize,
    WResize,
    EwResize,
    NsResize,
    NeswResize,
    NwseResize,
    ColResize,
    RowResize,
    AllScroll,
    ZoomIn,
    ZoomOut,
    HostDefault,  // 34: shown as the host's default arrow
    HostMove,     // 35: shown as the host's move cursor
};

}  // namespace dom_types
