// What the layout engine sees as each node's children. Walks over DOM descendants use explicit
// stacks: display: contents chains and nested inline elements can be as deep as the document.
#include <algorithm>
#include <string_view>

#include "box_tree.hpp"
#include "form_control_data.hpp"
#include "list_markers.hpp"
#include "support/profile.hpp"
#include "support/stop.hpp"
#include "table_layout.hpp"
#include "vantor_dom/inline_svg.hpp"

namespace vantor_dom::layout {

namespace css = css_engine;

css::Display display_of(const Node& n) {
    const css::ComputedStyle* style = n.primary_styles();
    return style ? style->box->display : css::Display::inline_flow();
}

bool is_out_of_flow(const Node& n) {
    const css::ComputedStyle* style = n.primary_styles();
    if (!style) {
        return false;
    }
    const css::BoxGroup& box = *style->box;
    return box.position == css::Position::Absolute || box.position == css::Position::Fixed ||
           box.float_ != css::Float::None;
}

void clear_box_rebuild(Node& n) {
    if (n.style_data) {
        n.style_data->damage &= static_cast<std::uint16_t>(~kBoxRebuildBits);
    }
}

void set_full_damage(Node& n) {
    n.mark_full_damage();
}

void remove_generated_box(BaseDocument& doc, NodeId id) {
    // The document's own removal, so that nothing that named the box (a hover, a press, a pan, a
    // fling, a selection, an animation) goes on naming the next node to take its slot. It takes
    // the box's own generated boxes with it, and leaves the nodes it wrapped to their parents.
    doc.remove_node(id);
}

namespace {

// Drops `n`'s box list, paint list, stacking context and text layout, with the boxes it generated;
// returns the other nodes the list named.
std::vector<NodeId> drop_box_list(BaseDocument& doc, Node& n) {
    n.flags &= ~(kFlagInlineRoot | kFlagTableRoot | kFlagContentPastDepth);
    if (ElementData* element = n.element_data()) {
        element->inline_layout_data.reset();
    }
    n.paint_children.reset();
    n.stacking_context.reset();
    if (!n.layout_children) {
        return {};
    }
    std::vector<NodeId> old = std::move(*n.layout_children);
    n.layout_children.reset();
    std::vector<NodeId> kept;
    for (NodeId child : old) {
        Node* c = doc.nodes().get(child);
        if (c && (c->flags & kFlagGenerated) != 0) {
            remove_generated_box(doc, child);
        } else if (c) {
            c->leave_layout_parent(n.id);
            kept.push_back(child);
        }
    }
    return kept;
}

}  // namespace

void release_boxes(BaseDocument& doc, Node& n, DisplayKind kind) {
    n.display_kind = kind;
    drop_box_list(doc, n);
}

namespace {

bool is_listed(const BaseDocument& doc, NodeId id) {
    const std::optional<NodeId>& parent = doc.node(id).layout_parent;
    const Node* lister = parent ? doc.nodes().get(*parent) : nullptr;
    return lister && lister->layout_children &&
           std::find(lister->layout_children->begin(), lister->layout_children->end(), id) !=
               lister->layout_children->end();
}

}  // namespace

void release_unlisted_boxes(BaseDocument& doc, const std::vector<NodeId>& candidates) {
    std::vector<NodeId> stack;
    for (NodeId id : candidates) {
        if (doc.nodes().get(id) && !is_listed(doc, id)) {
            stack.push_back(id);
        }
    }
    // Down the DOM, not the old box lists: inside an inline root a node's layout parent is the
    // span around it, which lists nothing, so those lists miss the atomic inlines deeper down.
    while (!stack.empty()) {
        NodeId next = stack.back();
        stack.pop_back();
        // Dropping a list above may have removed it (a pseudo-element, an anonymous block).
        if (!doc.nodes().get(next)) {
            continue;
        }
        Node& n = doc.node(next);
        drop_box_list(doc, n);
        n.clear_layout_cache();
        // No layout runs over it now, and what asks for its box (its rectangle in the viewport, a
        // click at its centre) must find none, not the one it had.
        n.unrounded_layout = {};
        n.own_content_size = {0, 0};
        n.absolutes_pending_below = true;
        n.final_layout = {};
        auto visit = [&](NodeId child) {
            // A box of its own, as a display: contents element's children are.
            if (!is_listed(doc, child)) {
                stack.push_back(child);
            }
        };
        const Node& held = doc.node(next);
        for (NodeId child : held.children) {
            visit(child);
        }
        if (held.before) {
            visit(*held.before);
        }
        if (held.after) {
            visit(*held.after);
        }
    }
}

// The ::before node, every DOM child and the ::after node, in that order.
std::vector<NodeId> children_with_pseudos(const Node& n) {
    std::vector<NodeId> items;
    items.reserve(n.children.size() + 2);
    if (n.before) {
        items.push_back(*n.before);
    }
    items.insert(items.end(), n.children.begin(), n.children.end());
    if (n.after) {
        items.push_back(*n.after);
    }
    return items;
}

namespace {

bool is_comment(const Node& n) {
    return n.kind == NodeKind::Comment;
}

bool is_text(const Node& n) {
    return n.kind == NodeKind::Text;
}

// No children, or only whitespace text.
bool all_children_whitespace(const BaseDocument& doc, NodeId id) {
    for (NodeId child : doc.node(id).children) {
        if (!doc.node(child).is_whitespace_text()) {
            return false;
        }
    }
    return true;
}

void filter_layout_child_ids(const BaseDocument& doc, std::vector<NodeId>& out,
                             const std::vector<NodeId>& children) {
    for (NodeId child : children) {
        const Node& c = doc.node(child);
        if (!c.is_whitespace_text() && !is_comment(c)) {
            out.push_back(child);
        }
    }
}

// The ::before node, the filtered DOM children and the ::after node.
void simple_layout(const BaseDocument& doc, const Node& n, std::vector<NodeId>& out) {
    if (n.before) {
        out.push_back(*n.before);
    }
    filter_layout_child_ids(doc, out, n.children);
    if (n.after) {
        out.push_back(*n.after);
    }
}

// The "start" attribute of an ol as the index of its first item (a start of 0 wraps around and
// numbers the first item 0); 0 when absent or unreadable.
std::uint64_t list_start_counter(const Node& n) {
    const std::string* start = n.attr("start");
    if (!start) {
        return 0;
    }
    std::optional<std::uint64_t> value = parse_html_u64(*start);
    return value ? *value - 1 : 0;
}

bool is_text_input_type(const std::string* type) {
    if (!type) {
        return true;
    }
    static constexpr std::string_view kTypes[] = {"text",   "tel",    "url",      "email",
                                                  "number", "search", "password", "date",
                                                  "time",   "week",   "month",    "datetime-local"};
    for (std::string_view t : kTypes) {
        if (*type == t) {
            return true;
        }
    }
    return false;
}

// Steps every construction starts with. False when the element's kind ends its construction
// here (no layout children).
bool prepare(BaseDocument& doc, NodeId id) {
    Node& n = doc.node(id);
    n.flags &= ~(kFlagInlineRoot | kFlagTableRoot);
    ElementData* element = n.element_data();
    if (!element) {
        return true;
    }
    element->inline_layout_data.reset();
    doc.update_pseudo_elements(id);
    std::uint64_t counter = 0;
    bool reversed = false;
    const std::string& local = element->name.local;
    if (local == "ol") {
        counter = list_start_counter(n);
        const std::string* r = n.attr("reversed");
        reversed = r && *r == "true";
    } else if (local == "svg") {
        // The element draws its own tree; nothing below it becomes a box.
        clear_box_rebuild(n);
        doc.clear_subtree_box_damage(id);
        convert_inline_svg(doc, id);
        return false;
    } else if (local == "input") {
        const std::string* type = n.attr("type");
        if (is_text_input_type(type)) {
            create_text_input_data(doc, id, false);
            return false;
        }
        if (*type == "checkbox" || *type == "radio") {
            create_checkbox_data(doc, id);
            return false;
        }
        if (*type == "range") {
            create_range_input_data(doc, id);
            return false;
        }
    } else if (local == "textarea") {
        create_text_input_data(doc, id, true);
        return false;
    }
    update_list_markers(doc, counter, reversed, id);
    return true;
}

}  // namespace

NodeId create_anonymous_block(BaseDocument& doc, NodeId container) {
    const Node& parent = doc.node(container);
    const css::ComputedStyle* parent_style = parent.primary_styles();
    if (!parent_style) {
        support::stop("an anonymous block needs a styled container");
    }
    auto block = Node::create(&doc.nodes(), doc.nodes().next_free_id(), NodeKind::AnonymousBlock,
                              ElementData(QualName::html("div"), {}), doc.style_lock());
    block->flags |= kFlagGenerated;
    auto& style = block->style_data.emplace();
    {
        std::shared_lock guard(*doc.style_lock());
        style.primary = css::anonymous_box_style(*parent_style);
    }
    style.damage = kAllDamage;
    if (parent.in_document()) {
        block->flags |= kFlagInDocument;
    }
    block->parent = container;
    block->layout_parent = container;
    return doc.nodes().insert(std::move(block));
}

namespace {

enum class ContainerKind { Block, FlexGrid };

// The state one construction shares among the children it places.
struct ChildPlacer {
    BaseDocument& doc;
    NodeId container;
    std::vector<NodeId>& out;
    std::optional<NodeId>& anonymous_block;
    ContainerKind kind;
    BlockContentMemo& block_content;

