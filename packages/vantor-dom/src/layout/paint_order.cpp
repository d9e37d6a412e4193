// Styles handed to layout, and the order things are painted in: each node's in-flow children
// (paint children), and for each stacking-context root its positioned descendants with a z-index,
// sorted by it.
#include <algorithm>
#include <limits>

#include "box_tree.hpp"
#include "layout_marks.hpp"
#include "stylemap/layout_style.hpp"
#include "support/profile.hpp"
#include "table_layout.hpp"
#include "vantor_dom/resources/image_loading.hpp"

namespace vantor_dom {

namespace bl = box_layout;
namespace css = css_engine;

namespace {

DisplayKind display_kind_of(const css::Display& d) {
    DisplayKind k;
    switch (d.inside) {
        case css::DisplayInside::None:
            return {DisplayOuter::None, DisplayInner::Flow};
        case css::DisplayInside::Contents:
            return {DisplayOuter::Contents, DisplayInner::Flow};
        case css::DisplayInside::Flow:
        case css::DisplayInside::TableCell:
            k.inner = DisplayInner::Flow;
            break;
        case css::DisplayInside::TableCaption:
            return {DisplayOuter::TableCaption, DisplayInner::Flow};
        case css::DisplayInside::FlowRoot:
            k.inner = DisplayInner::FlowRoot;
            break;
        case css::DisplayInside::Flex:
            k.inner = DisplayInner::Flex;
            break;
        case css::DisplayInside::Grid:
            k.inner = DisplayInner::Grid;
            break;
        case css::DisplayInside::Table:
            k.inner = DisplayInner::Table;
            break;
        default:  // table rows, groups and columns
            return {DisplayOuter::InternalTable, DisplayInner::Flow};
    }
    switch (d.outside) {
        case css::DisplayOutside::None:
            k.outer = DisplayOuter::None;
            break;
        case css::DisplayOutside::Inline:
            k.outer = DisplayOuter::Inline;
            break;
        case css::DisplayOutside::Block:
            k.outer = DisplayOuter::Block;
            break;
        case css::DisplayOutside::TableInternal:
            k.outer = DisplayOuter::InternalTable;
            break;
    }
    return k;
}

bool is_flex_or_grid(const Node& n) {
    return n.layout_style &&
           (n.layout_style->display == bl::Display::Flex || n.layout_style->display == bl::Display::Grid);
}

// Where a child reports the positioned descendants it finds: to this node's list, or to a
// stacking context of its own.
bool reports_to_parent(const css::ComputedStyle* child, bool parent_is_flex_or_grid) {
    if (!child) {
        return true;
    }
    const css::BoxGroup& box = *child->box;
    // A translucent or transformed element paints its positioned descendants in its own group or
    // under its own transform, so they are its own to order.
    if (child->effects->opacity != 1.0f || !child->effects->transform.empty()) {
        return false;
    }
    switch (box.position) {
        case css::Position::Relative:
        case css::Position::Absolute:
            return !box.z_index.has_value();
        case css::Position::Fixed:
        case css::Position::Sticky:
            return false;
        case css::Position::Static:
            return !(box.z_index.has_value() && parent_is_flex_or_grid);
    }
    return true;
}

bool is_absolute_or_fixed(const css::ComputedStyle* s) {
    return s && (s->box->position == css::Position::Absolute || s->box->position == css::Position::Fixed);
}

// One slot per layer of the computed background-image. A layer whose URL is unchanged keeps what
// it has (one string comparison); a new URL is taken from the image cache, joins the load in
// flight, or starts the one request for it.
void update_background_image_slots(BaseDocument& doc, NodeId id, const css::ComputedStyle& style) {
    const std::vector<css::Image>& images = style.background->images;
    doc.node(id).expect_element_data().background_images.resize(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const css::Image& layer = images[i];
        std::optional<BackgroundImageData>& slot = doc.node(id).expect_element_data().background_images[i];
        if (layer.kind != css::Image::Kind::Url || layer.url.empty()) {
            slot.reset();
            continue;
        }
        if (slot && slot->url && *slot->url == layer.url) {
            continue;
        }
        std::optional<BackgroundImageData> data = doc.background_image_slot(id, i, layer.url);
        doc.node(id).expect_element_data().background_images[i] = std::move(data);
    }
}

}  // namespace

void BaseDocument::flush_styles_to_layout_impl(NodeId id, std::vector<StackingChild>* enclosing) {
    support::ProfileScope scope("BaseDocument::flush_styles_to_layout_impl");
    std::vector<StackingChild> local;
    Node& n = node(id);
    if (!n.style_data || !n.style_data->primary) {
        return;
    }
    const css::ComputedStyleRef& primary = n.style_data->primary;
    // An unchanged style converts to the same record; the record keeps its style alive, since its
    // calc() values point into it.
    const bool restyled = !n.layout_style || n.layout_style_source != primary;
    if (restyled) {
        if (!n.layout_style) {
            n.layout_style = std::make_unique<bl::LayoutStyle>();
        }
        *n.layout_style = stylemap::layout_style_from_computed(*primary);
        n.layout_style_source = primary;
    }
    n.display_kind = display_kind_of(primary->box->display);
    if ((n.flags & kFlagTableRoot) != 0) {
        layout::refresh_table_context(*this, id);
    }
    if (n.is_element()) {
        update_background_image_slots(*this, id, *primary);
    }

    if (n.layout_children) {
        std::vector<NodeId> children = std::move(*n.layout_children);
        n.layout_children.reset();
        const bool flex_or_grid = is_flex_or_grid(n);
        // A list an earlier flush put in `order` sequence goes back to box order first: the
        // stable sorts below break ties by it, as when the list was just built.
        auto by_box_index = [&](NodeId a, NodeId b) { return node(a).box_index < node(b).box_index; };
        if (flex_or_grid && !std::is_sorted(children.begin(), children.end(), by_box_index)) {
            std::sort(children.begin(), children.end(), by_box_index);
        }
        // What each child's subtree hands up, kept apart per child: the entries are put in order
        // together with the children's own below.
        std::vector<StackingChild> handed;
        std::vector<std::pair<std::size_t, std::size_t>> handed_by_child(children.size());
        for (std::size_t i = 0; i < children.size(); ++i) {
            const NodeId child = children[i];
            const Node& c = node(child);
            const bool to_parent = reports_to_parent(c.primary_styles(), flex_or_grid);
            // An unmarked subtree keeps its conversions, paint order and stacking contexts, unless
            // this node's new style may change where the child's positioned descendants go, or the
            // child hands some to this node's list.
            if (!restyled && !layout::needs_layout_visit(c) &&
                !(to_parent && (c.flags & layout::kFlagReportsStacking) != 0)) {
                continue;
            }
            const std::size_t first = handed.size();
            flush_styles_to_layout_impl(child, to_parent ? &handed : nullptr);
            handed_by_child[i] = {first, handed.size()};
        }
        Node& self = node(id);
        auto key = [&](NodeId child) -> std::int64_t {
            const Node& c = node(child);
            if (self.before == child) {
                return std::numeric_limits<std::int32_t>::min();
            }
            if (self.after == child) {
                return std::numeric_limits<std::int32_t>::max();
            }
            const css::ComputedStyle* cs = c.primary_styles();
            return cs ? cs->box->order : 0;
        };
        auto is_entry = [&](NodeId child) {
            const css::ComputedStyle* cs = node(child).primary_styles();
            return cs && cs->box->z_index && *cs->box->z_index != 0 &&
                   cs->box->position != css::Position::Static;
        };
        // Equal z-indices paint in tree order, so each child's own entry goes before those of its
        // subtree and both before the next child's. In a flex or grid container that order is the
        // `order` sequence, where an absolutely positioned child is no item and counts as 0.
        std::vector<std::size_t> entry_order(children.size());
        for (std::size_t i = 0; i < entry_order.size(); ++i) {
            entry_order[i] = i;
        }
        if (flex_or_grid && children.size() >= 2) {
            auto entry_key = [&](std::size_t i) {
                return is_absolute_or_fixed(node(children[i]).primary_styles()) ? 0 : key(children[i]);
            };
            std::stable_sort(entry_order.begin(), entry_order.end(),
                             [&](std::size_t a, std::size_t b) { return entry_key(a) < entry_key(b); });
        }
        for (std::size_t i : entry_order) {
            if (is_entry(children[i])) {
                local.push_back(
                    StackingChild{children[i], 0, 0, *node(children[i]).primary_styles()->box->z_index});
            }
            auto [first, last] = handed_by_child[i];
            local.insert(local.end(), handed.begin() + static_cast<std::ptrdiff_t>(first),
                         handed.begin() + static_cast<std::ptrdiff_t>(last));
        }
        if (flex_or_grid && children.size() >= 2) {
            std::stable_sort(children.begin(), children.end(),
                             [&](NodeId a, NodeId b) { return key(a) < key(b); });
        }
        if (!self.paint_children) {
            self.paint_children.emplace();
        }
        std::vector<NodeId>& paint = *self.paint_children;
        paint.clear();
        paint.reserve(children.size());
        for (NodeId child : children) {
            if (!is_entry(child)) {
                paint.push_back(child);
            }
        }
        if (paint.size() >= 2) {
            auto paint_key = [&](NodeId child) -> int {
                const css::ComputedStyle* cs = node(child).primary_styles();
                if (!cs) {
                    return 0;
                }
                if (flex_or_grid) {
                    return is_absolute_or_fixed(cs) ? 0 : cs->box->order;
                }
                return (cs->box->float_ != css::Float::None ? 1 : 0) + (is_absolute_or_fixed(cs) ? 2 : 0);
            };
            std::stable_sort(paint.begin(), paint.end(),
                             [&](NodeId a, NodeId b) { return paint_key(a) < paint_key(b); });
        }
        // A child left unvisited above keeps the mark its unchanged subtree was given.
        const bool transform_below = std::any_of(children.begin(), children.end(), [&](NodeId child) {
            const Node& c = node(child);
            const css::ComputedStyle* cs = c.primary_styles();
            return c.has_transform_below() || (cs && !cs->effects->transform.empty());
        });
        self.flags = transform_below ? self.flags | kFlagTransformBelow : self.flags & ~kFlagTransformBelow;
        self.layout_children = std::move(children);
    } else {
        n.paint_children.reset();
        n.flags &= ~kFlagTransformBelow;
    }

    Node& self = node(id);
    if (enclosing && !local.empty()) {
        self.flags |= layout::kFlagReportsStacking;
    } else {
        self.flags &= ~layout::kFlagReportsStacking;
    }
    if (enclosing) {
        // A node that no longer roots a stacking context must not keep the one it had.
        self.stacking_context.reset();
        enclosing->insert(enclosing->end(), local.begin(), local.end());
        return;
    }
    std::stable_sort(local.begin(), local.end(),
                     [](const StackingChild& a, const StackingChild& b) { return a.z_index < b.z_index; });
    auto context = std::make_unique<StackingContext>();
    context->negative_split = static_cast<std::uint32_t>(
        std::count_if(local.begin(), local.end(), [](const StackingChild& c) { return c.z_index < 0; }));
    context->children = std::move(local);
    self.stacking_context = std::move(context);
    stacking_roots_.push_back(id);
}

void BaseDocument::place_stacking_contexts() {
    // A root that lost its context since (no longer a root, removed, its id given to another
    // node) leaves the list.
    std::sort(stacking_roots_.begin(), stacking_roots_.end());
    stacking_roots_.erase(std::unique(stacking_roots_.begin(), stacking_roots_.end()), stacking_roots_.end());
    std::erase_if(stacking_roots_, [&](NodeId root) {
        const Node* r = nodes_->get(root);
        return !r || !r->stacking_context;
    });
    for (NodeId root : stacking_roots_) {
        Node* r = nodes_->get(root);
        for (StackingChild& entry : r->stacking_context->children) {
            float x = 0, y = 0;
            std::optional<NodeId> p = node(entry.id).layout_parent;
            while (p && *p != root) {
                const Node& between = node(*p);
                x += between.final_layout.location.x - static_cast<float>(between.scroll_x);
                y += between.final_layout.location.y - static_cast<float>(between.scroll_y);
                p = between.layout_parent;
            }
            entry.offset_x = x;
            entry.offset_y = y;
        }
        r->stacking_context->compute_bounds(*nodes_);
    }
}

}  // namespace vantor_dom
