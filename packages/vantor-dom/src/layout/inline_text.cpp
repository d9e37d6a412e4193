// The text of one inline formatting context: every text node in document order with its style,
// every atomic inline as a placeholder box, shaped once into a text layout that inline layout
// later only breaks into lines.
#include "inline_text.hpp"

#include "box_tree.hpp"
#include "rich_text/text_case.hpp"
#include "support/profile.hpp"
#include "support/stop.hpp"
#include "support/utf8.hpp"
#include "vantor_dom/layout/text_style.hpp"

namespace vantor_dom::layout {

namespace css = css_engine;
namespace rt = rich_text;

namespace {

// Flattens the content of one inline root into a single text layout. The builder entry point picks
// the root's text style, white-space mode and case transform, pushes an inside list marker if
// there is one, then hands each child to a collector that walks it with an explicit stack. Inline
// elements become style spans, text is pushed under its parent's mode and transform, and other
// boxes become placeholders. The builder is shared state: its spans and current white-space mode
// must be unwound in the reverse of the order they were set.
rt::WhiteSpaceMode white_space_of(const css::ComputedStyle& style) {
    switch (style.text->white_space_collapse) {
        case css::WhiteSpaceCollapse::Collapse:
            return rt::WhiteSpaceMode::Collapse;
        case css::WhiteSpaceCollapse::PreserveBreaks:
            return rt::WhiteSpaceMode::PreserveBreaks;
        default:
            return rt::WhiteSpaceMode::Preserve;
    }
}

css::TextTransform transform_of(const Node& n) {
    const css::ComputedStyle* style = n.primary_styles();
    return style ? style->text->text_transform : css::TextTransform::None;
}

// Position is tested before float, so a box that is both absolute and floated counts as OutOfFlow.
// A node without styles counts as InFlow.
rt::InlineBoxKind inline_box_kind(const Node& n) {
    const css::ComputedStyle* style = n.primary_styles();
    if (!style) {
        return rt::InlineBoxKind::InFlow;
    }
    const css::BoxGroup& box = *style->box;
    if (box.position == css::Position::Absolute || box.position == css::Position::Fixed) {
        return rt::InlineBoxKind::OutOfFlow;
    }
    return box.float_ == css::Float::None ? rt::InlineBoxKind::InFlow : rt::InlineBoxKind::Floated;
}

// These elements are placed as one box even when their computed display is plain inline, so an img
// with display inline still becomes a placeholder rather than a style span.
bool is_atomic_inline_name(std::string_view local) {
    return local == "img" || local == "svg" || local == "input" || local == "button" || local == "textarea";
}

// Walks the content of an inline root in document order. Inline elements open a style span that
// closes after their content, and the white-space mode in force is restored when a span closes.
class InlineRunCollector {
  public:
    InlineRunCollector(BaseDocument& doc, rt::TreeBuilder& builder) : doc_(doc), builder_(builder) {}

    void collect(NodeId layout_parent, NodeId node, rt::WhiteSpaceMode mode, css::TextTransform transform) {
        stack_.push_back(Step{Step::Visit, layout_parent, node, mode, transform});
        while (!stack_.empty()) {
            // Copied before the pop, since visit() pushes onto the same vector and a reference
            // into it would not survive.
            Step step = stack_.back();
            stack_.pop_back();
            if (step.kind == Step::CloseSpan) {
                builder_.pop_style_span();
                builder_.set_white_space_mode(step.mode);
                continue;
            }
            visit(step);
        }
    }

  private:
    // Pending work: a node still to visit, or a span to close once everything pushed above it has
    // been handled. A CloseSpan step uses only its mode.
    struct Step {
        enum Kind { Visit, CloseSpan } kind;
        NodeId layout_parent;
        NodeId node;
        rt::WhiteSpaceMode mode;  // for a visit: the caller's mode; for a close: the mode to restore
        css::TextTransform transform;
    };

    // Pushes in reverse because the stack pops last in, first out. With children a and b, the
    // pushes are after, b, a, before, and the visits run before, a, b, after.
    void push_children(const Node& n, NodeId layout_parent, rt::WhiteSpaceMode mode,
                       css::TextTransform transform, bool with_pseudos) {
        if (with_pseudos && n.after) {
            stack_.push_back(Step{Step::Visit, layout_parent, *n.after, mode, transform});
        }
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) {
            stack_.push_back(Step{Step::Visit, layout_parent, *it, mode, transform});
        }
        if (with_pseudos && n.before) {
            stack_.push_back(Step{Step::Visit, layout_parent, *n.before, mode, transform});
        }
    }

