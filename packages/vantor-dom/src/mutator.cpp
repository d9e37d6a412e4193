#include "vantor_dom/mutator.hpp"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include "layout/layout_marks.hpp"
#include "support/stop.hpp"
#include "vantor_dom/focus.hpp"
#include "vantor_dom/style/presentational_hints.hpp"

namespace vantor_dom {

namespace {

// The restyle reaches an element only along dirty ancestors, so a changed style attribute marks
// them as every other change does.
void mark_style_attribute_changed(Node& n) {
    n.mark_restyle(restyle_hint::kStyleAttribute);
    n.mark_dirty_ancestors();
}

// A changed child list can change how the parent's whole subtree matches (sibling and structural
// selectors), and through :has() what its ancestors match.
void mark_child_list_changed(BaseDocument& doc, Node& parent) {
    parent.mark_restyle(restyle_hint::kSubtree);
    parent.mark_dirty_ancestors();
    doc.note_child_list_change(parent.id);
}

// A node placed inside itself would turn the tree into a cycle, and every walk over it into an
// endless one. Only a node with children can be a proper ancestor of the parent, so a tree built
// top-down (the parser's way) never walks the parent's chain.
void refuse_insertion_into_itself(const BaseDocument& doc, NodeId parent, std::span<const NodeId> ids) {
    constexpr std::string_view kText =
        "DocumentMutator: a node cannot be inserted into itself or its own descendant";
    bool any_subtree = false;
    for (NodeId id : ids) {
        if (id == parent) {
            support::stop(kText);
        }
        any_subtree = any_subtree || !doc.node(id).children.empty();
    }
    if (!any_subtree) {
        return;
    }
    for (std::optional<NodeId> at = doc.node(parent).parent; at; at = doc.node(*at).parent) {
        if (std::find(ids.begin(), ids.end(), *at) != ids.end()) {
            support::stop(kText);
        }
    }
}

}  // namespace

bool is_form_associated_name(std::string_view local) {
    return local == "input" || local == "button" || local == "select" || local == "object" ||
           local == "output" || local == "fieldset" || local == "textarea";
}

DocumentMutator::DocumentMutator(BaseDocument& document) : doc_(document) {
    if (doc_.mutator_alive_) {
        support::stop("already mutably borrowed");
    }
    doc_.mutator_alive_ = true;
}

DocumentMutator::~DocumentMutator() {
    flush();
    doc_.mutator_alive_ = false;
}

NodeId DocumentMutator::node_at_path(NodeId start, std::span<const std::uint8_t> path) const {
    NodeId current = start;
    for (std::uint8_t index : path) {
        const auto& children = doc_.node(current).children;
        if (index >= children.size()) {
            support::stop("index out of bounds");
        }
        current = children[index];
    }
    return current;
}

NodeId DocumentMutator::create_element(QualName name, std::vector<Attribute> attrs) {
    NodeId id = doc_.create_element_node(std::move(name), std::move(attrs));
    Node& n = doc_.node(id);
    n.expect_element_data().flush_style_attribute(doc_.url_data());
    n.style_data.emplace().damage = damage::kAll;
    return id;
}

void DocumentMutator::track_title_or_style(NodeId id) {
    const Node& n = doc_.node(id);
    if (n.is_element_named("title")) {
        title_element_ = id;
    } else if (n.is_element_named("style")) {
        changed_style_elements_.insert(id);
    }
}

void DocumentMutator::insert_children(NodeId parent_id, std::optional<NodeId> anchor,
                                      std::span<const NodeId> children) {
    // Copy first: the span may view a list this routine changes. Inserting a node moves it, so a
    // node named more than once ends up once, at its last place in the list; listed twice, it
    // would sit twice among its parent's children.
    std::vector<NodeId> ids(children.begin(), children.end());
    if (ids.size() > 1) {
        ids.clear();
        std::unordered_set<NodeId> later;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (later.insert(*it).second) {
                ids.push_back(*it);
            }
        }
        std::reverse(ids.begin(), ids.end());
    }
    refuse_insertion_into_itself(doc_, parent_id, ids);
    Node& parent = doc_.node(parent_id);
    parent.mark_full_damage();
    bool parent_in_document = parent.in_document();
    if (parent_in_document) {
        mark_child_list_changed(doc_, parent);
    }

