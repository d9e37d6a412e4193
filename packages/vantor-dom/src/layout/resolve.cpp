// The resolve pipeline: one call brings the document from its tree and styles to a laid-out,
// rounded result, doing only the work its damage asks for.
#include <algorithm>
#include <shared_mutex>

#include "../interaction/cursor.hpp"
#include "box_tree.hpp"
#include "inline_text.hpp"
#include "layout_marks.hpp"
#include "support/profile.hpp"
#include "support/stop.hpp"
#include "vantor_dom/focus.hpp"

namespace vantor_dom {

namespace {

std::optional<NodeId> find_root_element(const BaseDocument& doc) {
    for (NodeId child : doc.root_node().children) {
        if (doc.node(child).kind == NodeKind::Element) {
            return child;
        }
    }
    return std::nullopt;
}

// Saturating conversion of a window size to unsigned 32 bits.
std::uint32_t window_pixels(float v) {
    if (!(v > 0)) {
        return 0;
    }
    if (v > 4294967040.0f) {
        return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(v);
}

// A box taken over from another parent brings the boxes below it, built for the depth they had
// there. Where the depth limit now falls elsewhere among them, a box it reaches that still has its
// content, or one it cut that now lies above it, is damaged so that the walk builds it again as a
// fresh resolve would; an anonymous block is made by its container, which is damaged instead.
void damage_depth_cuts_moved(BaseDocument& doc, NodeId moved, std::uint32_t depth) {
    std::vector<std::pair<NodeId, std::uint32_t>> stack{{moved, depth}};
    while (!stack.empty()) {
        auto [id, at] = stack.back();
        stack.pop_back();
        Node& n = doc.node(id);
        const bool cut = (n.flags & layout::kFlagContentPastDepth) != 0;
        if (cut != (at >= layout::kMaxBoxDepth)) {
            Node* builder =
                (n.flags & kFlagGenerated) != 0 && n.layout_parent ? doc.nodes().get(*n.layout_parent) : &n;
            layout::set_full_damage(builder ? *builder : n);
            continue;
        }
        if (cut || !n.layout_children) {
            continue;
        }
        for (NodeId child : *n.layout_children) {
            if (doc.nodes().get(child)) {
                stack.push_back({child, at + 1});
            }
        }
    }
}

void refresh_anonymous_block_styles(BaseDocument& doc, NodeId id) {
    // An anonymous block takes its container's inherited styles when it is made; a restyle of the
    // container that keeps its boxes (not yet flushed to layout) must reach the wrapped content.
    const Node& n = doc.node(id);
    if (!n.layout_children || !n.style_data || !n.style_data->primary ||
        n.layout_style_source == n.style_data->primary) {
        return;
    }
    css_engine::ComputedStyleRef container = n.style_data->primary;
    for (NodeId child : *n.layout_children) {
        Node& c = doc.node(child);
        if (c.kind != NodeKind::AnonymousBlock || (c.flags & kFlagGenerated) == 0 || !c.style_data) {
            continue;
        }
        css_engine::ComputedStyleRef fresh;
        {
            std::shared_lock guard(*doc.style_lock());
            fresh = css_engine::anonymous_box_style(*container);
        }
        if (c.style_data->primary && *c.style_data->primary == *fresh) {
            continue;
        }
        c.style_data->primary = std::move(fresh);
        layout::set_full_damage(c);
        // Its text is built again, so it is laid out again, whatever the container's damage was.
        c.clear_layout_cache();
        for (std::optional<NodeId> up = id; up; up = doc.node(*up).layout_parent) {
            doc.node(*up).clear_layout_cache();
        }
    }
}

void clear_resolved_damage(BaseDocument& doc) {
    // Every node with damage, a dirty flag or a set `dirty_descendants` lies below a marked
    // parent, through its parent's children, generated boxes or pseudo-elements.
    std::vector<NodeId> stack{0};
    auto visit = [&](NodeId id) {
        if (layout::needs_layout_visit(doc.node(id)) ||
            doc.node(id).dirty_descendants.load(std::memory_order_relaxed)) {
            stack.push_back(id);
        }
    };
    while (!stack.empty()) {
        Node& n = doc.node(stack.back());
        stack.pop_back();
        if (n.style_data) {
            n.style_data->damage = 0;
        }
        n.dirty_descendants.store(false, std::memory_order_relaxed);
        n.flags &= ~layout::kFlagLayoutDirty;
        for (NodeId child : n.children) {
            visit(child);
        }
        if (n.layout_children) {
            for (NodeId child : *n.layout_children) {
                const Node* c = doc.nodes().get(child);
                if (c && (c->flags & kFlagGenerated) != 0) {
                    visit(child);
                }
            }
        }
        for (const std::optional<NodeId>& pseudo : {n.before, n.after}) {
            if (pseudo) {
                visit(*pseudo);
            }
        }
    }
}

}  // namespace

void BaseDocument::resolve(double time) {
    support::ProfileScope scope("BaseDocument::resolve");
    if (!find_root_element(*this)) {
        return;
    }
    {
        support::ProfileScope phase("resolve: handle_messages");
        handle_messages();
    }
    {
        support::ProfileScope phase("resolve: scroll_animation");
        step_scroll_animation();
    }
    resolve_styles_and_layout(time);
    // The pointer may rest over another node now, or have lost the hovered one with its subtree.
    // The hover goes to what is under it, with its styles in this resolve's layout; what the new
    // hover changes is not hit tested again until the next resolve, so a hover style that moves
    // its node away cannot flicker within one.
    if (hover_follows_layout()) {
        resolve_styles_and_layout(time);
        refresh_cursor(*this);
    }
    {
        support::ProfileScope phase("resolve: subdocs");
        resolve_sub_documents(time);
    }
}

void BaseDocument::resolve_styles_and_layout(double time) {
    NodeId root = *find_root_element(*this);
    // Box construction and the inline roots' flattening both move layout parents.
    std::vector<std::pair<NodeId, std::uint32_t>> chains = state_chains(*this);
    NodeInstanceSet settled;
    {
        support::ProfileScope phase("resolve: stylist (style recalc)");
        run_style_recalc(time);
    }
    {
        support::ProfileScope phase("resolve: propagate_damage_flags");
        propagate_damage_flags(root, &settled);
    }
    {
        support::ProfileScope phase("resolve: layout_children (box construction)");
        resolve_layout_children(settled);
    }
    {
        support::ProfileScope phase("resolve: deferred_tasks");
        resolve_deferred_tasks();
    }
    {
        support::ProfileScope phase("resolve: flush_styles_to_layout");
        flush_styles_to_layout_impl(root, nullptr);
    }
    {
        support::ProfileScope phase("resolve: layout");
        run_root_layout();
    }
    if (state_chains(*this) != chains) {
        follow_state_chains(*this);
    }
    {
        support::ProfileScope phase("resolve: clear_damage");
        clear_resolved_damage(*this);
    }
}

void BaseDocument::resolve_layout_children(NodeInstanceSet& settled) {
    struct Item {
        NodeId id;
        std::uint32_t depth;
    };
    std::vector<Item> stack{{0, 0}};
    // Nodes a rebuild no longer lists; whether another box took them is known once all are built.
    std::vector<NodeId> dropped = std::move(unlisted_by_moves_);
    unlisted_by_moves_.clear();
    // Each box asks whether its inline children hold a block; in a deep chain of inlines every
    // level would walk the rest of the chain again.
    BlockContentMemo block_content;
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        support::ProfileScope scope("resolve_layout_children_recursive");
        // A box waiting here can be gone before its turn: building a box's children removes the
        // boxes it generated before (pseudo-elements, anonymous blocks).
        if (nodes_->get(item.id) == nullptr) {
            continue;
        }
        // Deeper than the table has nodes, the walk has been round a circle of box lists.
        if (item.depth > nodes_->capacity()) {
            support::stop("resolve_layout_children: the box lists lead round in a circle");
        }
        Node& n = node(item.id);
        std::uint16_t damage = n.style_data ? n.style_data->damage : layout::kAllDamage;
        // A box list that still names a removed node is built again, whatever damage reached it.
        const bool names_removed_node =
            n.layout_children && std::any_of(n.layout_children->begin(), n.layout_children->end(),
                                             [&](NodeId child) { return nodes_->get(child) == nullptr; });
        if ((damage & layout::kBoxRebuildTest) != 0 || names_removed_node) {
            // Propagation takes the relayout bit off what it handed up, so damage that still has
            // it came later, from building a box above (an inline root brings the pseudo-elements
            // of its atomic inlines up to date): no cache above was cleared for it, and a hit
            // there would skip the text this rebuild makes.
            if (n.style_data && (damage & damage::kRelayout) != 0) {
                std::optional<NodeId> up = item.id;
                for (std::size_t steps = 0; up && steps < nodes_->capacity(); ++steps) {
                    Node* ancestor = nodes_->get(*up);
                    if (!ancestor) {
                        break;
                    }
                    ancestor->clear_layout_cache();
                    up = ancestor->layout_parent;
                }
            }
            std::vector<NodeId> old;
            if (n.layout_children) {
                old = std::move(*n.layout_children);
                n.layout_children.reset();
                for (NodeId child : old) {
                    Node* c = nodes_->get(child);
                    if (c && (c->flags & kFlagGenerated) == 0) {
                        // What the rebuild lists or holds names this box again; what it lets go
                        // must not.
                        c->leave_layout_parent(item.id);
                    } else if (c) {
                        // What an anonymous block listed is left to the nodes that wrap it.
                        if (c->layout_children) {
                            dropped.insert(dropped.end(), c->layout_children->begin(),
                                           c->layout_children->end());
                        }
                        layout::remove_generated_box(*this, child);
                    }
                }
            }
            std::sort(old.begin(), old.end());
            std::vector<NodeId> children;
            std::optional<NodeId> anonymous_block;
            if (item.depth < layout::kMaxBoxDepth) {
                node(item.id).flags &= ~layout::kFlagContentPastDepth;
                layout::collect_layout_children(*this, item.id, children, anonymous_block, block_content);
            } else {
                Node& deep = node(item.id);
                deep.flags &= ~(kFlagInlineRoot | kFlagTableRoot);
                deep.flags |= layout::kFlagContentPastDepth;
                if (ElementData* e = deep.element_data()) {
                    e->inline_layout_data.reset();
                }
            }
            // A child that was not a box of this node before was laid out by another one (a table
            // that took its rows' cells, an inline root that took its spans' content) or by none:
            // the boxes it kept from then are not its own.
            for (NodeId child : children) {
                if (!std::binary_search(old.begin(), old.end(), child)) {
                    Node& c = node(child);
                    layout::set_full_damage(c);
                    c.clear_layout_cache();
                    // Damage was handed up over the old boxes, where a node moved here since may
                    // not have been reached (a row walks its DOM children): hand on what lies below
                    // it now, so that no cache under it outlives a change. Below a node it has
                    // been through this resolve it would find only what it left there (building
                    // the boxes above stops at boxes), so that node only loses the relayout bit
                    // again: walking its subtree at every level of a deep tree costs the square of
                    // the depth.
                    if (!settled.contains(*nodes_, child)) {
                        propagate_damage_flags(child, &settled);
                    } else if (c.style_data) {
                        c.style_data->damage &= static_cast<std::uint16_t>(~damage::kRelayout);
                    }
                    // It may keep a layout equal to the one it had there, yet must be rounded here.
                    c.layout_parent = item.id;
                    layout::mark_layout_moved(*nodes_, c);
                    damage_depth_cuts_moved(*this, child, item.depth + 1);
                }
            }
            std::vector<NodeId> listed = children;
            std::sort(listed.begin(), listed.end());
            for (NodeId child : old) {
                if (nodes_->get(child) && !std::binary_search(listed.begin(), listed.end(), child)) {
                    dropped.push_back(child);
                }
            }
            children.shrink_to_fit();
            for (std::size_t i = 0; i < children.size(); ++i) {
                node(children[i]).box_index = static_cast<std::uint32_t>(i);
            }
            node(item.id).layout_children = std::move(children);
        } else {
            refresh_anonymous_block_styles(*this, item.id);
        }
        Node& self = node(item.id);
        layout::clear_box_rebuild(self);
        if (!self.layout_children) {
            continue;
        }
        const std::vector<NodeId>& children = *self.layout_children;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            Node& c = node(*it);
            c.layout_parent = item.id;
            // Nothing below an unmarked child has damage, so none of its boxes change.
            if (layout::needs_layout_visit(c)) {
                stack.push_back({*it, item.depth + 1});
            }
        }
    }
    layout::release_unlisted_boxes(*this, dropped);
}