    // Ends the open anonymous block, dropping it when it holds only whitespace.
    void close_anonymous_block() {
        if (anonymous_block && all_children_whitespace(doc, *anonymous_block)) {
            out.pop_back();
            doc.nodes().remove(*anonymous_block);
        }
        anonymous_block.reset();
    }

    bool is_wrapped(const Node& c) const {
        if (is_text(c)) {
            return true;
        }
        if (kind == ContainerKind::FlexGrid) {
            return false;
        }
        return display_of(c).outside == css::DisplayOutside::Inline &&
               !c.is_or_contains_block(&block_content);
    }

    void place_one(NodeId child) {
        const Node& c = doc.node(child);
        if (is_comment(c)) {
            return;
        }
        if (kind == ContainerKind::FlexGrid && c.is_whitespace_text()) {
            return;
        }
        if (is_wrapped(c)) {
            if (!anonymous_block) {
                anonymous_block = create_anonymous_block(doc, container);
                out.push_back(*anonymous_block);
            }
            doc.node(*anonymous_block).children.push_back(child);
            return;
        }
        close_anonymous_block();
        out.push_back(child);
    }

    // Places a child; a display: contents child is replaced by its ::before node, its own children
    // and its ::after node, recursively: only the element itself makes no box.
    void place(NodeId first) {
        struct Frame {
            std::vector<NodeId> items;
            std::size_t next = 0;
        };
        std::vector<Frame> contents;
        auto visit = [&](NodeId id) {
            const Node& c = doc.node(id);
            if (!display_of(c).is_contents() || !c.primary_styles()) {
                place_one(id);
                return;
            }
            doc.layout_counters.box_constructions++;
            // No flush reaches it, as it is no box: damage propagation finds it by its kind.
            release_boxes(doc, doc.node(id), {DisplayOuter::Contents, DisplayInner::Flow});
            if (!prepare(doc, id)) {
                return;
            }
            clear_box_rebuild(doc.node(id));
            const Node& n = doc.node(id);
            std::vector<NodeId> items = children_with_pseudos(n);
            contents.push_back({std::move(items), 0});
        };
        visit(first);
        while (!contents.empty()) {
            Frame& top = contents.back();
            if (top.next >= top.items.size()) {
                contents.pop_back();
                continue;
            }
            NodeId child = top.items[top.next++];
            visit(child);
        }
    }