    auto& list = parent.children;
    std::size_t insert_at = list.size();
    if (anchor) {
        auto it = std::find(list.begin(), list.end(), *anchor);
        if (it == list.end()) {
            support::stop("DocumentMutator: the anchor is not a child of its parent");
        }
        insert_at = static_cast<std::size_t>(it - list.begin());
    }
    // A child that already sits under this parent leaves its old place first, so it ends up
    // exactly once, at the new place.
    for (NodeId id : ids) {
        if (doc_.node(id).parent != parent_id) {
            continue;
        }
        auto it = std::find(list.begin(), list.end(), id);
        if (it != list.end()) {
            auto pos = static_cast<std::size_t>(it - list.begin());
            list.erase(it);
            if (pos < insert_at) {
                --insert_at;
            }
        }
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(insert_at), ids.begin(), ids.end());

    for (NodeId id : ids) {
        Node& child = doc_.node(id);
        std::optional<NodeId> old_parent = child.parent;
        bool child_was_in_document = child.in_document();
        if (!parent_in_document && child_was_in_document) {
            // Moved out of the document under a detached parent: forget it as a removal would,
            // so flags, ids and hover never name nodes outside the document. First, while its
            // layout parents still lead up through the boxes of its old place.
            NodeId start[] = {id};
            invalidate_ancestor_paint_order(start);
            disconnect_subtree(id);
            process_pending_element_tasks();
        }
        if (old_parent) {
            // The boxes of its old place list it until the next resolve builds them again: the
            // walks over box lists would reach it there too, and go round in a circle once one of
            // those boxes moves in below it.
            doc_.unlist_moving_subtree(id);
        }
        child.parent = parent_id;
        if (parent_in_document && !child_was_in_document) {
            connect_subtree(id);
            process_pending_element_tasks();
        } else if (parent_in_document) {
            // A control moved within the document may now sit in another form, or in none.
            doc_.walk_tree_order(id, [&](const Node& visited) {
                if (const auto* element = visited.element_data();
                    element && is_form_associated_name(element->name.local)) {
                    changed_form_controls_.insert(visited.id);
                }
                return true;
            });
        }
        if (old_parent) {
            Node& previous = doc_.node(*old_parent);
            previous.mark_full_damage();
            if (child_was_in_document) {
                mark_child_list_changed(doc_, previous);
            }
            if (*old_parent != parent_id) {
                auto& old_list = previous.children;
                auto it = std::find(old_list.begin(), old_list.end(), id);
                if (it != old_list.end()) {
                    old_list.erase(it);
                }
            }
            track_title_or_style(*old_parent);
        }
    }
    track_title_or_style(parent_id);
}

void DocumentMutator::append_children(NodeId parent, std::span<const NodeId> children) {
    insert_children(parent, std::nullopt, children);
}

void DocumentMutator::insert_nodes_before(NodeId anchor, std::span<const NodeId> nodes) {
    auto parent = doc_.node(anchor).parent;
    if (!parent) {
        support::stop("DocumentMutator::insert_nodes_before: the anchor has no parent");
    }
    insert_children(*parent, anchor, nodes);
}

void DocumentMutator::insert_nodes_after(NodeId anchor, std::span<const NodeId> nodes) {
    const Node& a = doc_.node(anchor);
    if (!a.parent) {
        support::stop("DocumentMutator::insert_nodes_after: the anchor has no parent");
    }
    const Node* next = a.sibling_after(1);
    insert_children(*a.parent, next ? std::optional<NodeId>(next->id) : std::nullopt, nodes);
}