void BaseDocument::resolve_deferred_tasks() {
    support::ProfileScope scope("BaseDocument::resolve_deferred_tasks");
    std::vector<DeferredTask> tasks = std::move(deferred_tasks);
    deferred_tasks.clear();
    support::ProfileScope count("deferred tasks");
    std::sort(tasks.begin(), tasks.end(),
              [](const DeferredTask& a, const DeferredTask& b) { return a.node < b.node; });
    tasks.erase(std::unique(tasks.begin(), tasks.end(),
                            [](const DeferredTask& a, const DeferredTask& b) { return a.node == b.node; }),
                tasks.end());
    std::vector<std::pair<std::unique_ptr<rich_text::TextLayout>, NodeId>> built;
    built.reserve(tasks.size());
    for (DeferredTask& task : tasks) {
        built.push_back(run_deferred_task(std::move(task)));
    }
    for (auto& [layout, id] : built) {
        Node& n = node(id);
        n.clear_layout_cache();
        n.expect_element_data().inline_layout_data = std::move(layout);
        inline_lines_.erase(id);
    }
    deferred_tasks.clear();
}

std::pair<std::unique_ptr<rich_text::TextLayout>, NodeId> BaseDocument::run_deferred_task(DeferredTask task) {
    support::ProfileScope scope("build_inline_layout");
    layout_counters.text_layouts_built++;
    float scale = viewport().scale * viewport().zoom;
    auto fonts = font_context().lock();
    layout::build_inline_layout_into(*this, layout_context(), *fonts, *task.layout, scale, task.node);
    return {std::move(task.layout), task.node};
}

void BaseDocument::resolve_sub_documents(double time) {
    bool animating = false;
    std::vector<NodeId> hosts(sub_document_hosts.begin(), sub_document_hosts.end());
    for (NodeId id : hosts) {
        Node* host = nodes_->get(id);
        ElementData* element = host ? host->element_data() : nullptr;
        auto* sub = element ? std::get_if<SubDocumentData>(&element->special_data) : nullptr;
        if (!sub || !sub->document) {
            continue;
        }
        float factor = viewport().scale * viewport().zoom;
        float width = host->final_layout.size.width * factor;
        float height = host->final_layout.size.height * factor;
        DocumentGuard guard = sub->document->borrow_mut();
        {
            ViewportGuard change = guard->viewport_mut();
            change->scale = viewport().scale;
            change->zoom = viewport().zoom;
            change->color_scheme = viewport().color_scheme;
            change->window_width = window_pixels(width);
            change->window_height = window_pixels(height);
        }
        guard->resolve(time);
        animating = animating || guard->is_animating();
    }
    subdocuments_animating = animating;
}

bool BaseDocument::is_animating() const {
    return animations_running || has_sourced_canvas || subdocuments_animating || scroll_animation.active;
}

}  // namespace vantor_dom
