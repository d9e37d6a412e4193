// The hover follows the pointer: the hover bits move along the layout chains of the old and the
// new node under it, and the window's cursor follows the new node. It also follows the layout
// under a pointer that stays still, as a resolve finds it.
#include "vantor_dom/document.hpp"
#include "vantor_dom/focus.hpp"

namespace vantor_dom {

bool BaseDocument::set_hover_to(float x, float y) {
    hover_pointer = {x - static_cast<float>(viewport_scroll_x), y - static_cast<float>(viewport_scroll_y)};
    auto hit = hit_test(x, y);
    std::optional<NodeId> target = hit ? std::optional<NodeId>(hit->node_id) : std::nullopt;
    if (target == hover_node_id) {
        return false;
    }
    set_hover_to_hit(*this, target, hit && hit->is_text);
    shell_services().set_cursor(get_cursor().value_or(dom_types::CursorKind::Default));
    shell_services().request_redraw();
    return true;
}

bool BaseDocument::hover_follows_layout() {
    if (!hover_pointer) {
        return false;
    }
    auto hit = hit_test(hover_pointer->first + static_cast<float>(viewport_scroll_x),
                        hover_pointer->second + static_cast<float>(viewport_scroll_y));
    std::optional<NodeId> target = hit ? std::optional<NodeId>(hit->node_id) : std::nullopt;
    return set_hover_to_hit(*this, target, hit && hit->is_text);
}

}  // namespace vantor_dom