std::unique_ptr<Node> DocumentMutator::remove_node(NodeId id) {
    std::optional<NodeId> parent = doc_.node(id).parent;
    NodeId start[] = {id};
    invalidate_ancestor_paint_order(start);
    disconnect_subtree(id);
    process_pending_element_tasks();
    auto record = doc_.remove_node(id);
    if (parent) {
        Node& p = doc_.node(*parent);
        p.mark_full_damage();
        if (p.in_document()) {
            mark_child_list_changed(doc_, p);
        }
        p.children.erase(std::remove(p.children.begin(), p.children.end(), id), p.children.end());
        track_title_or_style(*parent);
    }
    return record;
}

void DocumentMutator::remove_children(NodeId parent_id) {
    std::vector<NodeId> children = doc_.node(parent_id).children;
    invalidate_ancestor_paint_order(children);
    Node& parent = doc_.node(parent_id);
    if (parent.in_document()) {
        mark_child_list_changed(doc_, parent);
    }
    auto taken = std::move(parent.children);
    parent.children.clear();
    for (NodeId child : taken) {
        disconnect_subtree(child);
        process_pending_element_tasks();
        doc_.remove_node(child);
    }
    track_title_or_style(parent_id);
}

void DocumentMutator::set_node_text(NodeId id, const std::string& text) {
    Node& n = doc_.node(id);
    auto* data = n.text_data();
    if (!data || data->content == text) {
        return;
    }
    data->content = text;
    n.mark_full_damage();
    n.mark_dirty_ancestors();
    if (n.parent) {
        doc_.node(*n.parent).mark_full_damage();
        track_title_or_style(*n.parent);
    }
}

void DocumentMutator::set_inner_html(NodeId id, const std::string& html) {
    remove_children(id);
    // Keep the parser alive even if it replaces the document's provider while it runs.
    auto parser_keepalive = &doc_.html_parser();
    parser_keepalive->parse_inner_html(*this, id, html);
}

void DocumentMutator::note_attribute_change(NodeId id, const QualName& name) {
    // Selectors that read the attribute are found from the snapshot at the next restyle, so only
    // what the snapshot cannot show is marked here: the hints the attribute turns into.
    doc_.snapshot_node(id);
    Node& n = doc_.node(id);
    n.mark_full_damage();
    if (is_presentational_hint_attribute(name.local)) {
        n.mark_restyle(restyle_hint::kSelf);
        n.mark_dirty_ancestors();
    }
}

void DocumentMutator::set_attribute(NodeId id, const QualName& name, const std::string& value) {
    note_attribute_change(id, name);
    Node& n = doc_.node(id);
    if (n.kind != NodeKind::Element) {
        return;
    }
    auto& element = n.expect_element_data();
    element.attrs.set(name, value);
    const std::string& local = name.local;
    if (local == "id") {
        // Keep the id map in step for connected elements: the entry moves with the attribute.
        if (n.in_document()) {
            if (element.id) {
                auto it = doc_.id_map.find(*element.id);
                if (it != doc_.id_map.end() && it->second == id) {
                    doc_.id_map.erase(it);
                }
            }
            if (const auto* first = element.attr("id")) {
                doc_.id_map[*first] = id;
            }
        }
        element.refresh_id();
    } else if (local == "tabindex") {
        element.update_focussable();
    } else if (local == "disabled") {
        element.update_focussable();
        if (is_form_control_name(element.name.local)) {
            doc_.disable_node(id);
            return;
        }
    } else if (local == "style") {
        element.flush_style_attribute(doc_.url_data());
        mark_style_attribute_changed(n);
        return;
    } else if (local == "value") {
        if (auto* input = std::get_if<TextInputSpecificData>(&element.special_data)) {
            set_text_input_value(*input, value);
        } else if (auto* range = std::get_if<RangeData>(&element.special_data)) {
            char* end = nullptr;
            double parsed = std::strtod(value.c_str(), &end);
            if (!value.empty() && end == value.c_str() + value.size()) {
                range->value = parsed;
            }
        }
        return;
    }
    if (!n.in_document()) {
        return;
    }
    if (local == "checked" && element.name.local == "input") {
        if (auto* checkbox = std::get_if<CheckboxData>(&element.special_data)) {
            if (value == "true") {
                checkbox->checked = true;
            } else if (value == "false") {
                checkbox->checked = false;
            }
        }
    } else if (local == "src" && element.name.local == "canvas") {
        apply_canvas_source(id);
    } else if (local == "href" && element.name.local == "link") {
        doc_.load_linked_stylesheet(id);
    } else if (local == "src" && element.name.local == "img") {
        doc_.load_image(id);
    }
}

