// The hover follows the pointer: the hover bits move along the layout chains of the old and the
// new node under it, and the window's cursor follows the new node. It also follows the layout
// under a pointer that stays still, as a resolve finds it.
#include "cursor.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/focus.hpp"

namespace vantor_dom {

namespace {

// Moves the hover to the node at the document point; true when the hovered node changed.
bool hover_at(BaseDocument& document, float x, float y) {
    auto hit = document.hit_test(x, y);
    std::optional<NodeId> target = hit ? std::optional<NodeId>(hit->node_id) : std::nullopt;
    return set_hover_to_hit(document, target, hit && hit->is_text);
}

}  // namespace

bool BaseDocument::set_hover_to(float x, float y) {
    hover_pointer = {x - static_cast<float>(viewport_scroll_x), y - static_cast<float>(viewport_scroll_y)};
    if (!hover_at(*this, x, y)) {
        return false;
    }
    refresh_cursor(*this);
    shell_services().request_redraw();
    return true;
}

bool BaseDocument::hover_follows_layout() {
    if (!hover_pointer) {
        return false;
    }
    return hover_at(*this, hover_pointer->first + static_cast<float>(viewport_scroll_x),
                    hover_pointer->second + static_cast<float>(viewport_scroll_y));
}

}  // namespace vantor_dom
