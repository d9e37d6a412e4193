#include "vantor_dom/style/damage.hpp"

#include "layout/layout_marks.hpp"
#include "support/profile.hpp"
#include "support/stop.hpp"
#include "vantor_dom/document.hpp"

namespace vantor_dom {

namespace {

using css_engine::ComputedStyle;
using css_engine::DisplayInside;
using css_engine::DisplayOutside;
using css_engine::Overflow;

constexpr std::uint16_t kRelayoutOnly =
    damage::kRepaint | damage::kStackingContext | damage::kOverflow | damage::kRelayout;
// One of the three box-reconstruction bits, which are always set together.
constexpr std::uint16_t kReconstruct = 0x10;

bool is_scroll_container(Overflow o) {
    return o == Overflow::Hidden || o == Overflow::Scroll || o == Overflow::Auto;
}

bool is_multicol(const ComputedStyle& s) {
    return s.misc->column_count.has_value() || s.misc->column_width.has_value();
}

}  // namespace

std::uint16_t compute_layout_damage(const ComputedStyle& a, const ComputedStyle& b, bool pseudo) {
    const auto& box_a = *a.box;
    const auto& box_b = *b.box;
    if (!(box_a.display == box_b.display) || box_a.float_ != box_b.float_ ||
        box_a.position != box_b.position) {
        return damage::kAll;
    }
    if (a.ui->visibility != b.ui->visibility || !(a.font == b.font)) {
        return damage::kAll;
    }
    const auto& display = box_b.display;
    if (display.outside == DisplayOutside::Block && display.inside == DisplayInside::Flow) {
        if (is_scroll_container(box_a.overflow_x) != is_scroll_container(box_b.overflow_x) ||
            is_multicol(a) != is_multicol(b) || a.misc->column_span_all != b.misc->column_span_all ||
            (a.flex->align_content.keyword == css_engine::AlignKeyword::Normal) !=
                (b.flex->align_content.keyword == css_engine::AlignKeyword::Normal)) {
            return damage::kAll;
        }
    }
    if (display.list_item) {
        if (a.ui->list_style_position != b.ui->list_style_position ||
            !(a.ui->list_style_image == b.ui->list_style_image)) {
            return damage::kAll;
        }
        if (b.ui->list_style_image.kind == css_engine::Image::Kind::None &&
            !(a.ui->list_style_type == b.ui->list_style_type)) {
            return damage::kAll;
        }
    }
    if (pseudo && !(a.content == b.content)) {
        return damage::kAll;
    }
    if (a.text->direction != b.text->direction || a.misc->unicode_bidi != b.misc->unicode_bidi) {
        return damage::kAll;
    }
    if (!a.text.same_record(b.text)) {
        const auto& t = *a.text;
        const auto& u = *b.text;
        if (t.white_space_collapse != u.white_space_collapse || t.text_transform != u.text_transform ||
            t.word_break != u.word_break || t.overflow_wrap != u.overflow_wrap ||
            !(t.letter_spacing == u.letter_spacing) || !(t.word_spacing == u.word_spacing) ||
            t.text_rendering != u.text_rendering || !(t.line_height == u.line_height) ||
            t.text_wrap_mode != u.text_wrap_mode) {
            return damage::kAll;
        }
    }
    return kRelayoutOnly;
}

DisplayInside recorded_inner_display(const Node& node) {
    switch (node.display_kind.outer) {
        case DisplayOuter::None:
            return DisplayInside::None;
        case DisplayOuter::Contents:
            return DisplayInside::Contents;
        default:
            break;
    }
    switch (node.display_kind.inner) {
        case DisplayInner::Flow:
        case DisplayInner::Ruby:
            return node.display_kind.outer == DisplayOuter::InternalTable ? DisplayInside::TableCell
                                                                          : DisplayInside::Flow;
        case DisplayInner::FlowRoot:
            return DisplayInside::FlowRoot;
        case DisplayInner::Flex:
            return DisplayInside::Flex;
        case DisplayInner::Grid:
            return DisplayInside::Grid;
        case DisplayInner::Table:
            return DisplayInside::Table;
    }
    support::stop("internal error: entered unreachable code");
}

std::uint16_t BaseDocument::propagate_damage_flags(NodeId start, NodeInstanceSet* settled) {
    support::ProfileScope scope("BaseDocument::propagate_damage_flags");
    // Post-order over an explicit stack: a deep tree must not exhaust the call stack.
    struct Frame {
        Node* node;
        const std::vector<NodeId>* children;  // DOM or layout children
        std::size_t next = 0;
        int pseudo = 0;  // 0 before ::before, 1 before ::after, 2 done; only with DOM children
        std::uint16_t value = 0;
        // With layout children: the DOM children still to look at for display: contents ones.
        bool contents_scan = false;
        std::size_t next_dom = 0;
    };
    auto open = [](Node& n) {
        Frame f{&n, &n.children, 0, 2, n.style_data->damage};
        // Without a box list it is the DOM children; the element data is looked at only where it
        // decides, since a walk over many spans would miss the cache on each one's.
        bool use_dom = true;
        if (n.layout_children) {
            switch (recorded_inner_display(n)) {
                case DisplayInside::Flow:
                case DisplayInside::FlowRoot:
                case DisplayInside::TableCell:
                case DisplayInside::TableCaption: {
                    const ElementData* element = n.element_data();
                    use_dom = element && element->inline_layout_data;
                    break;
                }
                case DisplayInside::Flex:
                case DisplayInside::Grid:
                    use_dom = false;
                    break;
                default:
                    break;
            }
        }
        if (use_dom) {
            f.pseudo = 0;
        } else {
            f.children = &*n.layout_children;
            f.contents_scan = true;
        }
        return f;
    };
    Node& first = node(start);
    if (!first.style_data) {
        return 0;
    }
    std::vector<Frame> stack;
    stack.push_back(open(first));
    std::uint16_t result = 0;
    while (!stack.empty()) {
        Frame& top = stack.back();
        std::optional<NodeId> child;
        if (top.next < top.children->size()) {
            child = (*top.children)[top.next++];
        } else if (top.contents_scan) {
            // A display: contents child is no box of this node (its content is), yet a change of
            // its own, such as becoming a box, must reach this node.
            const std::vector<NodeId>& dom = top.node->children;
            while (!child && top.next_dom < dom.size()) {
                // Box construction records the display kind of the contents elements it flattens.
                const Node& c = node(dom[top.next_dom++]);
                if (c.style_data && c.display_kind.outer == DisplayOuter::Contents &&
                    layout::needs_layout_visit(c)) {
                    child = c.id;
                }
            }
            if (!child) {
                top.contents_scan = false;
                continue;
            }
        } else if (top.pseudo == 0) {
            top.pseudo = 1;
            child = top.node->before;
            if (!child) {
                continue;
            }
        } else if (top.pseudo == 1) {
            top.pseudo = 2;
            child = top.node->after;
            if (!child) {
                continue;
            }
        }
        if (child) {
            // A subtree with nothing marked holds no damage to hand up.
            Node& c = node(*child);
            if (c.style_data && layout::needs_layout_visit(c)) {
                // A path longer than the table has nodes has been round a circle of box lists,
                // and would go on until memory runs out.
                if (stack.size() > nodes_->capacity()) {
                    support::stop("propagate_damage_flags: the box lists lead round in a circle");
                }
                stack.push_back(open(c));
            }
            continue;
        }
        // Every child is done: settle this node and hand its value to the parent frame.
        Node& n = *top.node;
        std::uint16_t value = top.value;
        if (value & kReconstruct) {
            value |= kRelayoutOnly;
        }
        std::uint16_t stored = value;
        if (value & (damage::kRelayout | kReconstruct)) {
            n.clear_layout_cache();
            stored &= static_cast<std::uint16_t>(~damage::kRelayout);
        }
        n.style_data->damage = stored;
        if (settled) {
            settled->insert(*nodes_, n.id);
        }
        stack.pop_back();
        if (stack.empty()) {
            result = value;
        } else {
            stack.back().value |= value;
        }
    }
    return result;
}

}  // namespace vantor_dom