void DocumentMutator::clear_attribute(NodeId id, const QualName& name) {
    note_attribute_change(id, name);
    Node& n = doc_.node(id);
    auto* element = n.element_data();
    if (!element || !element->attrs.remove(name)) {
        return;
    }
    const std::string& local = name.local;
    if (local == "id") {
        if (n.in_document() && element->id) {
            auto it = doc_.id_map.find(*element->id);
            if (it != doc_.id_map.end() && it->second == id) {
                doc_.id_map.erase(it);
            }
            if (const auto* next = element->attr("id")) {
                doc_.id_map[*next] = id;
            }
        }
        element->refresh_id();
    } else if (local == "disabled" && is_form_control_name(element->name.local)) {
        element->update_focussable();
        doc_.enable_node(id);
    } else if (local == "style") {
        element->flush_style_attribute(doc_.url_data());
        mark_style_attribute_changed(n);
    } else if (local == "value") {
        if (auto* range = std::get_if<RangeData>(&element->special_data)) {
            range->value = 50.0;
        } else if (auto* input = std::get_if<TextInputSpecificData>(&element->special_data)) {
            set_text_input_value(*input, "");
        }
    } else if (local == "src" && element->name.local == "canvas") {
        canvas_check_needed_ = true;
    } else if (local == "href" && element->name.local == "link") {
        doc_.drop_node_stylesheet(id);
    }
}

void DocumentMutator::set_style_property(NodeId id, std::string_view name, std::string_view value) {
    Node& n = doc_.node(id);
    if (n.expect_element_data().set_style_property(name, value, doc_.url_data())) {
        mark_style_attribute_changed(n);
    }
}

void DocumentMutator::remove_style_property(NodeId id, std::string_view name) {
    Node& n = doc_.node(id);
    if (n.expect_element_data().remove_style_property(name)) {
        mark_style_attribute_changed(n);
    }
}

void DocumentMutator::connect_subtree(NodeId id) {
    doc_.walk_tree_order(id, [&](const Node& visited) {
        Node& n = doc_.node(visited.id);
        n.flags |= kFlagInDocument;
        n.mark_full_damage();
        if (const auto* element = n.element_data()) {
            if (const auto* value = element->attr("id")) {
                doc_.id_map[*value] = n.id;
            }
        }
        if (n.kind == NodeKind::Element) {
            const std::string& local = std::get<ElementData>(n.data).name.local;
            if (local == "img") {
                pending_element_tasks_.emplace_back(ElementTaskKind::LoadImage, n.id);
            } else if (local == "link") {
                pending_element_tasks_.emplace_back(ElementTaskKind::LoadLinkedStylesheet, n.id);
            } else if (local == "canvas") {
                pending_element_tasks_.emplace_back(ElementTaskKind::CanvasSource, n.id);
            } else if (local == "title") {
                title_element_ = n.id;
            } else if (local == "style") {
                changed_style_elements_.insert(n.id);
            } else if (is_form_associated_name(local)) {
                pending_element_tasks_.emplace_back(ElementTaskKind::FormControlSetup, n.id);
                changed_form_controls_.insert(n.id);
            }
        }
        return true;
    });
}

