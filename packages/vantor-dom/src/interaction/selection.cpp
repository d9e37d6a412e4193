// The document's text selection: two ends in the texts of inline roots, and what they cover.
// An end inside an anonymous block is kept as the block's parent and its rank among the parent's
// anonymous blocks, since box construction rebuilds those blocks under new ids.
#include <algorithm>
#include <unordered_set>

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
    // An end in an anonymous block stands for its DOM parent, the container, with the block.
    struct End {
        NodeId container;
        std::optional<NodeId> block;
    };
    auto end_at = [&](NodeId id) {
        const Node& n = node(id);
        return n.kind == NodeKind::AnonymousBlock && n.parent ? End{*n.parent, id} : End{id, std::nullopt};
    };
    std::vector<NodeId> out;
    std::vector<bool> listed(nodes().capacity());
    std::vector<NodeId> found;
    auto take_found = [&] {
        for (NodeId id : found) {
            if (!listed[id]) {
                listed[id] = true;
                out.push_back(id);
            }
        }
        found.clear();
    };
    auto take = [&](NodeId id) {
        found.push_back(id);
        take_found();
    };
    auto take_between = [&](NodeId parent, std::optional<NodeId> start, std::optional<NodeId> stop) {
        collect_inline_roots_between(parent, start, stop, found);
        take_found();
    };
    // The layout children of `container` from `from` to `to`, both included, in layout order.
    auto take_run = [&](NodeId container, NodeId from, NodeId to) -> std::vector<NodeId> {
        const Node& c = node(container);
        if (!c.layout_children) {
            return {};
        }
        const auto& children = *c.layout_children;
        auto first = std::find(children.begin(), children.end(), from);
        auto last = std::find(children.begin(), children.end(), to);
        if (first == children.end() || last == children.end()) {
            return {};
        }
        if (last < first) {
            std::swap(first, last);
        }
        for (auto it = first; it != last + 1; ++it) {
            if (node(*it).is_inline_root()) {
                take(*it);
            } else {
                collect_inline_roots(*it, found);
                take_found();
            }
        }
        return out;
    };

    End first = end_at(a);
    End last = end_at(b);
    if (first.block && last.block && first.container == last.container) {
        return take_run(first.container, *first.block, *last.block);
    }
    if (compare_document_order(first.container, last.container) == TreeOrder::After) {
        std::swap(first, last);
    }
    if (first.block) {
        // A container comes before what it holds, but its block may lie after the child that
        // holds the other end; then the ends are ordered, and the run taken, among its boxes.
        const Node& c = node(first.container);
        auto chain = dom_ancestors_from_root(last.container);
        bool inside = std::find(chain.begin(), chain.end(), first.container) != chain.end();
        if (inside && c.layout_children) {
            for (NodeId child : *c.layout_children) {
                if (child == *first.block) {
                    break;
                }
                if (std::find(chain.begin(), chain.end(), child) != chain.end()) {
                    collect_inline_roots(first.container, found);
                    auto from = std::find(found.begin(), found.end(), a);
                    auto to = std::find(found.begin(), found.end(), b);
                    if (from == found.end() || to == found.end()) {
                        return {};
                    }
                    if (to < from) {
                        std::swap(from, to);
                    }
                    return {from, to + 1};
                }
            }
        }
    }

    // Tree order from the Document node. Before the first container only its ancestors are
    // opened: every other subtree met there lies wholly before it.
    std::vector<bool> on_path(nodes().capacity());
    for (NodeId id : dom_ancestors_from_root(first.container)) {
        on_path[id] = true;
    }
    std::vector<bool> toward_last(nodes().capacity());
    for (NodeId id : dom_ancestors_from_root(last.container)) {
        toward_last[id] = true;
    }
    std::vector<NodeId> stack;
    stack.reserve(32);
    stack.push_back(0);
    auto push_children = [&](const Node& n) {
        stack.insert(stack.end(), n.children.rbegin(), n.children.rend());
    };
    bool started = false;
    std::unordered_set<NodeId> before_first;
    while (!stack.empty()) {
        const Node& n = node(stack.back());
        stack.pop_back();
        if (!started) {
            if (n.id != first.container) {
                if (on_path[n.id]) {
                    push_children(n);
                }
                continue;
            }
            started = true;
            if (first.block) {
                bool shared = first.container == last.container && last.block;
                take_between(n.id, first.block, shared ? last.block : std::optional<NodeId>(last.container));
                if (!out.empty() &&
                    (out.back() == last.container || (last.block && out.back() == *last.block))) {
                    return out;
                }
                // What the container lays out before the block lies before the selection.
                for (NodeId child : *n.layout_children) {
                    if (child == *first.block) {
                        break;
                    }
                    before_first.insert(child);
                    const Node& box = node(child);
                    if (box.kind == NodeKind::AnonymousBlock && box.layout_children) {
                        before_first.insert(box.layout_children->begin(), box.layout_children->end());
                    }
                }
                push_children(n);
                continue;
            }
        }
        if (before_first.contains(n.id)) {
            continue;
        }
        if (n.id == last.container) {
            if (last.block) {
                take_between(n.id, std::nullopt, last.block);
                take(*last.block);
            } else if (n.is_inline_root()) {
                take(n.id);
            }
            return out;
        }
        bool fresh_root = n.is_inline_root() && !listed[n.id];
        if (fresh_root) {
            take(n.id);
        }
        if (!toward_last[n.id] && n.layout_children) {
            // Its boxes hold every inline root below it, in order, so the walk need not go
            // through its DOM, which would only meet them again (and every text node on the way).
            take_between(n.id, std::nullopt, std::nullopt);
            continue;
        }
        if (!fresh_root) {
            take_between(n.id, std::nullopt,
                         toward_last[n.id] ? std::optional<NodeId>(last.container) : std::nullopt);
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