    // The ::before node, every DOM child and the ::after node.
    void place_children_and_pseudos() {
        const Node& n = doc.node(container);
        std::optional<NodeId> before = n.before;
        std::optional<NodeId> after = n.after;
        std::vector<NodeId> children = n.children;
        if (before) {
            place(*before);
        }
        for (NodeId child : children) {
            place(child);
        }
        if (after) {
            place(*after);
        }
        close_anonymous_block();
    }
};

// Whether bringing the pseudo-elements of an inline root's content up to date goes on below this
// node: below inlines and display: contents elements, and below nodes without styles.
bool pseudo_update_descends(const Node& n) {
    css::Display d = display_of(n);
    bool inline_flow = d.outside == css::DisplayOutside::Inline && d.inside == css::DisplayInside::Flow;
    return !n.primary_styles() || inline_flow || d.is_contents();
}

// One node of an inline formatting context and what it holds: atomic inline-level boxes become
// inline boxes of the root; inline elements become the layout parent of their own content. The
// same walk brings the pseudo-elements of the root's content up to date, each host's before its
// ::before and ::after are taken: one pass over a paragraph of many spans where two would miss
// the cache twice. Below a node the walk does not enter (a line break, a replaced element) they
// are brought up to date all the same.
void collect_inline_boxes(BaseDocument& doc, NodeId root, std::vector<NodeId>& out) {
    struct Item {
        NodeId layout_parent;
        NodeId node;
        // Not for a pseudo-element nor what it holds: their own ::before and ::after are never made.
        bool update_pseudos;
    };
    std::vector<Item> stack;
    auto push_content = [&](NodeId parent, const Node& n, bool with_pseudos, bool update_pseudos) {
        if (with_pseudos && n.after) {
            stack.push_back({parent, *n.after, false});
        }
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) {
            stack.push_back({parent, *it, update_pseudos});
        }
        if (with_pseudos && n.before) {
            stack.push_back({parent, *n.before, false});
        }
    };
    // What the walk leaves out below a node, the pseudo-elements still get.
    auto update_pseudos_below = [&](const Item& item, const Node& n) {
        if (item.update_pseudos && pseudo_update_descends(n)) {
            doc.update_pseudo_elements_of_children(item.node);
        }
    };
    push_content(root, doc.node(root), true, true);
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        if (item.update_pseudos) {
            doc.update_pseudo_elements(item.node);
        }
        Node& n = doc.node(item.node);
        n.layout_parent = item.layout_parent;
        if (n.kind == NodeKind::Text || n.kind == NodeKind::Comment) {
            clear_box_rebuild(n);
            continue;
        }
        if (n.kind == NodeKind::Document) {
            support::unreachable("internal error: entered unreachable code");
        }
        const std::string& local = n.expect_element_data().name.local;
        if (local == "input") {
            const std::string* type = n.attr("type");
            if (type && *type == "hidden") {
                update_pseudos_below(item, n);
                continue;
            }
        }
        if (n.primary_styles()) {
            css::Display d = display_of(n);
            bool inline_flow =
                d.outside == css::DisplayOutside::Inline && d.inside == css::DisplayInside::Flow;
            if (!inline_flow) {
                if (d.is_none()) {
                    clear_box_rebuild(n);
                    continue;
                }
                if (d.is_contents()) {
                    clear_box_rebuild(n);
                    release_boxes(doc, n, {DisplayOuter::Contents, DisplayInner::Flow});
                    push_content(item.layout_parent, n, true, item.update_pseudos);
                    continue;
                }
                out.push_back(item.node);
                continue;
            }
        }
        if (local == "br") {
            clear_box_rebuild(n);
            update_pseudos_below(item, n);
            continue;
        }
        if (local == "img" || local == "svg" || local == "input" || local == "textarea" ||
            local == "button") {
            out.push_back(item.node);
            update_pseudos_below(item, n);
            continue;
        }
        clear_box_rebuild(n);
        // An inline element is no box of its own: its content is placed relative to the root, so
        // it must not keep a layout from a time it was one.
        n.unrounded_layout = {};
        n.own_content_size = {0, 0};
        n.absolutes_pending_below = true;
        n.final_layout = {};
        // Without a box there is nothing to scroll: its offsets would still move what it holds.
        if (n.scroll_x != 0 || n.scroll_y != 0) {
            n.scroll_x = n.scroll_y = 0;
            doc.shell_services().request_redraw();
        }
        release_boxes(doc, n, {DisplayOuter::Inline, DisplayInner::Flow});
        push_content(item.node, n, true, item.update_pseudos);
    }
}

