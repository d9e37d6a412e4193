// ::before and ::after as real nodes: created, restyled and removed with their host's styles, so
// that every later step treats them like any other box.
#include "box_tree.hpp"
#include "support/stop.hpp"

namespace vantor_dom {

namespace css = css_engine;

namespace {

// The text a pseudo-element starts with: the first item of its content, when that is a string.
std::optional<std::string> initial_content_text(const css::ComputedStyle& style) {
    const css::ContentGroup& content = *style.content;
    // Only the first item counts: content that starts with anything but a string gives no text,
    // even if a string follows.
    if (content.kind != css::ContentGroup::Kind::Items || content.items.empty()) {
        return std::nullopt;
    }
    const css::ContentItem& first = content.items.front();
    if (first.kind != css::ContentItem::Kind::String) {
        return std::nullopt;
    }
    return first.text;
}

void mark_restyled(NodeStyleData& data) {
    data.restyled = true;
    data.traversed_without_styling = false;
}

// Compares the wanted text with that of the first child, where no child or a child that is not
// text counts as no text. Going from "a" to no text removes the children, from no text to "b" adds
// one, and equal values leave the nodes alone.
void replace_content_text(BaseDocument& doc, NodeId pseudo, const css::ComputedStyle& style) {
    // A changed content shows its new text, as a pseudo-element made with it would.
    std::optional<std::string> text = initial_content_text(style);
    const std::vector<NodeId>& children = doc.node(pseudo).children;
    const Node* current = children.empty() ? nullptr : &doc.node(children.front());
    std::optional<std::string> shown;
    if (current && current->kind == NodeKind::Text) {
        shown = current->text_data()->content;
    }
    if (shown == text) {
        return;
    }
    // The list is moved out first, so the loop does not run over the pseudo-element's own list
    // while its nodes are being removed.
    std::vector<NodeId> old = std::move(doc.node(pseudo).children);
    doc.node(pseudo).children.clear();
    for (NodeId child : old) {
        doc.remove_node(child);
    }
    if (text) {
        NodeId text_id = doc.create_text_node(std::move(*text));
        doc.node(pseudo).children.push_back(text_id);
    }
    if (std::optional<NodeId> host = doc.node(pseudo).parent) {
        layout::set_full_damage(doc.node(*host));
    }
}

}  // namespace

// Handles ::before, then ::after, by whether the node exists and whether the host has a style for
// it: both means update, only a node means remove, only a style means create. A host without style
// data has neither style, so it loses the nodes it had.
void BaseDocument::update_pseudo_elements(NodeId host) {
    for (int slot = 0; slot < 2; ++slot) {
        Node& h = node(host);
        css::ComputedStyleRef style;
        if (h.style_data) {
            style = slot == 0 ? h.style_data->before : h.style_data->after;
        }
        std::optional<NodeId>& existing = slot == 0 ? h.before : h.after;
        if (!existing && !style) {
            continue;
        }
        if (existing && style) {
            Node& pseudo = node(*existing);
            if (!pseudo.style_data || !pseudo.style_data->primary) {
                support::stop("a pseudo-element without styles");
            }
            // Set before the styles are compared, so the box is built again even when they are
            // unchanged.
            layout::set_full_damage(pseudo);
            if (pseudo.style_data->primary != style) {
                pseudo.style_data->primary = style;
                mark_restyled(*pseudo.style_data);
                replace_content_text(*this, *existing, *style);
            }
            continue;
        }
        if (existing) {
            // `existing` refers to the host's own slot, so the id is copied before the slot is
            // cleared; the host then no longer names the node while it is removed.
            NodeId gone = *existing;
            existing.reset();
            remove_and_unlink_node(gone);
            layout::set_full_damage(node(host));
            continue;
        }
        auto pseudo = Node::create(nodes_.get(), nodes_->next_free_id(), NodeKind::AnonymousBlock,
                                   ElementData(QualName::html("div"), {}), style_lock_);
        NodeId id = pseudo->id;
        // The link goes one way: the host's `children` do not list the node, so a walk has to
        // reach it through `before` or `after`.
        pseudo->parent = host;
        pseudo->layout_parent = host;
        if (h.in_document()) {
            pseudo->flags |= kFlagInDocument;
        }
        nodes_->insert(std::move(pseudo));
        if (auto text = initial_content_text(*style)) {
            NodeId text_id = create_text_node(std::move(*text));
            node(id).children.push_back(text_id);
        }
        auto& data = node(id).style_data.emplace();
        data.primary = style;
        // A new node has no boxes yet, so it starts with all damage.
        data.damage = layout::kAllDamage;
        mark_restyled(data);
        Node& host_again = node(host);
        (slot == 0 ? host_again.before : host_again.after) = id;
        layout::set_full_damage(host_again);
    }
}

// Leaves out `id` itself. Children are pushed in reverse so that they are popped in document
// order.
void BaseDocument::update_pseudo_elements_of_children(NodeId id) {
    std::vector<NodeId> stack(node(id).children.rbegin(), node(id).children.rend());
    while (!stack.empty()) {
        NodeId child = stack.back();
        stack.pop_back();
        update_pseudo_elements(child);
        const Node& c = node(child);
        css::Display d = layout::display_of(c);
        bool inline_flow = d.outside == css::DisplayOutside::Inline && d.inside == css::DisplayInside::Flow;
        // Goes on only through nodes that are unstyled, inline flow or display: contents. A block
        // or inline-block is itself updated, but the walk stops there.
        if (!c.primary_styles() || inline_flow || d.is_contents()) {
            stack.insert(stack.end(), c.children.rbegin(), c.children.rend());
        }
    }
}

}  // namespace vantor_dom
