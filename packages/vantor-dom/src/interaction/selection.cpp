// The document's text selection: two ends in the texts of inline roots, and what they cover.
// An end inside an anonymous block is kept as the block's parent and its rank among the parent's
// anonymous blocks, since box construction rebuilds those blocks under new ids.
#include <algorithm>

#include "vantor_dom/document.hpp"
#include "vantor_dom/interaction/hit_test.hpp"

namespace vantor_dom {

namespace {

const rich_text::TextLayout* inline_layout(const Node* node) {
    const auto* element = node ? node->element_data() : nullptr;
    return element ? element->inline_layout_data.get() : nullptr;
}

}  // namespace

bool BaseDocument::extend_text_selection_to(float x, float y) {
    if (!text_selection.anchor) {
        return false;
    }
    auto hit = hit_test(x, y);
    if (!hit || !nodes().contains(hit->node_id)) {
        return false;
    }
    const Node* root = &node(hit->node_id);
    while (!root->is_inline_root()) {
        if (!root->layout_parent) {
            return false;
        }
        root = &node(*root->layout_parent);
    }
    auto offset = root->text_offset_at_point(hit->x, hit->y);
    if (!offset) {
        return false;
    }
    SelectionEnd end{root->id, std::nullopt, *offset};
    if (auto place = anonymous_block_index(nodes(), root->id); place && place->second) {
        end = SelectionEnd{place->first, place->second, *offset};
    }
    text_selection.focus = end;
    shell_services().request_redraw();
    return true;
}

std::optional<NodeId> BaseDocument::anonymous_block_at(NodeId parent, std::size_t index) const {
    const Node* p = nodes().get(parent);
    if (!p || !p->layout_children) {
        return std::nullopt;
    }
    for (NodeId child_id : *p->layout_children) {
        const Node* child = nodes().get(child_id);
        if (!child || child->kind != NodeKind::AnonymousBlock) {
            continue;
        }
        if (index == 0) {
            return child_id;
        }
        --index;
    }
    return std::nullopt;
}

std::vector<NodeId> BaseDocument::nodes_between(NodeId a, NodeId b) const {
    // An end inside another inline root's line (an inline-block) has no place of its own among
    // the roots listed here: such a selection covers nothing rather than the wrong text.
    auto in_a_line = [&](NodeId id) {
        for (std::optional<NodeId> p = node(id).layout_parent; p; p = node(*p).layout_parent) {
            if (node(*p).is_inline_root()) {
                return true;
            }
        }
        return false;
    };
    if (in_a_line(a) || in_a_line(b)) {
        return {};
    }
    auto is_pseudo = [&](const Node& n) {
        const Node* host = n.parent ? nodes().get(*n.parent) : nullptr;
        return host && (host->before == n.id || host->after == n.id);
    };
    // Where an end stands in tree order: an anonymous block where the first node it wraps is (at
    // its parent when it wraps none).
    auto place = [&](NodeId id) -> std::optional<NodeId> {
        const Node& n = node(id);
        if (n.kind != NodeKind::AnonymousBlock) {
            return id;
        }
        for (NodeId child : n.children) {
            if (!is_pseudo(node(child))) {
                return child;
            }
        }
        return n.parent;
    };
    std::optional<NodeId> from = place(a);
    std::optional<NodeId> to = place(b);
    if (!from || !to) {
        return {};
    }
    NodeId last = b;
    if (compare_document_order(*from, *to) == TreeOrder::After) {
        std::swap(from, to);
        last = a;
    }

    // Tree order from the Document node, so that boxes laid out in another order (flex and grid
    // items under `order`) keep their place. An inline root is listed where the walk meets it, an
    // anonymous block where it meets the first node the block lays out. Before the first end only
    // its ancestors are opened: every other subtree met there lies wholly before it.
    std::vector<NodeId> out;
    std::vector<bool> listed(nodes().capacity());
    auto take = [&](NodeId id) {
        if (!listed[id]) {
            listed[id] = true;
            out.push_back(id);
        }
    };
    std::vector<bool> on_path(nodes().capacity());
    for (NodeId id : dom_ancestors_from_root(*from)) {
        on_path[id] = true;
    }
    // Each node with whether its parent wraps some of its children in anonymous blocks: when its
    // boxes are its children as they stand, none is wrapped, and the children need not be read.
    struct Item {
        NodeId id;
        bool maybe_wrapped;
    };
    std::vector<Item> stack;
    stack.reserve(32);
    stack.push_back({0, false});
    auto push_children = [&](const Node& n) {
        bool wrapped = !n.layout_children || *n.layout_children != n.children;
        if (n.after) {
            stack.push_back({*n.after, true});
        }
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) {
            stack.push_back({*it, wrapped});
        }
        if (n.before) {
            stack.push_back({*n.before, true});
        }
    };
    bool started = false;
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        const Node& n = node(item.id);
        if (!started) {
            if (n.id != *from) {
                if (on_path[n.id]) {
                    push_children(n);
                }
                continue;
            }
            started = true;
        }
        if (n.id == *to) {
            take(last);
            return out;
        }
        // Only what an anonymous block wraps has another layout parent than its DOM parent.
        if (item.maybe_wrapped && n.layout_parent != n.parent && n.layout_parent &&
            node(*n.layout_parent).kind == NodeKind::AnonymousBlock) {
            take(*n.layout_parent);
        }
        if (n.is_inline_root()) {
            // The walk meets each element once: only anonymous blocks need the listed set.
            out.push_back(n.id);
            // Its boxes are the inline boxes of its lines, in the order they stand there: all the
            // DOM below it could add, without a visit to each text node.
            if (n.layout_children) {
                for (auto it = n.layout_children->rbegin(); it != n.layout_children->rend(); ++it) {
                    stack.push_back({*it, true});
                }
            }
            continue;
        }
        if (n.display_kind.outer == DisplayOuter::None) {
            continue;
        }
        push_children(n);
    }
    return out;
}