struct FlowClassification {
    bool no_child_counted = true;
    bool all_inline = true;
    bool no_inline_child = true;
    bool has_contents_child = false;
};

// Generated ::before and ::after boxes count like children: a block-level one must break the
// inline content, not sit in its line. A display: contents child is no box: its content takes its
// place, so a block inside it makes this node a block container like a block child would.
FlowClassification classify_flow_children(BaseDocument& doc, NodeId id, BlockContentMemo& block_content) {
    FlowClassification f;
    auto with_pseudos = [&](const Node& n, std::vector<NodeId>& out) {
        if (n.after) {
            out.push_back(*n.after);
        }
        out.insert(out.end(), n.children.rbegin(), n.children.rend());
        if (n.before) {
            out.push_back(*n.before);
        }
    };
    std::vector<NodeId> pending;
    with_pseudos(doc.node(id), pending);
    while (!pending.empty()) {
        NodeId child = pending.back();
        pending.pop_back();
        const Node& c = doc.node(child);
        css::Display d = display_of(c);
        if (c.primary_styles() && d.is_contents()) {
            f.has_contents_child = true;
            f.no_child_counted = false;
            // Its ::before and ::after are boxes in its place; a fresh tree has none made yet.
            doc.update_pseudo_elements(child);
            with_pseudos(doc.node(child), pending);
            continue;
        }
        if (c.is_whitespace_text() || is_out_of_flow(c)) {
            continue;
        }
        f.no_child_counted = false;
        switch (d.outside) {
            case css::DisplayOutside::Block:
            case css::DisplayOutside::TableInternal:
                f.all_inline = false;
                break;
            case css::DisplayOutside::None:
                break;
            case css::DisplayOutside::Inline:
                f.no_inline_child = false;
                if (d.inside == css::DisplayInside::TableCaption || c.is_or_contains_block(&block_content)) {
                    f.all_inline = false;
                }
                break;
        }
    }
    return f;
}

