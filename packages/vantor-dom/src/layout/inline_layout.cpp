// One inline formatting context laid out: its atomic inline boxes through the layout callbacks,
// its text broken into lines at a width chosen from the space available, the lines aligned, and the
// inline boxes placed where the lines put them. The text engine works in device pixels; everything
// stored and returned here is in CSS pixels.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "css_engine/computed_style.hpp"
#include "document_layout.hpp"
#include "layout_marks.hpp"
#include "support/profile.hpp"
#include "support/stop.hpp"

namespace vantor_dom {

namespace bl = box_layout;
namespace css = css_engine;
namespace rt = rich_text;

namespace {

rt::Alignment line_alignment(const css::ComputedStyle* style) {
    if (!style) {
        return rt::Alignment::Start;
    }
    switch (style->text->text_align) {
        case css::TextAlign::Start:
        case css::TextAlign::MatchParent:
            return rt::Alignment::Start;
        case css::TextAlign::End:
            return rt::Alignment::End;
        case css::TextAlign::Left:
        case css::TextAlign::LegacyLeft:
            return rt::Alignment::Left;
        case css::TextAlign::Right:
        case css::TextAlign::LegacyRight:
            return rt::Alignment::Right;
        case css::TextAlign::Center:
        case css::TextAlign::LegacyCenter:
            return rt::Alignment::Center;
        case css::TextAlign::Justify:
            return rt::Alignment::Justify;
    }
    return rt::Alignment::Start;
}

// Clamps by max first, then min: the minimum wins.
float clamp_min_wins(float v, std::optional<float> min, std::optional<float> max) {
    if (max && v > *max) {
        v = *max;
    }
    if (min && v < *min) {
        v = *min;
    }
    return v;
}

bool is_replaced_element(const Node& n) {
    return n.is_element_named("img") || n.is_element_named("svg") || n.is_element_named("canvas") ||
           n.is_element_named("input") || n.is_element_named("textarea");
}

}  // namespace

bl::LayoutResult BaseDocument::inline_root_layout(NodeId id, const bl::LayoutRequest& request) {
    const bl::LayoutStyle& style = layout::DocumentLayoutTree(*this).style(id);
    std::optional<float> parent_width = request.parent_size.width;
    bl::Edges<float> padding = layout::resolve_edges(style.padding, parent_width);
    bl::Edges<float> border = layout::resolve_edges(style.border, parent_width);
    bl::Size<float> pb{padding.left + padding.right + border.left + border.right,
                       padding.top + padding.bottom + border.top + border.bottom};
    layout::StyleSizes sizes = layout::resolve_style_sizes(style, request, pb);
    bl::OptionalSize node_size;
    auto pick = [&](std::optional<float> known, std::optional<float> min, std::optional<float> max,
                    std::optional<float> style_size, float floor) -> std::optional<float> {
        std::optional<float> v = known;
        if (!v && min && max && *min >= *max) {
            v = min;
        }
        if (!v) {
            v = style_size;
        }
        if (v) {
            v = std::max(*v, floor);
        }
        return v;
    };
    node_size.width =
        pick(request.known_dimensions.width, sizes.min.width, sizes.max.width, sizes.size.width, pb.width);
    node_size.height = pick(request.known_dimensions.height, sizes.min.height, sizes.max.height,
                            sizes.size.height, pb.height);
    if (request.run_mode == bl::RunMode::ComputeSize && node_size.width && node_size.height) {
        return bl::LayoutResult::from_size({*node_size.width, *node_size.height});
    }
    support::ProfileScope scope("BaseDocument::compute_inline_layout");
    bl::LayoutRequest inner = request;
    inner.known_dimensions = node_size;
    return compute_inline_layout(id, inner);
}

bl::LayoutResult BaseDocument::compute_inline_layout(NodeId id, const bl::LayoutRequest& request) {
    layout::DocumentLayoutTree tree(*this);
    Node& root = node(id);
    ElementData& element = root.expect_element_data();
    if (!element.inline_layout_data) {
        support::stop("BaseDocument::compute_inline_layout: an inline root without a text layout");
    }
    std::unique_ptr<rt::TextLayout> text = std::move(element.inline_layout_data);
    struct PutBack {
        BaseDocument& doc;
        NodeId id;
        std::unique_ptr<rt::TextLayout>& text;
        ~PutBack() { doc.node(id).expect_element_data().inline_layout_data = std::move(text); }
    } put_back{*this, id, text};

    const bl::LayoutStyle& style = tree.style(id);
    const css::ComputedStyle* computed = root.primary_styles();
    const float scale = viewport().scale * viewport().zoom;
    const bl::OptionalSize& parent = request.parent_size;

    // 1. Box metrics.
    bl::Edges<float> margin = layout::resolve_margins(style.margin, parent.width);
    bl::Edges<float> padding = layout::resolve_edges(style.padding, parent.width);
    bl::Edges<float> border = layout::resolve_edges(style.border, parent.width);
    bl::Size<float> pb{padding.left + padding.right + border.left + border.right,
                       padding.top + padding.bottom + border.top + border.bottom};
    bl::Size<float> gutter{style.overflow.y == bl::Overflow::Scroll ? style.scrollbar_width : 0.0f,
                           style.overflow.x == bl::Overflow::Scroll ? style.scrollbar_width : 0.0f};
    bl::Size<float> inset{pb.width + gutter.width, pb.height + gutter.height};

    // 2. Whether margins can collapse through the box; it must also end up 0 high (step 14), so a
    // height or min-height keeps them apart. Content without text or boxes makes no lines and is
    // laid out as any other: the box keeps its own sizes.
    bool collapsible = style.display == bl::Display::Block && !style.flow_root &&
                       !bl::scrolls(style.overflow) && style.position != bl::Position::Absolute &&
                       padding.top == 0 && padding.bottom == 0 && border.top == 0 && border.bottom == 0;

    // 4. Node sizes.
    layout::StyleSizes sizes = layout::resolve_style_sizes(style, request, pb);
    bl::OptionalSize node_size{
        request.known_dimensions.width ? request.known_dimensions.width : sizes.size.width,
        request.known_dimensions.height ? request.known_dimensions.height : sizes.size.height};

    // 5. The space available to the content box.
    auto content_space = [&](std::optional<float> known, bl::AvailableSpace available, float margins,
                             std::optional<float> size, std::optional<float> min, std::optional<float> max,
                             float axis_inset) {
        bl::AvailableSpace space = known ? bl::AvailableSpace::definite(*known) : available;
        if (space.is_definite()) {
            space = bl::AvailableSpace::definite(*space.value() - margins);
        }
        if (size) {
            space = bl::AvailableSpace::definite(*size);
        }
        if (space.is_definite()) {
            space = bl::AvailableSpace::definite(clamp_min_wins(*space.value(), min, max) - axis_inset);
        }
        return space;
    };
    bl::Size<bl::AvailableSpace> space{
        content_space(request.known_dimensions.width, request.available_space.width,
                      margin.left + margin.right, node_size.width, sizes.min.width, sizes.max.width,
                      inset.width),
        content_space(request.known_dimensions.height, request.available_space.height,
                      margin.top + margin.bottom, node_size.height, sizes.min.height, sizes.max.height,
                      inset.height)};
    bl::OptionalSize space_size{space.width.value(), space.height.value()};

    // 6. Inline boxes, measured through the callbacks.
    auto box_request = [&]() {
        bl::LayoutRequest r = bl::child_request(request);
        r.parent_size = space_size;
        r.available_space = space;
        r.vertical_margins_are_collapsible = request.vertical_margins_are_collapsible;
        r.run_mode = request.run_mode;
        r.axis = request.axis;
        r.sizing_mode = bl::SizingMode::InherentSize;
        return r;
    };
    // Atomic inline boxes that size by their content take the width that fits it, between their
    // min-content and max-content widths, as inline blocks do; replaced elements and form
    // controls size themselves.
    auto shrink_to_fit = [&](NodeId box_id, const bl::LayoutStyle& box_style, bl::LayoutRequest& r,
                             float margins) {
        const Node& b = node(box_id);
        const ElementData* e = b.element_data();
        if (!e || !box_style.size.width.is_auto() || is_replaced_element(b)) {
            return;
        }
        auto measure = [&](bl::AvailableSpace space) {
            bl::LayoutRequest m = bl::child_request(request);
            m.parent_size = r.parent_size;
            m.available_space = {space, r.available_space.height};
            m.run_mode = bl::RunMode::ComputeSize;
            m.axis = bl::RequestedAxis::Horizontal;
            return compute_child_layout(box_id, m).size.width;
        };
        float min_c = measure(bl::AvailableSpace::min_content());
        float max_c = measure(bl::AvailableSpace::max_content());
        float space_w =
            r.available_space.width.is_definite() ? *r.available_space.width.value() - margins : max_c;
        r.known_dimensions.width = std::min(max_c, std::max(min_c, space_w));
    };

    // A measurement puts back what the last final layout left in the boxes. Their baselines are
    // taken here: a box measured at a size it knows reports none.
    std::vector<std::optional<float>> final_baselines;
    if (request.run_mode != bl::RunMode::PerformLayout) {
        for (const rt::InlineBox& box : text->inline_boxes()) {
            final_baselines.push_back(box.baseline);
        }
    }
    // By node, for the placement below: a paragraph may hold many boxes.
    std::unordered_map<NodeId, bl::Size<float>> box_content;
    // A static root leaves its absolutely positioned boxes to the containing block above it; a
    // positioned one is the containing block of those its static inline blocks leave.
    const bool defers_absolutes = style.position == bl::Position::Static;
    bool absolutes_pending = false;
    bool descendants_pending = false;
    for (rt::InlineBox& box : text->inline_boxes()) {
        const bl::LayoutStyle& box_style = tree.style(box.id);
        bl::Edges<float> m = layout::resolve_margins(box_style.margin, parent.width);
        m.top = layout::resolve_size(box_style.margin.top, parent.height).value_or(0);
        m.bottom = layout::resolve_size(box_style.margin.bottom, parent.height).value_or(0);
        if (box_style.position == bl::Position::Absolute) {
            box.width = 0;
            box.height = 0;
            absolutes_pending = absolutes_pending || defers_absolutes;
            continue;
        }
        bl::LayoutRequest r_box = box_request();
        shrink_to_fit(box.id, box_style, r_box, m.left + m.right);
        bl::LayoutResult r = compute_child_layout(box.id, r_box);
        descendants_pending = descendants_pending || r.absolutes_pending;
        box_content[box.id] = r.content_size;
        box.width = (r.size.width + m.left + m.right) * scale;
        box.height = (r.size.height + m.top + m.bottom) * scale;
        // A box with lines of its own lines its text up with ours: an inline block on its last
        // line, an inline flex, grid or table on its first (also when it scrolls). Replaced
        // content, boxes without lines and inline blocks that scroll stand on the baseline with
        // their bottom margin edge.
        box.baseline.reset();
        const bool block = box_style.display == bl::Display::Block;
        bool baseline_kept =
            !(block && bl::scrolls(box_style.overflow)) && !is_replaced_element(node(box.id));
        auto baseline_of = [&](const bl::LayoutResult& result) {
            return block ? result.last_baselines.y : result.first_baselines.y;
        };
        std::optional<float> baseline = baseline_of(r);
        if (!baseline && baseline_kept && r_box.run_mode == bl::RunMode::ComputeSize &&
            r_box.axis != bl::RequestedAxis::Horizontal) {
            // A box measured at a size it knows says nothing of its lines; laying it out finds them,
            // so that a measured line is as high as the laid-out one (a measured width needs no
            // heights of lines).
            baseline = baseline_of(lay_out_while_measuring(box.id, r_box));
        }
        if (baseline && baseline_kept) {
            box.baseline = (m.top + *baseline) * scale;
        }
    }

    // 7. Text indent.
    InlineLines lines;
    if (computed) {
        const css::InheritedTextGroup& t = *computed->text;
        float amount = t.text_indent.resolve(request.known_dimensions.width.value_or(0));
        lines.indent = std::isnan(amount) ? 0.0f : amount;
        lines.hanging = t.text_indent_hanging;
        lines.each_line = t.text_indent_each_line;
    }
    text->set_text_indent(lines.indent, lines.hanging, lines.each_line);

    // 8. The line width, in device pixels.
    float line_width = 0;
    float slack = 0;  // how much rounding up widened the lines beyond their content
    if (request.known_dimensions.width) {
        line_width = scale * *request.known_dimensions.width - scale * pb.width;
    } else {
        rt::ContentWidths widths = text->calculate_content_widths();
        float chosen = 0;
        const bl::AvailableSpace& w = request.available_space.width;
        if (w.is_max_content()) {
            chosen = widths.max;
        } else if (w.is_min_content()) {
            chosen = std::max(widths.min, 0.0f);
        } else {
            chosen = std::max(widths.min, std::min(widths.max, *w.value() * scale));
        }
        // Rounding up keeps the widest line from wrapping on a rounding error; the box reports the
        // content's own width.
        slack = std::ceil(chosen) - chosen;
        chosen = std::ceil(chosen);
        float candidate = node_size.width ? scale * *node_size.width : scale * pb.width + chosen;
        // A definite space is filled, as by every block-level box; whoever wants the box to shrink to
        // its content (inline blocks, absolutely positioned boxes, flex items) gives its width.
        if (!node_size.width && w.is_definite()) {
            candidate = scale * std::max(*w.value() - margin.left - margin.right, pb.width);
            slack = 0;
        }
        if (node_size.width) {
            slack = 0;
        }
        std::optional<float> max_w =
            sizes.max.width ? std::optional<float>(scale * *sizes.max.width) : std::nullopt;
        std::optional<float> min_w =
            sizes.min.width ? std::optional<float>(scale * *sizes.min.width) : std::nullopt;
        line_width = clamp_min_wins(candidate, min_w, max_w) - scale * pb.width;
    }

    // 9. Break and align. A measurement needs only the lines' height and first baseline: it leaves
    // the lines of the last final layout in place for the painter and hit testing.
    rt::Alignment alignment = line_alignment(computed);
    // A width given from outside may be a content width measured before: a hair of room keeps its
    // widest line whole.
    constexpr float kBreakRoom = 1.0f / 64.0f;
    float text_height = 0;
    std::optional<float> first_baseline;
    std::optional<float> last_baseline;
    if (request.run_mode == bl::RunMode::PerformLayout) {
        text->break_and_align(line_width + kBreakRoom, line_width, alignment);
        text_height = text->height();
        if (!text->lines().empty()) {
            first_baseline = text->lines().front().metrics.baseline;
            last_baseline = text->lines().back().metrics.baseline;
        }
    } else {
        rt::LineMeasure lines_measured = text->measure_lines(line_width + kBreakRoom);
        text_height = lines_measured.height;
        first_baseline = lines_measured.first_baseline;
        last_baseline = lines_measured.last_baseline;
    }

    // 10. Measured content size.
    bl::Size<float> measured{
        request.known_dimensions.width ? *request.known_dimensions.width : (line_width - slack) / scale,
        request.known_dimensions.height ? *request.known_dimensions.height : text_height / scale};

    // 11. Where the lines put the inline boxes; only a final layout places them.
    if (request.run_mode == bl::RunMode::PerformLayout) {
        std::optional<float> space_w = space_size.width;
        std::optional<float> space_h = space_size.height;
        for (const rt::Line& line : text->lines()) {
            for (const rt::LineItem& item : line.items) {
                const auto* box = std::get_if<rt::PositionedInlineBox>(&item);
                if (!box) {
                    continue;
                }
                const bl::LayoutStyle& box_style = tree.style(box->id);
                bl::Edges<float> bp{layout::resolve_or_zero(box_style.padding.left, space_w),
                                    layout::resolve_or_zero(box_style.padding.right, space_w),
                                    layout::resolve_or_zero(box_style.padding.top, space_h),
                                    layout::resolve_or_zero(box_style.padding.bottom, space_h)};
                bl::Edges<float> bb{layout::resolve_or_zero(box_style.border.left, space_w),
                                    layout::resolve_or_zero(box_style.border.right, space_w),
                                    layout::resolve_or_zero(box_style.border.top, space_h),
                                    layout::resolve_or_zero(box_style.border.bottom, space_h)};
                bl::Edges<float> bm{layout::resolve_size(box_style.margin.left, space_w).value_or(0),
                                    layout::resolve_size(box_style.margin.right, space_w).value_or(0),
                                    layout::resolve_size(box_style.margin.top, space_h).value_or(0),
                                    layout::resolve_size(box_style.margin.bottom, space_h).value_or(0)};
                float static_x = box->x / scale + bm.left + padding.left + border.left;
                float static_y = box->y / scale + bm.top + padding.top + border.top;
                // Every field is written afresh: the node may have been laid out as some other
                // kind of box before, and what that left must not survive.
                bl::NodeLayout out;
                if (box_style.position == bl::Position::Absolute) {
                    if (defers_absolutes) {
                        tree.store_static_position(
                            box->id,
                            bl::StaticPosition{{static_x - bm.left, static_y - bm.top}, {0, 0}, {0, 0}});
                        continue;
                    }
                    tree.store_static_position(box->id, std::nullopt);
                }
                if (box->kind == rt::InlineBoxKind::OutOfFlow ||
                    box_style.position == bl::Position::Absolute) {
                    bl::LayoutRequest r_box = box_request();
                    shrink_to_fit(box->id, box_style, r_box, bm.left + bm.right);
                    bl::LayoutResult r = compute_child_layout(box->id, r_box);
                    auto inset_of = [](const bl::Dimension& d, float basis) {
                        return layout::resolve_size(d, basis);
                    };
                    std::optional<float> left = inset_of(box_style.inset.left, measured.width);
                    std::optional<float> right = inset_of(box_style.inset.right, measured.width);
                    std::optional<float> top = inset_of(box_style.inset.top, measured.height);
                    std::optional<float> bottom = inset_of(box_style.inset.bottom, measured.height);
                    float x = left    ? bm.left + *left
                              : right ? measured.width - *right - r.size.width - bm.right
                                      : static_x;
                    float y = top      ? bm.top + *top
                              : bottom ? measured.height - *bottom - r.size.height - bm.bottom
                                       : static_y;
                    out.location = {x, y};
                    out.size = r.size;
                    out.content_size = r.content_size;
                } else {
                    out.location = {static_x, static_y};
                    out.size = {box->width / scale - bm.left - bm.right,
                                box->height / scale - bm.top - bm.bottom};
                    if (auto content = box_content.find(box->id); content != box_content.end()) {
                        out.content_size = content->second;
                    }
                }
                out.padding = bp;
                out.border = bb;
                out.margin = bm;
                layout::store_unrounded_layout(*nodes_, node(box->id), out);
            }
        }
        lines.width = line_width;
        lines.alignment = alignment;
        for (const rt::InlineBox& box : text->inline_boxes()) {
            lines.box_sizes.push_back({box.width, box.height});
        }
        inline_lines_[id] = std::move(lines);
    } else if (auto it = inline_lines_.find(id); it != inline_lines_.end()) {
        // The lines are the last final layout's; the box sizes and indent the measurement set go
        // back to what they were. Tab stops follow box widths, so a changed width breaks again.
        const InlineLines& last = it->second;
        auto boxes = text->inline_boxes();
        bool widths_changed = false;
        for (std::size_t i = 0; i < boxes.size() && i < last.box_sizes.size(); ++i) {
            widths_changed = widths_changed || boxes[i].width != last.box_sizes[i].width;
            boxes[i].width = last.box_sizes[i].width;
            boxes[i].height = last.box_sizes[i].height;
        }
        for (std::size_t i = 0; i < boxes.size() && i < final_baselines.size(); ++i) {
            boxes[i].baseline = final_baselines[i];
        }
        text->set_text_indent(last.indent, last.hanging, last.each_line);
        if (widths_changed) {
            text->break_and_align(last.width + kBreakRoom, last.width, last.alignment);
        }
    }

    // 13. The border-box size.
    auto final_axis = [&](std::optional<float> known, std::optional<float> size, float content,
                          float axis_inset, std::optional<float> min, std::optional<float> max) {
        float v = known ? *known : size ? *size : content + axis_inset;
        return clamp_min_wins(v, min, max);
    };
    float width = final_axis(request.known_dimensions.width, node_size.width, measured.width, inset.width,
                             sizes.min.width, sizes.max.width);
    float height = final_axis(request.known_dimensions.height, node_size.height, measured.height,
                              inset.height, sizes.min.height, sizes.max.height);
    float ratio_height = style.aspect_ratio && *style.aspect_ratio > 0 ? width / *style.aspect_ratio : 0.0f;
    if (!request.known_dimensions.height && !node_size.height) {
        height = std::max(height, ratio_height);
    }
    width = std::isnan(width) ? pb.width : std::max(width, pb.width);
    height = std::isnan(height) ? pb.height : std::max(height, pb.height);

    // 14. The result.
    bl::LayoutResult result;
    result.size = {width, height};
    result.content_size = {measured.width + padding.left + padding.right,
                           measured.height + padding.top + padding.bottom};
    // Lines of any height keep the margins apart, even in a box whose height is 0.
    result.margins_can_collapse_through = collapsible && text_height == 0 && height == 0;
    if (defers_absolutes) {
        result.absolutes_pending = absolutes_pending || descendants_pending;
    } else if (descendants_pending && request.run_mode == bl::RunMode::PerformLayout) {
        bl::layout_pending_absolutes(tree, id, request, {border.left, border.top},
                                     {std::max(0.0f, width - border.left - border.right),
                                      std::max(0.0f, height - border.top - border.bottom)});
    }
    // The first and last lines' baselines: a baseline-aligned item lines up on the first, an inline
    // block on the last.
    if (first_baseline) {
        result.first_baselines.y = padding.top + border.top + *first_baseline / scale;
    }
    if (last_baseline) {
        result.last_baselines.y = padding.top + border.top + *last_baseline / scale;
    }
    return result;
}

}  // namespace vantor_dom
