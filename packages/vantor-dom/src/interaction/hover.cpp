// The hover follows the pointer: the hover bits move along the layout chains of the old and the
// new node under it, and the window's cursor follows the new node.
#include <algorithm>

#include "vantor_dom/document.hpp"
#include "vantor_dom/focus.hpp"

namespace vantor_dom {

bool BaseDocument::set_hover_to(float x, float y) {
    auto hit = hit_test(x, y);
    std::optional<NodeId> target = hit ? std::optional<NodeId>(hit->node_id) : std::nullopt;
    if (target == hover_node_id) {
        return false;
    }
    std::vector<NodeId> old_chain;
    if (hover_node_id && nodes().contains(*hover_node_id)) {
        old_chain = layout_ancestors_from_root(*this, *hover_node_id);
    }
    std::vector<NodeId> new_chain;
    if (target) {
        new_chain = layout_ancestors_from_root(*this, *target);
    }
    auto shared = std::mismatch(old_chain.begin(), old_chain.end(), new_chain.begin(), new_chain.end());
    auto k = static_cast<std::size_t>(shared.first - old_chain.begin());
    // The nodes both chains share stay hovered and need no restyle.
    set_state_along(*this, std::span(old_chain).subspan(k), kStateHover, false);
    set_state_along(*this, std::span(new_chain).subspan(k), kStateHover, true);
    hover_node_id = target;
    hover_node_is_text = hit && hit->is_text;
    shell_services().set_cursor(get_cursor().value_or(dom_types::CursorKind::Default));
    shell_services().request_redraw();
    return true;
}

}  // namespace vantor_dom