namespace {

bool within_subtree(const BaseDocument& doc, NodeId node, NodeId root) {
    for (std::optional<NodeId> current = node; current; current = doc.node(*current).parent) {
        if (*current == root) {
            return true;
        }
    }
    return false;
}

// When the hovered or pressed node leaves, the part of its chain that stays in the document loses
// the state bit too: no node is left that would clear it later.
void release_chain_above(BaseDocument& doc, std::optional<NodeId> node, std::uint64_t bit, NodeId removed) {
    if (!node || !doc.nodes().contains(*node) || !within_subtree(doc, *node, removed)) {
        return;
    }
    std::vector<NodeId> staying;
    for (NodeId id : layout_ancestors_from_root(doc, *node)) {
        if (!within_subtree(doc, id, removed)) {
            staying.push_back(id);
        }
    }
    set_state_along(doc, staying, bit, false);
}

}  // namespace

void DocumentMutator::disconnect_subtree(NodeId id) {
    release_chain_above(doc_, doc_.hover_node_id, element_state::kHover, id);
    release_chain_above(doc_, doc_.active_node_id, element_state::kActive, id);
    doc_.walk_tree_order(id, [&](const Node& visited) {
        Node& n = doc_.node(visited.id);
        n.flags &= ~kFlagInDocument;
        if (doc_.hover_node_id == n.id) {
            doc_.hover_node_id.reset();
            doc_.hover_node_is_text = false;
        }
        if (doc_.active_node_id == n.id) {
            doc_.active_node_id.reset();
        }
        // A removed node's id may be reused at once; a focus that names it would then name a stranger.
        // The node loses the focus as a blur takes it: its bits go, and a text input's input method
        // is turned off, or it would stay on with nothing to type into.
        if (doc_.focus_node_id == n.id) {
            blur_node(n, doc_.shell_services());
            doc_.focus_node_id.reset();
        }
        if (n.has_snapshot) {
            doc_.snapshots_.erase(n.id);
            n.has_snapshot = false;
        }
        if (const auto* element = n.element_data()) {
            if (const auto* value = element->attr("id")) {
                auto it = doc_.id_map.find(*value);
                if (it != doc_.id_map.end() && it->second == n.id) {
                    doc_.id_map.erase(it);
                }
            }
            if (n.kind == NodeKind::Element) {
                if (std::holds_alternative<StylesheetData>(element->special_data)) {
                    pending_element_tasks_.emplace_back(ElementTaskKind::DropStylesheet, n.id);
                } else if (std::holds_alternative<CanvasData>(element->special_data)) {
                    canvas_check_needed_ = true;
                }
            }
        }
        return true;
    });
}

void DocumentMutator::process_pending_element_tasks() {
    auto tasks = std::move(pending_element_tasks_);
    pending_element_tasks_.clear();
    for (auto [kind, id] : tasks) {
        switch (kind) {
            case ElementTaskKind::CanvasSource:
                apply_canvas_source(id);
                break;
            case ElementTaskKind::FormControlSetup:
                setup_form_control(id);
                break;
            case ElementTaskKind::DropStylesheet:
                doc_.drop_node_stylesheet(id);
                break;
            case ElementTaskKind::LoadLinkedStylesheet:
                doc_.load_linked_stylesheet(id);
                break;
            case ElementTaskKind::LoadImage:
                doc_.load_image(id);
                break;
        }
    }
}

void DocumentMutator::setup_form_control(NodeId id) {
    const Node& n = doc_.node(id);
    if (!n.is_element_named("input")) {
        return;
    }
    const auto* type = n.attr("type");
    if (!type) {
        return;
    }
    if (*type == "button" || *type == "submit" || *type == "reset") {
        if (const auto* value = n.attr("value")) {
            NodeId text = doc_.create_text_node(*value);
            NodeId children[] = {text};
            insert_children(id, std::nullopt, children);
        }
    } else if (*type == "file") {
        NodeId button = create_element(
            QualName::html("button"),
            {Attribute{QualName::plain("type"), "button"}, Attribute{QualName::plain("tabindex"), "-1"}});
        NodeId label = create_element(QualName::html("label"), {});
        NodeId none_text = doc_.create_text_node("No File Selected");
        NodeId browse_text = doc_.create_text_node("Browse");
        NodeId input_children[] = {button, label};
        insert_children(id, std::nullopt, input_children);
        NodeId label_children[] = {none_text};
        insert_children(label, std::nullopt, label_children);
        NodeId button_children[] = {browse_text};
        insert_children(button, std::nullopt, button_children);
    }
}

