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
    // Every inline root in layout order, then the run from one end to the other. Walking the
    // layout tree as a whole keeps each root once and in place, whichever boxes lie between.
    std::vector<NodeId> roots;
    std::vector<NodeId> stack;
    for (auto it = root_node().children.rbegin(); it != root_node().children.rend(); ++it) {
        stack.push_back(*it);
    }
    while (!stack.empty()) {
        const Node& n = node(stack.back());
        stack.pop_back();
        if (n.is_inline_root()) {
            roots.push_back(n.id);
            continue;
        }
        if (n.layout_children) {
            for (auto it = n.layout_children->rbegin(); it != n.layout_children->rend(); ++it) {
                stack.push_back(*it);
            }
        }
    }
    auto first = std::find(roots.begin(), roots.end(), a);
    auto second = std::find(roots.begin(), roots.end(), b);
    if (first == roots.end() || second == roots.end()) {
        return {};
    }
    if (second < first) {
        std::swap(first, second);
    }
    return {first, second + 1};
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