    void visit(const Step& step) {
        Node& n = doc_.node(step.node);
        // Set before any early return, so even comments and undisplayed nodes get the link that
        // mark_layout_change later follows upwards.
        n.layout_parent = step.layout_parent;
        const css::ComputedStyle* style = n.primary_styles();
        rt::WhiteSpaceMode mode = style ? white_space_of(*style) : step.mode;
        css::TextTransform child_transform = transform_of(n);
        switch (n.kind) {
            case NodeKind::Comment:
                return;
            case NodeKind::Text:
                // Text takes the mode and transform handed down by its parent step, not values
                // read from the text node itself.
                push_text(n.text_data()->content, step.transform, step.mode);
                return;
            case NodeKind::Document:
                support::unreachable("internal error: entered unreachable code");
            case NodeKind::Element:
            case NodeKind::AnonymousBlock:
                break;
        }
        const std::string& local = n.expect_element_data().name.local;
        // Must come before the atomic check below, which would otherwise give a hidden input a
        // placeholder box.
        if (local == "input") {
            const std::string* type = n.attr("type");
            if (type && *type == "hidden") {
                return;
            }
        }
        css::Display d = display_of(n);
        if (style && d.is_none()) {
            return;
        }
        // The element gets neither box nor span, so its children keep the layout parent it was
        // given itself.
        if (style && d.is_contents()) {
            push_children(n, step.layout_parent, step.mode, step.transform, true);
            return;
        }
        bool inline_flow = d.outside == css::DisplayOutside::Inline && d.inside == css::DisplayInside::Flow;
        if (!inline_flow || is_atomic_inline_name(local)) {
            // The walk stops here: the content of the box is not part of this text, and its
            // descendants' layout parents are not set by this collector.
            builder_.push_inline_box(rt::InlineBox{step.node, 0, 0, 0, inline_box_kind(n)});
            return;
        }
        if (local == "br") {
            rt::WhiteSpaceMode before = builder_.white_space_mode();
            builder_.push_style_span(builder_style(n));
            // Under a collapsing mode the newline would be treated as ordinary white space and the
            // forced break lost.
            builder_.set_white_space_mode(rt::WhiteSpaceMode::Preserve);
            builder_.push_text("\n");
            builder_.set_white_space_mode(before);
            builder_.pop_style_span();
            return;
        }
        builder_.push_style_span(builder_style(n));
        // Pushed before the children so that it pops after all of them, and before the mode
        // changes so that it saves the outer mode.
        stack_.push_back(Step{Step::CloseSpan, 0, 0, builder_.white_space_mode(), child_transform});
        builder_.set_white_space_mode(mode);
        // The inline element itself becomes the layout parent of its children, although it is a
        // span and not a box.
        push_children(n, step.node, mode, child_transform, true);
    }

    rt::TextStyle builder_style(const Node& n) const {
        const css::ComputedStyle* style = n.primary_styles();
        return style ? text_style_from_computed(*style, n.id) : default_text_style();
    }

    void push_text(const std::string& content, css::TextTransform transform, rt::WhiteSpaceMode mode) {
        // Set for every text node, so the result does not depend on the mode left by whatever was
        // pushed before.
        builder_.set_white_space_mode(mode);
        switch (transform) {
            case css::TextTransform::Uppercase:
                // The case is changed before the builder sees the text, so "abc" is shaped as
                // "ABC" and the layout holds the converted string.
                builder_.push_text(rt::to_upper_case(content));
                return;
            case css::TextTransform::Lowercase:
                builder_.push_text(rt::to_lower_case(content));
                return;
            default:
                builder_.push_text(content);
                return;
        }
    }

    BaseDocument& doc_;
    rt::TreeBuilder& builder_;
    // Empty whenever collect() returns, so one collector can serve several calls in a row.
    std::vector<Step> stack_;
};

}  // namespace

void build_inline_layout_into(BaseDocument& doc, rt::LayoutContext& context, rt::FontContext& fonts,
                              rt::TextLayout& out, float scale, NodeId root_id) {
    support::ProfileScope scope("build_inline_layout_into");
    const Node& root = doc.node(root_id);
    const css::ComputedStyle* style = root.primary_styles();
    const css::ComputedStyle* base = style;
    // A root without styles of its own borrows its parent's for the text style; the default style
    // is used only if that is missing too.
    if (!base && root.parent) {
        base = doc.node(*root.parent).primary_styles();
    }
    rt::TextStyle root_style = base ? text_style_from_computed(*base, root_id) : default_text_style();
    rt::TreeBuilder builder = context.tree_builder(fonts, scale, root_style);
    rt::WhiteSpaceMode mode = style ? white_space_of(*style) : rt::WhiteSpaceMode::Collapse;
    css::TextTransform transform = transform_of(root);
    // Needed before the marker, which goes straight to the builder without passing through the
    // collector's push_text.
    builder.set_white_space_mode(mode);

    if (const ElementData* element = root.element_data(); element && element->list_item_data) {
        // Only an inside marker is part of the text, and it is pushed first so that it leads the
        // first line. A character marker U+2022 becomes "• " with a space added, while a string
        // marker is used as it stands.
        if (std::holds_alternative<MarkerInside>(element->list_item_data->position)) {
            const ListMarker& marker = element->list_item_data->marker;
            if (const auto* c = std::get_if<MarkerChar>(&marker)) {
                std::string text;
                support::append_utf8(text, c->value);
                builder.push_text(text + " ");
            } else {
                builder.push_text(std::get<MarkerString>(marker).value);
            }
        }
    }

    InlineRunCollector collector(doc, builder);
    const Node& r = doc.node(root_id);
    std::vector<NodeId> content;
    if (r.before) {
        content.push_back(*r.before);
    }
    content.insert(content.end(), r.children.begin(), r.children.end());
    if (r.after) {
        content.push_back(*r.after);
    }
    // The root is not visited itself: its style is already the builder's root style, so no span is
    // opened for it. Each call closes the spans it opened before the next sibling starts.
    for (NodeId id : content) {
        collector.collect(root_id, id, mode, transform);
    }
    out = builder.build();
}

}  // namespace vantor_dom::layout