void DocumentMutator::apply_canvas_source(NodeId id) {
    auto* element = doc_.node(id).element_data();
    if (!element) {
        return;
    }
    const auto* src = element->attr("src");
    if (!src) {
        return;
    }
    if (auto source = parse_html_u64(*src)) {
        element->special_data = CanvasData{*source};
        canvas_check_needed_ = true;
    }
}

void DocumentMutator::set_text_input_value(TextInputSpecificData& input, std::string_view value) {
    if (!input.data) {
        return;
    }
    auto fonts = doc_.font_context().lock();
    input.data->set_text_from_value(*fonts, doc_.layout_context(), value);
}

void DocumentMutator::invalidate_ancestor_paint_order(std::span<const NodeId> start) {
    // A layout parent is only as current as the last resolve: a node moved since may still name a
    // parent that has been removed. Such links lead nowhere and are skipped.
    auto live = [&](std::optional<NodeId> id) { return id && doc_.nodes().contains(*id); };
    std::vector<NodeId> frontier;
    for (NodeId id : start) {
        const Node& n = doc_.node(id);
        for (auto up : {n.parent, n.layout_parent}) {
            if (live(up) && std::find(frontier.begin(), frontier.end(), *up) == frontier.end()) {
                frontier.push_back(*up);
            }
        }
    }
    // The next resolve's flush rebuilds these lists only where a change marked the tree, and a
    // layout parent left from an older tree can lead far from the leaving nodes (its slot may hold
    // another node by now): a node whose list is dropped is marked, so that the flush reaches it.
    for (NodeId id : frontier) {
        Node& n = doc_.node(id);
        if (n.paint_children) {
            n.paint_children->clear();
            layout::mark_layout_dirty(doc_.nodes(), n);
        }
    }
    // The stacking contexts up both chains may name the leaving nodes; the next resolve rebuilds
    // them. Each node is visited once, however the two chains meet.
    std::unordered_set<NodeId> seen(frontier.begin(), frontier.end());
    while (!frontier.empty()) {
        NodeId id = frontier.back();
        frontier.pop_back();
        Node& n = doc_.node(id);
        if (n.stacking_context) {
            n.stacking_context.reset();
            layout::mark_layout_dirty(doc_.nodes(), n);
        }
        for (auto up : {n.parent, n.layout_parent}) {
            if (live(up) && seen.insert(*up).second) {
                frontier.push_back(*up);
            }
        }
    }
}

void DocumentMutator::flush() {
    if (canvas_check_needed_) {
        doc_.has_sourced_canvas = doc_.has_active_canvas();
        canvas_check_needed_ = false;
    }
    if (title_element_) {
        const Node* title = doc_.nodes().get(*title_element_);
        if (title && title->is_element_named("title")) {
            doc_.shell_services().set_window_title(title->text_content());
        }
        title_element_.reset();
    }
    for (NodeId id : changed_style_elements_) {
        const Node* style = doc_.nodes().get(id);
        if (style && style->is_element_named("style")) {
            doc_.process_style_element(id);
        }
    }
    for (NodeId id : changed_form_controls_) {
        const Node* control = doc_.nodes().get(id);
        if (control && control->is_element()) {
            doc_.reset_form_owner(id);
        }
    }
    changed_style_elements_.clear();
    changed_form_controls_.clear();
}

}  // namespace vantor_dom
