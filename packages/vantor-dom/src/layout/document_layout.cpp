// The layout callbacks: the document answers the engine's calls, and each node the engine asks
// about is laid out by the algorithm its kind needs (block, flex, grid, a form-control leaf, a
// replaced element, a table, an inline formatting context).
#include "document_layout.hpp"

#include <charconv>
#include <cmath>

#include "box_layout/replaced_size.hpp"
#include "layout_marks.hpp"
#include "stylemap/layout_style.hpp"
#include "support/profile.hpp"
#include "support/stop.hpp"
#include "table_layout.hpp"
#include "vantor_dom/layout/table_context.hpp"
#include "vantor_dom/layout/text_style.hpp"

namespace vantor_dom::layout {

namespace bl = box_layout;

// Percent values are fractions, so 0.5 of a basis of 200 gives 100. A calc() without a basis is
// resolved against 0 instead of being dropped, which keeps its fixed part: 10px + 5% gives 10.
float resolve_or_zero(const bl::LengthPercentage& v, std::optional<float> basis) {
    switch (v.kind) {
        case bl::LengthPercentage::Kind::Length:
            return v.value;
        case bl::LengthPercentage::Kind::Percent:
            return basis ? v.value * *basis : 0.0f;
        case bl::LengthPercentage::Kind::Calc:
            return stylemap::resolve_calc(v.calc, basis.value_or(0));
    }
    return 0;
}

// Nothing comes back both for auto and for a percentage or calc() whose basis is unknown; a caller
// that must tell them apart has to look at the style itself.
std::optional<float> resolve_size(const bl::Dimension& v, std::optional<float> basis) {
    switch (v.kind) {
        case bl::Dimension::Kind::Auto:
            return std::nullopt;
        case bl::Dimension::Kind::Length:
            return v.value;
        case bl::Dimension::Kind::Percent:
            return basis ? std::optional<float>(v.value * *basis) : std::nullopt;
        case bl::Dimension::Kind::Calc:
            return basis ? std::optional<float>(stylemap::resolve_calc(v.calc, *basis)) : std::nullopt;
    }
    return std::nullopt;
}

// One basis serves all four edges, the vertical ones too; the inline layout passes the parent's
// width, as CSS asks for padding. The braces fill the edges by position: left, right, top, bottom.
bl::Edges<float> resolve_edges(const bl::Edges<bl::LengthPercentage>& e, std::optional<float> basis) {
    return {resolve_or_zero(e.left, basis), resolve_or_zero(e.right, basis), resolve_or_zero(e.top, basis),
            resolve_or_zero(e.bottom, basis)};
}

bl::Edges<float> resolve_margins(const bl::Edges<bl::Dimension>& e, std::optional<float> basis) {
    return {resolve_size(e.left, basis).value_or(0), resolve_size(e.right, basis).value_or(0),
            resolve_size(e.top, basis).value_or(0), resolve_size(e.bottom, basis).value_or(0)};
}

// The steps build on each other: resolve against the parent, complete by the ratio, add padding
// and border, then clamp. With width 200, max width 150, ratio 2, content-box sizing and 20 by 10
// of padding and border, the height becomes 100, the size 220 by 110, the maximum 170, and the
// result 170 by 110: the clamp does not derive the height again.
StyleSizes resolve_style_sizes(const bl::LayoutStyle& style, const bl::LayoutRequest& request,
                               bl::Size<float> padding_border) {
    StyleSizes out;
    // In the other sizing modes the style has no say: all sizes stay unknown and the caller goes
    // by the request's known dimensions and available space.
    if (request.sizing_mode != bl::SizingMode::InherentSize) {
        return out;
    }
    const bl::OptionalSize& parent = request.parent_size;
    auto both = [&](const bl::Size<bl::Dimension>& d) {
        return bl::OptionalSize{resolve_size(d.width, parent.width), resolve_size(d.height, parent.height)};
    };
    out.size = both(style.size);
    out.min = both(style.min_size);
    out.max = both(style.max_size);
    // The ratio is width over height and fills an axis only when the other one is known. The
    // maximum is left out, so a max-width alone puts no limit on the height. The test for more
    // than 0 keeps the division defined.
    if (style.aspect_ratio && *style.aspect_ratio > 0) {
        float ratio = *style.aspect_ratio;
        for (bl::OptionalSize* s : {&out.size, &out.min}) {
            if (s->width && !s->height) {
                s->height = *s->width / ratio;
            } else if (s->height && !s->width) {
                s->width = *s->height * ratio;
            }
        }
    }
    // This must follow the ratio, which under content-box sizing relates the content's sides, and
    // precede the clamp, which compares border-box sizes with each other.
    if (style.box_sizing == bl::BoxSizing::ContentBox) {
        for (bl::OptionalSize* s : {&out.size, &out.min, &out.max}) {
            if (s->width) {
                *s->width += padding_border.width;
            }
            if (s->height) {
                *s->height += padding_border.height;
            }
        }
    }
    // The minimum is applied last and wins over a smaller maximum: a size of 50 with min 80 and
    // max 60 ends at 80. An unknown size stays unknown, whatever its limits.
    auto clamp = [](std::optional<float>& v, std::optional<float> min, std::optional<float> max) {
        if (v && max && *v > *max) {
            v = *max;
        }
        if (v && min && *v < *min) {
            v = *min;
        }
    };
    clamp(out.size.width, out.min.width, out.max.width);
    clamp(out.size.height, out.min.height, out.max.height);
    return out;
}

namespace {

// Static because style() hands out a reference to it, which has to outlive the call; all nodes
// without a layout style share this one.
const bl::LayoutStyle& default_layout_style() {
    static const bl::LayoutStyle style;
    return style;
}

}  // namespace

std::size_t DocumentLayoutTree::child_count(bl::NodeId node) {
    const auto& children = doc_.node(node).layout_children;
    return children ? children->size() : 0;
}

// The index must be below child_count(); a node without a child list has no valid index, and a
// wrong one stops the program instead of yielding some other node.
bl::NodeId DocumentLayoutTree::child_id(bl::NodeId node, std::size_t index) {
    const auto& children = doc_.node(node).layout_children;
    if (!children || index >= children->size()) {
        support::stop("BaseDocument::layout_child_id: no such layout child");
    }
    return (*children)[index];
}

const bl::LayoutStyle& DocumentLayoutTree::style(bl::NodeId node) {
    const Node& n = doc_.node(node);
    return n.layout_style ? *n.layout_style : default_layout_style();
}

bl::LayoutResult DocumentLayoutTree::compute_child_layout(bl::NodeId node, const bl::LayoutRequest& request) {
    return doc_.compute_child_layout(node, request);
}

bl::LayoutResult DocumentLayoutTree::lay_out_while_measuring(bl::NodeId node,
                                                             const bl::LayoutRequest& request) {
    return doc_.lay_out_while_measuring(node, request);
}

// The layout:: prefix picks the free function; without it the name would find this member, which
// takes other arguments.
void DocumentLayoutTree::store_unrounded_layout(bl::NodeId node, const bl::NodeLayout& layout) {
    layout::store_unrounded_layout(doc_.nodes(), doc_.node(node), layout);
}

void DocumentLayoutTree::clear_cache(bl::NodeId node) {
    doc_.node(node).clear_layout_cache();
}

float DocumentLayoutTree::resolve_calc_value(bl::CalcRef calc, float basis) {
    return stylemap::resolve_calc(calc, basis);
}

void DocumentLayoutTree::store_static_position(bl::NodeId node,
                                               const std::optional<bl::StaticPosition>& position) {
    doc_.node(node).static_position = position;
}

std::optional<bl::StaticPosition> DocumentLayoutTree::static_position(bl::NodeId node) {
    return doc_.node(node).static_position;
}

bool DocumentLayoutTree::absolutes_pending_below(bl::NodeId node) {
    return doc_.node(node).absolutes_pending_below;
}

// Handed out by value, unlike unrounded_layout() below, so a caller can hold the old layout while
// a new one is stored for the same node.
bl::NodeLayout DocumentLayoutTree::stored_layout(bl::NodeId node) {
    return doc_.node(node).unrounded_layout;
}

void DocumentLayoutTree::store_absolute_extent(bl::NodeId node, bl::Size<float> extent) {
    layout::store_absolute_extent(doc_.nodes(), doc_.node(node), extent);
}

const bl::NodeLayout& DocumentLayoutTree::unrounded_layout(bl::NodeId node) {
    return doc_.node(node).unrounded_layout;
}

// Storing the final layout also uses up the node's marks, so rounding_marks() has to be read
// before this call; afterwards it reports all three as unset. A scrolled node is listed once for
// each store, and the list may thus hold it twice.
void DocumentLayoutTree::store_final_layout(bl::NodeId node, const bl::NodeLayout& layout) {
    Node& n = doc_.node(node);
    n.final_layout = layout;
    if (n.scroll_x != 0 || n.scroll_y != 0) {
        scrolled_boxes_changed_.push_back(node);
    }
    n.flags &= ~(layout::kFlagLayoutMoved | layout::kFlagLayoutChanged | layout::kFlagLayoutChangedBelow);
}

// The braces fill the marks by position: moved, changed, changed below.
bl::RoundingMarks DocumentLayoutTree::rounding_marks(bl::NodeId node) {
    std::uint32_t flags = doc_.node(node).flags;
    return {(flags & layout::kFlagLayoutMoved) != 0, (flags & layout::kFlagLayoutChanged) != 0,
            (flags & layout::kFlagLayoutChangedBelow) != 0};
}

namespace {

// The whole text has to be a number: "300" gives 300, while "300px", "50%", " 300" and "+300" give
// nothing, since from_chars skips no spaces and takes no plus sign. Callers then treat the
// attribute as absent.
std::optional<float> parse_attribute_number(const std::string* text) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    float v = 0;
    const char* begin = text->data();
    const char* end = begin + text->size();
    auto [ptr, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return v;
}

// A missing type counts as text, so a false result also tells the caller that the pointer is not
// null. The comparison is exact, case included.
bool is_text_input_leaf(const std::string* type) {
    if (!type) {
        return true;
    }
    for (std::string_view t : {"text", "tel", "url", "email", "search", "password"}) {
        if (*type == t) {
            return true;
        }
    }
    return false;
}

// Font size and line height for the measures of form controls; unknown without styles.
struct ControlFont {
    std::optional<float> font_size;
    std::optional<float> line_height;
};

// Without computed styles both fields stay unknown, and each measure falls back to a number of its
// own.
ControlFont control_font(const Node& n) {
    const css_engine::ComputedStyle* style = n.primary_styles();
    if (!style) {
        return {};
    }
    return {style->font->size, line_height_px(*style)};
}

// A content width for a control that would like `preferred` px: all of it under max-content,
// nothing under min-content, at most the definite space.
float control_width(const bl::AvailableSpace& space, float preferred) {
    if (space.is_max_content()) {
        return preferred;
    }
    if (space.is_min_content()) {
        return 0;
    }
    // Only a definite space is left here, so its value is there to be read.
    return std::min(*space.value(), preferred);
}

bl::Size<float> natural_size(const NodeSpecificData& data) {
    if (const auto* image = std::get_if<ImageSpecificData>(&data)) {
        if (image->image) {
            if (const auto* raster = std::get_if<RasterImageData>(image->image.get())) {
                return {static_cast<float>(raster->width), static_cast<float>(raster->height)};
            }
            // An SVG image, and an inline svg whose markup became one, is as large as its reader
            // made it: its width and height, else its viewBox's, else the reader's default.
            if (const auto* svg = std::get_if<std::shared_ptr<const SvgTree>>(image->image.get());
                svg && *svg) {
                return {(*svg)->width, (*svg)->height};
            }
        }
    }
    // Canvases, images without content, and any other element data (a table built on an img, a
    // hosted document) have no natural size.
    return {0, 0};
}

}  // namespace

}  // namespace vantor_dom::layout

