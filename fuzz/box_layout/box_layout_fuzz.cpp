// Random trees of layout styles: layout must finish without a crash and store only numbers (never
// NaN) for every box, whatever the styles say.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "box_layout/replaced_size.hpp"
#include "memory_tree.hpp"

namespace {

using namespace box_layout;

// Turns the fuzzer's input into a tree of boxes with arbitrary styles, lays it out, then sizes the
// same boxes as replaced elements, and aborts if a result is NaN. One reader is passed by
// reference through the builders, so the number of bytes one choice takes shifts the meaning of
// those after it. Reading past the end gives 0 rather than failing, which lets a half-drawn style
// be completed, while the tree stops growing once the input is spent.
class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // The result is 0 to count - 1, so count must be above zero and match enumerators numbered
    // from 0.
    template <class E>
    E pick(int count) {
        return static_cast<E>(byte() % count);
    }
    // The byte is taken as signed, giving -512 to 508 in steps of 4: byte 200 is -56, hence -224.
    float length() { return static_cast<float>(static_cast<std::int8_t>(byte())) * 4.0f; }
    Dimension dimension() {
        switch (byte() % 4) {
            case 0:
                return Dimension::auto_();
            case 1:
                return Dimension::percent(static_cast<float>(byte()) / 100.0f);
            default:
                return Dimension::length(length());
        }
    }
    // Unlike dimension(), this is never negative: a length is 0 to 128, a percentage a fraction up
    // to 255 / 200 = 1.275.
    LengthPercentage lp() {
        return byte() % 3 == 0 ? LengthPercentage::percent(static_cast<float>(byte()) / 200.0f)
                               : LengthPercentage::length(std::fabs(length()) / 4);
    }
    // Line numbers run from -128 to 127 and spans from 0 to 4, zero included. The names match
    // those random_style gives its grid columns.
    GridPlacement placement() {
        switch (byte() % 4) {
            case 0:
                return GridPlacement::auto_();
            case 1:
                return GridPlacement::at(static_cast<std::int16_t>(static_cast<std::int8_t>(byte())));
            case 2:
                return GridPlacement::spanning(byte() % 5);
            default:
                return GridPlacement::named(byte() % 2 ? "a" : "b", static_cast<std::int16_t>(byte() % 3));
        }
    }
    TrackSizing track() {
        switch (byte() % 6) {
            case 0:
                return TrackSizing::fixed(lp());
            case 1:
                return TrackSizing::fr(static_cast<float>(byte() % 4));
            case 2:
                return TrackSizing::min_content();
            case 3:
                return TrackSizing::max_content();
            case 4:
                return TrackSizing::fit_content(lp());
            default:
                return TrackSizing::auto_();
        }
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Fields are drawn in the order written, and a braced list evaluates left to right, so moving a
// line gives saved inputs another meaning.
LayoutStyle random_style(Bytes& b) {
    LayoutStyle s;
    s.display = b.pick<Display>(4);
    std::uint8_t position = b.byte() % 5;
    s.position = position == 0 ? Position::Absolute : position == 1 ? Position::Relative : Position::Static;
    s.flow_root = b.byte() % 4 == 0;
    s.box_sizing = b.pick<BoxSizing>(2);
    s.direction = b.byte() % 4 == 0 ? Direction::Rtl : Direction::Ltr;
    s.overflow = {b.pick<Overflow>(4), b.pick<Overflow>(4)};
    s.size = {b.dimension(), b.dimension()};
    s.min_size = {b.dimension(), b.dimension()};
    s.max_size = {b.dimension(), b.dimension()};
    if (b.byte() % 4 == 0)
        s.aspect_ratio = static_cast<float>(b.byte()) / 32.0f;
    s.margin = {b.dimension(), b.dimension(), b.dimension(), b.dimension()};
    s.padding = {b.lp(), b.lp(), b.lp(), b.lp()};
    s.border = {b.lp(), b.lp(), b.lp(), b.lp()};
    s.inset = {b.dimension(), b.dimension(), b.dimension(), b.dimension()};
    s.gap = {b.lp(), b.lp()};
    if (b.byte() % 2)
        s.align_items = b.pick<AlignItems>(7);
    if (b.byte() % 2)
        s.align_self = b.pick<AlignItems>(7);
    if (b.byte() % 2)
        s.justify_items = b.pick<AlignItems>(7);
    if (b.byte() % 2)
        s.justify_self = b.pick<AlignItems>(7);
    if (b.byte() % 2)
        s.align_content = b.pick<AlignContent>(9);
    if (b.byte() % 2)
        s.justify_content = b.pick<AlignContent>(9);
    s.text_align = b.pick<TextAlign>(4);
    s.flex_direction = b.pick<FlexDirection>(4);
    s.flex_wrap = b.pick<FlexWrap>(3);
    s.flex_basis = b.dimension();
    s.flex_grow = static_cast<float>(b.byte() % 4);
    s.flex_shrink = static_cast<float>(b.byte() % 4);
    if (s.display == Display::Grid) {
        for (int i = b.byte() % 4; i > 0; --i) {
            if (b.byte() % 3 == 0) {
                GridRepetition rep;
                rep.kind = b.pick<GridRepetition::Kind>(3);
                // The product can pass 65,535 and wraps in the cast: byte 218 gives 65,400, byte
                // 219 gives 65,700 - 65,536 = 164.
                rep.count = static_cast<std::uint16_t>(b.byte() * 300);
                rep.tracks = {b.track(), b.track()};
                s.grid_template_columns.emplace_back(rep);
            } else {
                s.grid_template_columns.emplace_back(b.track());
            }
            s.grid_template_rows.emplace_back(b.track());
        }
        // There are three name lists however many column entries, 0 to 3, were drawn, so the two
        // can disagree in number.
        s.grid_template_column_names = {{"a"}, {}, {"b"}};
        s.grid_auto_rows = {b.track()};
        s.grid_auto_flow = b.pick<GridAutoFlow>(4);
        if (b.byte() % 3 == 0)
            s.grid_template_areas = {{"a", 1, 3, 1, 2}};
    }
    // Drawn for every display value, since placement matters to the parent's grid, not to the
    // box's own display.
    s.grid_row = {b.placement(), b.placement()};
    s.grid_column = {b.placement(), b.placement()};
    return s;
}

// Draws the box's style first, then its children depth first, and adds the box only after them, as
// add takes their ids. The budget is one counter for the whole tree: each child costs 1 and the
// root nothing, so 300 allows at most 301 boxes. Boxes at depth 13 get no children.
NodeId build(testing::MemoryTree& tree, Bytes& b, int depth, int& budget) {
    LayoutStyle style = random_style(b);
    std::vector<NodeId> children;
    int n = depth > 12 ? 0 : b.byte() % 5;
    for (int i = 0; i < n && budget > 0 && !b.empty(); ++i) {
        --budget;
        children.push_back(build(tree, b, depth + 1, budget));
    }
    // The byte is read only for a childless box; a multiple of 3 makes it a leaf with content of 0
    // to 255 each way.
    if (children.empty() && b.byte() % 3 == 0) {
        return tree.add_leaf(std::move(style), {static_cast<float>(b.byte()), static_cast<float>(b.byte())});
    }
    return tree.add(std::move(style), std::move(children));
}

// Only NaN stops the run; an infinite value passes. The fuzzer records the abort as a crash.
void check(float v) {
    if (std::isnan(v)) {
        std::fputs("layout stored NaN\n", stderr);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes b(data, size);
    testing::MemoryTree tree;
    int budget = 300;
    float width = static_cast<float>(b.byte()) * 8;
    float height = static_cast<float>(b.byte()) * 8;
    NodeId root = build(tree, b, 0, budget);
    tree.run(root, width, height);
    // The same styles as replaced elements, with sizes and ratios from the input.
    for (NodeId id = 0; id < tree.size(); ++id) {
        ReplacedElement e;
        // Attributes and the known width below may be negative; the natural size may not, but it
        // can be 0 by 0, as it is once the input is spent.
        if (b.byte() % 2)
            e.attribute_width = b.length();
        if (b.byte() % 2)
            e.attribute_height = b.length();
        e.natural_size = {std::fabs(b.length()), std::fabs(b.length())};
        AvailableSpace spaces[3] = {AvailableSpace::definite(width), AvailableSpace::min_content(),
                                    AvailableSpace::max_content()};
        OptionalSize known;
        if (b.byte() % 4 == 0)
            known.width = b.length();
        Size<float> s = compute_replaced_size(tree, known, {width, std::nullopt},
                                              {spaces[b.byte() % 3], spaces[2]}, e, tree.style(id));
        check(s.width);
        check(s.height);
    }
    for (NodeId id = 0; id < tree.size(); ++id) {
        const NodeLayout& l = tree.layout(id);
        for (float v : {l.location.x, l.location.y, l.size.width, l.size.height, l.content_size.width,
                        l.content_size.height}) {
            check(v);
        }
    }
    return 0;
}