std::vector<SelectionRange> BaseDocument::text_selection_ranges() const {
    const auto& sel = text_selection;
    if (!sel.anchor || !sel.focus) {
        return {};
    }
    auto resolve = [&](const SelectionEnd& end) -> std::optional<NodeId> {
        std::optional<NodeId> id = end.anonymous_block_index
                                       ? anonymous_block_at(end.node_id, *end.anonymous_block_index)
                                       : std::optional<NodeId>(end.node_id);
        if (!id || !nodes().contains(*id)) {
            return std::nullopt;
        }
        return id;
    };
    auto anchor = resolve(*sel.anchor);
    auto focus = resolve(*sel.focus);
    if (!anchor || !focus) {
        return {};
    }
    if (*anchor == *focus) {
        auto [lo, hi] = std::minmax(sel.anchor->offset, sel.focus->offset);
        if (lo == hi) {
            return {};
        }
        return {SelectionRange{*anchor, lo, hi}};
    }
    auto covered = nodes_between(*anchor, *focus);
    if (covered.empty()) {
        return {};
    }
    bool anchor_first = covered.front() == *anchor;
    std::size_t first_offset = anchor_first ? sel.anchor->offset : sel.focus->offset;
    std::size_t last_offset = anchor_first ? sel.focus->offset : sel.anchor->offset;
    std::vector<SelectionRange> ranges;
    for (std::size_t i = 0; i < covered.size(); ++i) {
        const Node* n = nodes().get(covered[i]);
        const auto* text = inline_layout(n);
        if (!text) {
            continue;
        }
        std::size_t length = text->text().size();
        if (i == 0) {
            if (first_offset < length) {
                ranges.push_back({n->id, first_offset, length});
            }
        } else if (i + 1 == covered.size()) {
            if (last_offset > 0 && last_offset <= length) {
                ranges.push_back({n->id, 0, last_offset});
            }
        } else if (length > 0) {
            ranges.push_back({n->id, 0, length});
        }
    }
    return ranges;
}

std::optional<std::string> BaseDocument::get_selected_text() const {
    std::string out;
    for (const auto& range : text_selection_ranges()) {
        auto text = inline_layout(nodes().get(range.node_id))->text();
        if (range.end > text.size()) {
            continue;
        }
        if (!out.empty()) {
            out.push_back(' ');
        }
        out.append(text.substr(range.start, range.end - range.start));
    }
    if (out.empty()) {
        return std::nullopt;
    }
    return out;
}

}  // namespace vantor_dom