namespace vantor_dom {

namespace bl = box_layout;

// Answers from the node's cache when it can, and otherwise runs the dispatcher and stores the
// result. Only a final layout updates absolutes_pending_below, on a hit as well as on a miss, so
// that the flag describes the last final layout and a measurement in between leaves it alone.
bl::LayoutResult BaseDocument::compute_child_layout(NodeId id, const bl::LayoutRequest& request) {
    const bool perform = request.run_mode == bl::RunMode::PerformLayout;
    if (auto hit = node(id).layout_cache.get(request)) {
        layout_counters.layout_cache_hits++;
        if (perform) {
            node(id).absolutes_pending_below = hit->absolutes_pending;
        }
        return *hit;
    }
    // No block context goes in on this path: the cache is keyed by the request alone and could not
    // tell apart results that depended on the context around them.
    bl::LayoutResult result = compute_child_layout_internal(id, request, nullptr);
    Node& n = node(id);
    n.layout_cache.store(request, result);
    if (perform) {
        n.absolutes_pending_below = result.absolutes_pending;
    }
    return result;
}

// The request is taken by value because its run mode is rewritten. The cache has to be asked
// before the layout runs, which stores its own result there and would make every layout look as if
// it had been held.
bl::LayoutResult BaseDocument::lay_out_while_measuring(NodeId id, bl::LayoutRequest request) {
    request.run_mode = bl::RunMode::PerformLayout;
    const bool held = node(id).layout_cache.get(request).has_value();
    bl::LayoutResult result = compute_child_layout(id, request);
    if (held) {
        return result;  // the subtree held this layout already
    }
    // The subtree now holds a layout no final layout above asked for, and the boxes above keep
    // what their own final layouts put into it after the box's (the extent of the absolutely
    // positioned boxes they placed): each of them is laid out again when its final layout comes.
    std::optional<NodeId> up = node(id).layout_parent;
    // The walk starts at the parent, so the node keeps the final layout just made. The count of
    // steps ends it even if the parent links form a loop.
    for (std::size_t steps = 0; up && steps < nodes_->capacity(); ++steps) {
        Node* ancestor = nodes_->get(*up);
        if (!ancestor) {
            break;
        }
        ancestor->layout_cache.forget_final();
        up = ancestor->layout_parent;
    }
    return result;
}

// Picks the algorithm, and the order of the tests decides: node kind, form control, replaced
// element, table, inline root, then display. An img styled as flex is therefore still sized as an
// image. The cache is neither read nor written here; compute_child_layout does both. A block
// context matters only to the block branch at the end.
bl::LayoutResult BaseDocument::compute_child_layout_internal(NodeId id, const bl::LayoutRequest& request,
                                                             bl::BlockContext* block_context) {
    support::ProfileScope scope("BaseDocument::compute_child_layout_internal");
    layout_counters.layouts_computed++;
    layout::DocumentLayoutTree tree(*this);
    Node& n = node(id);
    switch (n.kind) {
        case NodeKind::Document:
            return bl::layout_block(tree, id, request, nullptr);
        // These have no box of their own, so a direct request gets an empty result.
        case NodeKind::Text:
        case NodeKind::Comment:
            return {};
        case NodeKind::Element:
        case NodeKind::AnonymousBlock:
            break;
    }
    ElementData& element = n.expect_element_data();
    const std::string& local = element.name.local;
    layout::ControlFont font = layout::control_font(n);
    const bl::AvailableSpace available_width = request.available_space.width;

    // Wraps a content measure for layout_leaf. The sizes handed to the callback are ignored, so a
    // measure that depends on the space available has to take it from the request, as
    // control_width does for inputs.
    auto leaf = [&](auto measure) {
        return bl::layout_leaf(
            tree, id, request,
            [&](const bl::OptionalSize&, const bl::Size<bl::AvailableSpace>&) { return measure(); });
    };
    if (local == "textarea") {
        // A column counts as 0.6 of the font size: 20 columns at 16px make 192px, and 4 rows with
        // a line height of 20 make 80px. Without the attributes it is 300px by two lines. Unlike
        // the inputs below, the width does not give way to a narrow space.
        return leaf([&] {
            float size = font.font_size.value_or(16);
            std::optional<float> cols = layout::parse_attribute_number(element.attr("cols"));
            std::optional<float> rows = layout::parse_attribute_number(element.attr("rows"));
            return bl::Size<float>{cols ? *cols * size * 0.6f : 300.0f,
                                   font.line_height.value_or(16) * rows.value_or(2)};
        });
    }
    if (local == "input") {
        const std::string* type = element.attr("type");
        if (layout::is_text_input_leaf(type)) {
            return leaf([&] {
                return bl::Size<float>{layout::control_width(available_width, 300),
                                       font.line_height.value_or(16)};
            });
        }
        // The type can be dereferenced from here on, as a missing one was taken by the text branch
        // above.
        if (*type == "range") {
            return leaf([&] {
                // The line height counts only above 20px: 24 gives 24, while 16 or an unknown one
                // gives 20.
                return bl::Size<float>{layout::control_width(available_width, 160),
                                       font.line_height ? std::max(*font.line_height, 20.0f) : 20.0f};
            });
        }
        if (*type == "checkbox") {
            // The box is measured as a square on the shorter styled side: 20 by 13 gives 13 by 13.
            // A side that is auto, or a percentage of an unknown parent size, counts as 0 and so
            // brings the whole measure to 0.
            const bl::LayoutStyle& style = tree.style(id);
            float w = layout::resolve_size(style.size.width, request.parent_size.width).value_or(0);
            float h = layout::resolve_size(style.size.height, request.parent_size.height).value_or(0);
            float s = std::min(w, h);
            return leaf([&] { return bl::Size<float>{s, s}; });
        }
        if (*type == "hidden") {
            if (n.layout_style) {
                // The change is made in the node's own layout style, so whoever reads that style
                // next sees a box that is not displayed; this request gets an empty result. Input
                // types matched by none of these tests go on to the dispatch by display below.
                n.layout_style->display = bl::Display::None;
                n.layout_style_source.reset();  // the next flush converts the style again
            }
            return {};
        }
    }
    if (local == "img" || local == "canvas" || local == "svg") {
        bl::ReplacedElement replaced;
        // An attribute that is not a plain number stays unknown rather than 0, which leaves
        // compute_replaced_size to go by the style, the other attribute and the natural size.
        replaced.attribute_width = layout::parse_attribute_number(element.attr("width"));
        replaced.attribute_height = layout::parse_attribute_number(element.attr("height"));
        replaced.natural_size = layout::natural_size(element.special_data);
        bl::Size<float> size = bl::compute_replaced_size(tree, request.known_dimensions, request.parent_size,
                                                         request.available_space, replaced, tree.style(id));
        bl::LayoutResult result;
        result.size = size;
        // The content is exactly as large as the box, so a replaced element has nothing that
        // overflows.
        result.content_size = size;
        return result;
    }
    if ((n.flags & kFlagTableRoot) != 0) {
        // The flag and the data have to agree: a node marked as a table root without its context
        // cannot be laid out, and going on would read through a null pointer.
        auto* table = std::get_if<TableRootData>(&element.special_data);
        if (!table || !table->context) {
            support::stop("Node marked as table root but doesn't have TableContext");
        }
        // The copied pointer keeps the context alive for the whole layout, as the view below works
        // on it by reference.
        std::shared_ptr<TableContext> context = table->context;
        // Damage reaches a table over its DOM tree, which its anonymous cells are not part of: a
        // change to what they wrap clears the table's cache and theirs would outlive it.
        for (const TableItem& item : context->items) {
            // This has to happen before the grid runs, which would otherwise take the cells' old
            // results. Cells that are not generated keep their caches, and an id that no longer
            // names a node is passed over.
            Node* cell = nodes_->get(item.cell);
            if (cell && (cell->flags & kFlagGenerated) != 0) {
                cell->clear_layout_cache();
            }
        }
        // The view stands in for the tree, so the grid algorithm lays out the table's cells, while
        // the request and the node id stay the table's own.
        layout::TableGridView view(tree, id, *context);
        bl::LayoutResult result = bl::layout_grid(view, id, request);
        if (request.run_mode == bl::RunMode::PerformLayout && n.layout_children) {
            // The grid places the cells alone; the table's ::before and ::after boxes are listed
            // beside them yet get no place, and must not keep one from a time they had.
            for (NodeId child : *n.layout_children) {
                if (!view.is_cell(child)) {
                    bl::layout_hidden(tree, child);
                }
            }
        }
        // Holds the content size to the box: 340 of content in a box of 300 reports 300, and 250
        // stays 250. A content size that is not a number gives way to the box's size.
        auto cap = [](float size, float content) {
            return std::isnan(content) ? size : std::min(size, content);
        };
        result.content_size = {cap(result.size.width, result.content_size.width),
                               cap(result.size.height, result.content_size.height)};
        return result;
    }
    // Asked before display is looked at, so a node that holds an inline formatting context goes to
    // the text layout whatever its display says.
    if (n.is_inline_root()) {
        return inline_root_layout(id, request);
    }
    const bl::LayoutStyle& style = tree.style(id);
    switch (style.display) {
        case bl::Display::Block:
            return bl::layout_block(tree, id, request, block_context);
        case bl::Display::Flex:
            return bl::layout_flexbox(tree, id, request);
        case bl::Display::Grid:
            return bl::layout_grid(tree, id, request);
        // A box that is not displayed leaves the switch and gets the empty result below.
        case bl::Display::None:
            break;
    }
    return {};
}

float BaseDocument::resolve_calc_value(bl::CalcRef calc, float basis) {
    return stylemap::resolve_calc(calc, basis);
}

}  // namespace vantor_dom
