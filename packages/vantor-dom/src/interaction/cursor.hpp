// The window's cursor follows the hovered node.
#pragma once

#include "vantor_dom/document.hpp"

namespace vantor_dom {

// Tells the window the hovered node's cursor, the default one without a hovered node.
inline void refresh_cursor(BaseDocument& document) {
    document.shell_services().set_cursor(document.get_cursor().value_or(dom_types::CursorKind::Default));
}

}  // namespace vantor_dom
