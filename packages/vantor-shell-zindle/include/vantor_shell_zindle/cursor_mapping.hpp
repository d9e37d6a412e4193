// Which of the window's pointer shapes shows a cursor a document asks for.
#pragma once

#include "dom_types/cursor_kind.hpp"
#include "zindle/cursor_icon.hpp"

namespace vantor_shell_zindle {

// Kinds the window has no shape for show the nearest one, or the default arrow; so does any
// value outside the known kinds.
zindle::CursorIcon cursor_icon_for(dom_types::CursorKind kind);

}  // namespace vantor_shell_zindle
