// The layout phase: the root element laid out into the viewport, every layout rounded to whole
// pixels, and scroll offsets kept inside what the new layout allows.
#include <algorithm>
#include <cmath>

#include "document_layout.hpp"
#include "support/profile.hpp"

namespace vantor_dom {

namespace bl = box_layout;

namespace {

// The viewport size on the style engine's 1/60 px grid.
float snap_to_app_units(float v) {
    double count = std::round(static_cast<double>(v) * 60.0);
    if (count > 1073741823.0) {
        return 17895698.0f;
    }
    count = std::max(count, -1073741823.0);
    return static_cast<float>(count / 60.0);
}

// The largest offset that still shows content on one axis.
double max_scroll(float content, float size, float scrollbar, float end_border) {
    float m = content + std::min(size, scrollbar) - size + end_border;
    if (std::isnan(m) || m < 0) {
        return 0;
    }
    return m;
}

}  // namespace

void BaseDocument::run_root_layout() {
    const dom_types::Viewport& v = viewport();
    float width = snap_to_app_units(v.css_width());
    float height = snap_to_app_units(v.css_height());
    NodeId root = root_element().id;

    layout::DocumentLayoutTree tree(*this);
    bl::layout_root(tree, root, {bl::AvailableSpace::definite(width), bl::AvailableSpace::definite(height)});
    bl::round_changed_layout(tree, root);
    place_stacking_contexts();

    bool moved = false;
    for (NodeId id : tree.scrolled_boxes_changed()) {
        Node* slot = nodes_->get(id);
        if (!slot || (slot->scroll_x == 0 && slot->scroll_y == 0)) {
            continue;
        }
        Node& n = *slot;
        if (const ElementData* e = n.element_data();
            e && std::holds_alternative<TextInputSpecificData>(e->special_data)) {
            continue;  // a text input scrolls its own text
        }
        const bl::NodeLayout& l = n.final_layout;
        double max_x = max_scroll(l.content_size.width, l.size.width, l.scrollbar_size.width, l.border.right);
        double max_y =
            max_scroll(l.content_size.height, l.size.height, l.scrollbar_size.height, l.border.bottom);
        double x = std::min(max_x, std::max(0.0, n.scroll_x));
        double y = std::min(max_y, std::max(0.0, n.scroll_y));
        if (x != n.scroll_x || y != n.scroll_y) {
            moved = true;
        }
        n.scroll_x = x;
        n.scroll_y = y;
    }
    if (moved) {
        shell_services().request_redraw();
    }
    if (focus_node_id) {
        scroll_input_caret_into_view(*focus_node_id);
    }
}

}  // namespace vantor_dom