void make_inline_root(BaseDocument& doc, NodeId id, std::vector<NodeId>& out) {
    doc.deferred_tasks.push_back(DeferredTask{id, std::make_unique<rich_text::TextLayout>()});
    doc.node(id).flags |= kFlagInlineRoot;
    collect_inline_boxes(doc, id, out);
}

void flow_path(BaseDocument& doc, NodeId id, std::vector<NodeId>& out, std::optional<NodeId>& anonymous_block,
               BlockContentMemo& block_content) {
    FlowClassification f = classify_flow_children(doc, id, block_content);
    const Node& n = doc.node(id);
    if (f.no_child_counted) {
        simple_layout(doc, n, out);
    } else if (f.all_inline) {
        make_inline_root(doc, id, out);
    } else if (f.no_inline_child && !f.has_contents_child) {
        simple_layout(doc, n, out);
    } else {
        ChildPlacer{doc, id, out, anonymous_block, ContainerKind::Block, block_content}
            .place_children_and_pseudos();
    }
}

void flex_grid_path(BaseDocument& doc, NodeId id, std::vector<NodeId>& out,
                    std::optional<NodeId>& anonymous_block, BlockContentMemo& block_content) {
    const Node& n = doc.node(id);
    for (NodeId child : n.children) {
        const Node& c = doc.node(child);
        if (is_text(c) || (c.primary_styles() && display_of(c).is_contents())) {
            ChildPlacer{doc, id, out, anonymous_block, ContainerKind::FlexGrid, block_content}
                .place_children_and_pseudos();
            return;
        }
    }
    simple_layout(doc, n, out);
}

