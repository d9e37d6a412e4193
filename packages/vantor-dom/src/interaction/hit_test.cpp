// Hit testing walks the paint order the last layout stored, topmost first, and descends into the
// text layouts of inline roots. Also the questions built on it: the cursor of the hovered node,
// the caret under a point and a node's rectangle in the viewport.
#include "vantor_dom/interaction/hit_test.hpp"

#include "support/stop.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/focus.hpp"

namespace vantor_dom {

namespace {

bool within(float v, float low, float high) {
    return low <= v && v <= high;
}

bool clips_overflow(const css_engine::ComputedStyle* style) {
    return style && (style->box->overflow_x != css_engine::Overflow::Visible ||
                     style->box->overflow_y != css_engine::Overflow::Visible);
}

bool is_text_input(const Node& node) {
    const auto* element = node.element_data();
    return node.kind == NodeKind::Element && element &&
           std::holds_alternative<TextInputSpecificData>(element->special_data);
}

const rich_text::TextLayout* inline_layout(const Node& node) {
    const auto* element = node.element_data();
    return element ? element->inline_layout_data.get() : nullptr;
}

// The nearest inline root at or above the node along the layout parents.
const Node* inline_root_of(const NodeTable& nodes, NodeId id) {
    const Node* current = &nodes[id];
    while (!current->is_inline_root()) {
        if (!current->layout_parent) {
            return nullptr;
        }
        current = &nodes[*current->layout_parent];
    }
    return current;
}

// Whether the node is the root or one of the nodes the root's last layout placed under it.
bool lays_out_under(const NodeTable& nodes, NodeId node, NodeId root) {
    for (const Node* at = nodes.get(node); at;
         at = at->layout_parent ? nodes.get(*at->layout_parent) : nullptr) {
        if (at->id == root) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<HitResult> Node::hit_test(float x, float y) const {
    return hit_test_at(x, y, 0);
}

std::optional<HitResult> Node::hit_test_at(float x, float y, std::size_t depth) const {
    // Each step goes one box down, so a walk deeper than the table has nodes has been round a
    // circle of box lists, and would go on until the call stack runs out.
    if (depth > table().capacity()) {
        support::stop("Node::hit_test: the box lists lead round in a circle");
    }
    const css_engine::ComputedStyle* style = primary_styles();
    if (style && style->ui->visibility != css_engine::Visibility::Visible) {
        return std::nullopt;
    }
    const auto& layout = final_layout;
    // The box stays where it is drawn; only what it holds moves with its scroll offset, so the
    // box tests take the point before scrolling and the children the point after it.
    float ux = x - layout.location.x;
    float uy = y - layout.location.y;
    // A transformed element and its subtree are drawn through its transform: the point is taken
    // back through it, so that the box is found where it is seen.
    if (const std::optional<css_engine::Matrix2D> m =
            style ? css_engine::element_transform(*style->effects, layout.size.width, layout.size.height)
                  : std::nullopt) {
        const std::optional<css_engine::Matrix2D> back = m->inverse();
        if (!back) {
            return std::nullopt;  // squeezed onto a line: nothing of it shows
        }
        const float px = ux;
        ux = back->a * px + back->c * uy + back->e;
        uy = back->b * px + back->d * uy + back->f;
    }
    float lx = ux + static_cast<float>(scroll_x);
    float ly = uy + static_cast<float>(scroll_y);

    bool in_box = within(ux, 0, layout.size.width) && within(uy, 0, layout.size.height);
    bool in_content = within(ux, 0, layout.content_size.width) && within(uy, 0, layout.content_size.height);
    bool in_stacking = false;
    if (stacking_context) {
        const auto& b = stacking_context->bounds;
        in_stacking = within(ux, b.min_x, b.max_x) && within(uy, b.min_y, b.max_y);
    }
    const bool reached = in_box || in_content || in_stacking;
    // A transform below may draw a descendant where none of the three reaches, or where the
    // stacking bounds do not: it is found there all the same, unless this node clips its overflow
    // and the point lies outside it.
    const bool through = in_stacking || (has_transform_below() && (reached || !clips_overflow(style)));
    if (!reached && !through) {
        return std::nullopt;
    }
    if (is_inline_root()) {
        lx -= layout.border.left + layout.padding.left;
        ly -= layout.border.top + layout.padding.top;
    }
    const NodeTable& nodes = table();
    auto try_entries = [&](std::span<const StackingChild> entries) -> std::optional<HitResult> {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (const Node* child = nodes.get(it->id)) {
                if (auto hit = child->hit_test_at(lx - it->offset_x, ly - it->offset_y, depth + 1)) {
                    return hit;
                }
            }
        }
        return std::nullopt;
    };
    if (through && stacking_context) {
        if (auto hit = try_entries(stacking_context->non_negative_z_entries())) {
            return hit;
        }
    }
    if (paint_children) {
        for (auto it = paint_children->rbegin(); it != paint_children->rend(); ++it) {
            if (const Node* child = nodes.get(*it)) {
                if (auto hit = child->hit_test_at(lx, ly, depth + 1)) {
                    return hit;
                }
            }
        }
    }
    if (through && stacking_context) {
        if (auto hit = try_entries(stacking_context->negative_z_entries())) {
            return hit;
        }
    }
    if (reached && is_inline_root()) {
        if (const auto* text = inline_layout(*this)) {
            float s = text->scale();
            if (auto cluster = text->cluster_at_point(lx * s, ly * s); cluster && cluster->style_index) {
                auto styles = text->styles();
                if (*cluster->style_index >= styles.size()) {
                    support::stop("Node::hit_test: a text run names a style the layout does not have");
                }
                // Lines keep the text of a span removed since they were laid out; until the next
                // resolve that text belongs to this root, never to the vacant node nor to a node
                // built since in its slot, which has no box here.
                auto owner = static_cast<NodeId>(styles[*cluster->style_index].brush);
                if (lays_out_under(nodes, owner, id)) {
                    return HitResult{owner, lx, ly, true};
                }
                return HitResult{id, lx, ly, false};
            }
        }
    }
    if (in_box) {
        return HitResult{id, lx, ly, false};
    }
    return std::nullopt;
}

std::optional<std::size_t> Node::text_offset_at_point(float x, float y) const {
    const auto* text = is_inline_root() ? inline_layout(*this) : nullptr;
    if (!text) {
        return std::nullopt;
    }
    float s = text->scale();
    auto cluster = text->nearest_cluster_at_point(x * s, y * s);
    if (!cluster) {
        return std::nullopt;
    }
    return cluster->caret_offset();
}

std::optional<HitResult> BaseDocument::hit_test(float x, float y) const {
    for (NodeId child : root_node().children) {
        const Node& n = node(child);
        if (n.kind == NodeKind::Element) {
            return n.hit_test(x, y);
        }
    }
    return std::nullopt;
}

std::optional<std::pair<NodeId, std::size_t>> BaseDocument::text_position_at_point(float x, float y) const {
    auto hit = hit_test(x, y);
    if (!hit) {
        return std::nullopt;
    }
    const Node* root = inline_root_of(nodes(), hit->node_id);
    if (!root) {
        return std::nullopt;
    }
    auto offset = root->text_offset_at_point(hit->x, hit->y);
    if (!offset) {
        return std::nullopt;
    }
    return std::pair{root->id, *offset};
}

std::optional<dom_types::CursorKind> cursor_for_keyword(css_engine::CursorKeyword keyword) {
    using css_engine::CursorKeyword;
    if (keyword == CursorKeyword::Auto || keyword == CursorKeyword::Default ||
        keyword == CursorKeyword::None) {
        return std::nullopt;
    }
    // Both lists follow the CSS keyword order from "context-menu" on.
    auto index = static_cast<int>(keyword) - static_cast<int>(CursorKeyword::ContextMenu) +
                 static_cast<int>(dom_types::CursorKind::ContextMenu);
    return static_cast<dom_types::CursorKind>(index);
}

std::optional<dom_types::CursorKind> BaseDocument::get_cursor() const {
    if (!hover_node_id) {
        return std::nullopt;
    }
    const Node* hovered = nodes().get(*hover_node_id);
    if (!hovered) {
        return std::nullopt;
    }
    if (const auto* element = hovered->element_data()) {
        if (const auto* sub = std::get_if<SubDocumentData>(&element->special_data); sub && sub->document) {
            auto guard = sub->document->borrow();
            return guard->get_cursor();
        }
    }
    const auto* style = hovered->primary_styles();
    if (!style) {
        return std::nullopt;
    }
    auto keyword = style->ui->cursor;
    if (keyword == css_engine::CursorKeyword::None) {
        // No cursor kind hides the pointer; the arrow is the least surprising stand-in.
        return dom_types::CursorKind::Default;
    }
    if (auto kind = cursor_for_keyword(keyword)) {
        return kind;
    }
    if (is_text_input(*hovered)) {
        return dom_types::CursorKind::Text;
    }
    // A node that is no box now keeps the layout parent it had, whose slot may be vacant.
    for (const Node* n = hovered; n; n = n->layout_parent ? nodes().get(*n->layout_parent) : nullptr) {
        if (n->is_element_named("a")) {
            return dom_types::CursorKind::Pointer;
        }
    }
    return hover_node_is_text ? dom_types::CursorKind::Text : dom_types::CursorKind::Default;
}

std::optional<ViewportRect> BaseDocument::node_viewport_rect(NodeId id) const {
    const Node* n = nodes().get(id);
    if (!n) {
        return std::nullopt;
    }
    auto [x, y] = n->absolute_position(0, 0);
    return ViewportRect{static_cast<double>(x) - viewport_scroll_x,
                        static_cast<double>(y) - viewport_scroll_y,
                        static_cast<double>(n->unrounded_layout.size.width),
                        static_cast<double>(n->unrounded_layout.size.height)};
}

std::optional<std::pair<NodeId, std::optional<std::size_t>>> anonymous_block_index(const NodeTable& nodes,
                                                                                   NodeId id) {
    const Node* n = nodes.get(id);
    if (!n || n->kind != NodeKind::AnonymousBlock || !n->parent) {
        return std::nullopt;
    }
    NodeId parent_id = *n->parent;
    const Node* parent = nodes.get(parent_id);
    if (!parent || !parent->layout_children) {
        return std::pair{parent_id, std::optional<std::size_t>{}};
    }
    std::size_t before = 0;
    for (NodeId child_id : *parent->layout_children) {
        if (child_id == id) {
            return std::pair{parent_id, std::optional<std::size_t>{before}};
        }
        const Node* child = nodes.get(child_id);
        if (child && child->kind == NodeKind::AnonymousBlock) {
            ++before;
        }
    }
    return std::pair{parent_id, std::optional<std::size_t>{}};
}

}  // namespace vantor_dom