// A row or group that no table lays out (a table's own rows and groups list nothing the table
// does not take) is laid out as a flex container: a display: contents child's content takes its
// place among the items, as in any flex container.
void table_part_path(BaseDocument& doc, NodeId id, std::vector<NodeId>& out,
                     std::optional<NodeId>& anonymous_block, BlockContentMemo& block_content) {
    const Node& n = doc.node(id);
    for (NodeId child : n.children) {
        const Node& c = doc.node(child);
        if (c.primary_styles() && display_of(c).is_contents()) {
            ChildPlacer{doc, id, out, anonymous_block, ContainerKind::FlexGrid, block_content}
                .place_children_and_pseudos();
            return;
        }
    }
    simple_layout(doc, n, out);
}

void table_path(BaseDocument& doc, NodeId id, std::vector<NodeId>& out) {
    auto [context, cells] = build_table_context(doc, id);
    Node& n = doc.node(id);
    n.expect_element_data().special_data = TableRootData{std::move(context)};
    n.flags |= kFlagTableRoot;
    if (n.before) {
        out.push_back(*n.before);
    }
    out.insert(out.end(), cells.begin(), cells.end());
    if (n.after) {
        out.push_back(*n.after);
    }
}

}  // namespace

void collect_layout_children(BaseDocument& doc, NodeId id, std::vector<NodeId>& out,
                             std::optional<NodeId>& anonymous_block, BlockContentMemo& block_content) {
    support::ProfileScope scope("collect_layout_children");
    doc.layout_counters.box_constructions++;
    if (!prepare(doc, id)) {
        return;
    }
    Node& n = doc.node(id);
    if (n.children.empty() && !n.before && !n.after) {
        return;
    }
    if (!n.primary_styles()) {
        flow_path(doc, id, out, anonymous_block, block_content);
        return;
    }
    switch (display_of(n).inside) {
        case css::DisplayInside::None:
            return;
        case css::DisplayInside::Contents:
            // Listed by a container that does not flatten it (a table row or group outside a
            // table): layout gives it no box and lays out nothing below it, so what it held must be
            // no box either. Boxes listed here would keep the lines and places of their last
            // layout elsewhere, and the painter draws lines whatever the box's size.
            clear_box_rebuild(n);
            return;
        case css::DisplayInside::Flow:
        case css::DisplayInside::FlowRoot:
        case css::DisplayInside::TableCell:
        case css::DisplayInside::TableCaption:
            flow_path(doc, id, out, anonymous_block, block_content);
            return;
        case css::DisplayInside::Flex:
        case css::DisplayInside::Grid:
            flex_grid_path(doc, id, out, anonymous_block, block_content);
            return;
        case css::DisplayInside::Table:
            table_path(doc, id, out);
            return;
        case css::DisplayInside::TableRowGroup:
        case css::DisplayInside::TableColumn:
        case css::DisplayInside::TableColumnGroup:
        case css::DisplayInside::TableHeaderGroup:
        case css::DisplayInside::TableFooterGroup:
        case css::DisplayInside::TableRow:
            table_part_path(doc, id, out, anonymous_block, block_content);
            return;
    }
}

}  // namespace vantor_dom::layout

namespace vantor_dom {

void BaseDocument::clear_subtree_box_damage(NodeId id) {
    std::vector<NodeId> stack(node(id).children.rbegin(), node(id).children.rend());
    while (!stack.empty()) {
        Node& n = node(stack.back());
        stack.pop_back();
        layout::clear_box_rebuild(n);
        stack.insert(stack.end(), n.children.rbegin(), n.children.rend());
    }
}

}  // namespace vantor_dom
