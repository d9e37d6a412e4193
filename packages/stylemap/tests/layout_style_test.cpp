/*
 * Checks how a computed CSS style turns into the layout engine's LayoutStyle. Each check starts
 * from declaration text, which convert parses as the style attribute of a small fake tree,
 * computes into styles and passes to layout_style_from_computed. Most tests are tables of text and
 * predicate fed to run, which builds a fresh tree and stylist per row, so no row affects another.
 * The calc and grid tests call convert directly, because they look at several parts of one result
 * or resolve it against several bases.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "css_engine/declaration.hpp"
#include "css_engine/element.hpp"
#include "css_engine/stylist.hpp"
#include "stylemap/layout_style.hpp"

namespace stylemap {
namespace {

namespace bl = box_layout;
namespace css = css_engine;

// A root (1) with one div (2) whose style attribute carries the declarations under test; the div is
// not the root, so its display is not blockified.
class OneElement : public css::ElementTree {
  public:
    // The text is parsed once, here; style_attribute then hands out the same block each time it is
    // asked.
    explicit OneElement(std::string_view declarations)
        : block_(std::make_shared<css::DeclarationBlock>(css::parse_style_attribute(declarations))) {}
    // The navigation answers must agree with each other: 1 is the parent of 2, 2 is the first
    // child of 1, and neither has siblings. kNoElement ends a walk in any direction.
    css::ElementId parent_element(css::ElementId e) const override { return e == 2 ? 1 : css::kNoElement; }
    css::ElementId prev_sibling_element(css::ElementId) const override { return css::kNoElement; }
    css::ElementId next_sibling_element(css::ElementId) const override { return css::kNoElement; }
    css::ElementId first_element_child(css::ElementId e) const override {
        return e == 1 ? 2 : css::kNoElement;
    }
    bool is_root(css::ElementId e) const override { return e == 1; }
    bool is_empty(css::ElementId e) const override { return e == 2; }
    // Both elements share one name and have no id, class or attribute to match, so only their
    // place in the tree and the style attribute tell them apart.
    css::Atom local_name(css::ElementId) const override { return css::Atom("div"); }
    css::Atom id(css::ElementId) const override { return css::Atom(); }
    bool has_class(css::ElementId, css::Atom, css::CaseSensitivity) const override { return false; }
    void each_class(css::ElementId, const std::function<void(css::Atom)>&) const override {}
    void each_attr_name(css::ElementId, const std::function<void(css::Atom)>&) const override {}
    bool attr_matches(css::ElementId, css::Atom, css::AttrOperator, std::string_view,
                      css::CaseSensitivity) const override {
        return false;
    }
    bool match_state_pseudo_class(css::ElementId, css::PseudoClass) const override { return false; }
    // The root gets null, so the declarations under test apply to the div alone and whatever it
    // inherits comes from a root without declarations of its own.
    css::DeclarationBlockRef style_attribute(css::ElementId e) const override {
        return e == 2 ? block_ : nullptr;
    }

  private:
    css::DeclarationBlockRef block_;
};

// The computed style stays alive beside its layout style, which may point into it.
struct Converted {
    // Declared before layout so that it is destroyed after it: members go in reverse order, and
    // layout may hold pointers into this style.
    css::ComputedStyleRef computed;
    bl::LayoutStyle layout;
};

// Runs the whole path from text to layout style. The tree and the stylist end with this call,
// while the computed style leaves together with the layout made from it; returning the layout
// alone could leave its calc references dangling.
Converted convert(std::string_view declarations) {
    OneElement tree(declarations);
    css::Stylist stylist;
    // The root must be computed first, since the div's computation takes its style as input. It
    // has no parent, hence the empty braces.
    css::ComputedStyleRef root = stylist.compute_style(tree, 1, {});
    Converted c;
    // Element 1 is both the parent and the root of element 2, so the same pointer is passed twice.
    c.computed = stylist.compute_style(tree, 2, {root.get(), root.get()});
    c.layout = layout_style_from_computed(*c.computed);
    return c;
}

using Check = std::function<bool(const bl::LayoutStyle&)>;
// The text serves both as input and as the failure message. Checks take a const reference, so the
// `auto& s` lambdas in the tables deduce a const LayoutStyle.
struct Case {
    const char* css;
    Check check;
};

// Every row fails at the same source line, so the printed declaration text is what identifies it.
// EXPECT rather than ASSERT lets the remaining rows run after a failure. `out` stays alive during
// the check, which keeps anything the layout points to valid.
void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Converted out = convert(c.css);
        EXPECT_TRUE(c.check(out.layout)) << c.css;
    }
}

// Kind is compared as well as value, so a percentage or auto that happens to hold the same number
// does not pass. The comparison is exact, with no tolerance.
bool is_length(const bl::Dimension& d, float px) {
    return d.kind == bl::Dimension::Kind::Length && d.value == px;
}
bool is_length(const bl::LengthPercentage& d, float px) {
    return d.kind == bl::LengthPercentage::Kind::Length && d.value == px;
}
// Percentages are held as fractions: 50% is 0.5f. Since equality is exact, 20% must convert to the
// very float 0.2f.
bool is_percent(const bl::Dimension& d, float f) {
    return d.kind == bl::Dimension::Kind::Percent && d.value == f;
}

TEST(LayoutStyle, Display) {
    // With `table` defaulting to false, rows that leave it out also assert that is_table is clear.
    // That flag is all that separates `grid` from `table` here, as both give Grid. The inner
    // lambda captures by copy because the parameters are gone once display_is returns.
    auto display_is = [](bl::Display d, bool table = false) {
        return [=](const bl::LayoutStyle& s) { return s.display == d && s.is_table == table; };
    };
    // Layout has fewer display kinds than CSS, so many keywords fold together: table rows, row
    // groups and columns become Flex, cells become Block, and `contents` becomes None. The four
    // keywords repeated at the end check flow_root, which display_is does not look at: set for
    // flow-root and inline-block, clear for block and inline.
    run({
        {"display: block", display_is(bl::Display::Block)},
        {"display: inline", display_is(bl::Display::Block)},
        {"display: list-item", display_is(bl::Display::Block)},
        {"display: flow-root", display_is(bl::Display::Block)},
        {"display: inline-block", display_is(bl::Display::Block)},
        {"display: flex", display_is(bl::Display::Flex)},
        {"display: inline-flex", display_is(bl::Display::Flex)},
        {"display: grid", display_is(bl::Display::Grid)},
        {"display: table", display_is(bl::Display::Grid, true)},
        {"display: inline-table", display_is(bl::Display::Grid, true)},
        {"display: table-row", display_is(bl::Display::Flex)},
        {"display: table-row-group", display_is(bl::Display::Flex)},
        {"display: table-column", display_is(bl::Display::Flex)},
        {"display: table-cell", display_is(bl::Display::Block)},
        {"display: none", display_is(bl::Display::None)},
        {"display: contents", display_is(bl::Display::None)},
        {"display: flow-root", [](auto& s) { return s.display == bl::Display::Block && s.flow_root; }},
        {"display: inline-block", [](auto& s) { return s.display == bl::Display::Block && s.flow_root; }},
        {"display: block", [](auto& s) { return !s.flow_root; }},
        {"display: inline", [](auto& s) { return !s.flow_root; }},
    });
}

TEST(LayoutStyle, BoxAndPositioning) {
    // Several values fold here too: sticky becomes Relative and fixed becomes Absolute. Only the
    // -webkit- alignments reach text_align; a plain `center` leaves it Auto. Scrollbars take no
    // layout space, so the width stays 0 even with `overflow: scroll`.
    run({
        {"box-sizing: border-box", [](auto& s) { return s.box_sizing == bl::BoxSizing::BorderBox; }},
        {"box-sizing: content-box", [](auto& s) { return s.box_sizing == bl::BoxSizing::ContentBox; }},
        {"direction: rtl", [](auto& s) { return s.direction == bl::Direction::Rtl; }},
        {"position: static", [](auto& s) { return s.position == bl::Position::Static; }},
        {"position: relative", [](auto& s) { return s.position == bl::Position::Relative; }},
        {"position: sticky", [](auto& s) { return s.position == bl::Position::Relative; }},
        {"position: fixed", [](auto& s) { return s.position == bl::Position::Absolute; }},
        {"position: absolute", [](auto& s) { return s.position == bl::Position::Absolute; }},
        {"overflow: auto",
         [](auto& s) {
             // `auto` has no counterpart of its own and becomes Scroll; the shorthand must set
             // both axes.
             return s.overflow.x == bl::Overflow::Scroll && s.overflow.y == bl::Overflow::Scroll;
         }},
        {"overflow: clip", [](auto& s) { return s.overflow.x == bl::Overflow::Clip; }},
        {"overflow-x: hidden; overflow-y: clip",
         [](auto& s) { return s.overflow.x == bl::Overflow::Hidden && s.overflow.y == bl::Overflow::Clip; }},
        {"overflow: scroll", [](auto& s) { return s.scrollbar_width == 0; }},
        {"text-align: center", [](auto& s) { return s.text_align == bl::TextAlign::Auto; }},
        {"text-align: -webkit-center", [](auto& s) { return s.text_align == bl::TextAlign::LegacyCenter; }},
        {"text-align: -webkit-left", [](auto& s) { return s.text_align == bl::TextAlign::LegacyLeft; }},
        {"text-align: -webkit-right", [](auto& s) { return s.text_align == bl::TextAlign::LegacyRight; }},
    });
}

TEST(LayoutStyle, Lengths) {
    // Sizing keywords such as max-content, fit-content and min-content all end up as auto, as do
    // `max-width: none` and `flex-basis: content`. A `normal` gap becomes a length of 0. For
    // aspect-ratio, `auto 4 / 3` keeps just the ratio, while a lone `auto` leaves the optional
    // empty.
    run({
        {"width: 40px; height: 50%",
         [](auto& s) { return is_length(s.size.width, 40) && is_percent(s.size.height, 0.5f); }},
        {"width: max-content; height: fit-content",
         [](auto& s) { return s.size.width.is_auto() && s.size.height.is_auto(); }},
        {"min-width: min-content; min-height: 3px",
         [](auto& s) { return s.min_size.width.is_auto() && is_length(s.min_size.height, 3); }},
        {"max-width: none; max-height: 7px",
         [](auto& s) { return s.max_size.width.is_auto() && is_length(s.max_size.height, 7); }},
        {"flex-basis: content", [](auto& s) { return s.flex_basis.is_auto(); }},
        {"flex-basis: 20%", [](auto& s) { return is_percent(s.flex_basis, 0.2f); }},
        {"flex: 2 3 10px",
         [](auto& s) { return s.flex_grow == 2 && s.flex_shrink == 3 && is_length(s.flex_basis, 10); }},
        {"left: 1px; right: auto; top: 10%; bottom: 2px",
         [](auto& s) {
             // Percentages pass through unresolved, because their basis is not known at conversion
             // time.
             return is_length(s.inset.left, 1) && s.inset.right.is_auto() && is_percent(s.inset.top, 0.1f) &&
                    is_length(s.inset.bottom, 2);
         }},
        {"margin: 1px auto 3px 4px",
         [](auto& s) {
             // The shorthand order is top, right, bottom, left; the differing values make a
             // swapped side show up.
             return is_length(s.margin.top, 1) && s.margin.right.is_auto() && is_length(s.margin.bottom, 3) &&
                    is_length(s.margin.left, 4);
         }},
        {"padding: 1px 2px 3px 4px",
         [](auto& s) {
             return is_length(s.padding.top, 1) && is_length(s.padding.right, 2) &&
                    is_length(s.padding.bottom, 3) && is_length(s.padding.left, 4);
         }},
        {"border-left: 3px none; border-right: 2px solid; border-top: 1.5px solid; border-bottom: 4px hidden",
         [](auto& s) {
             // A border's width counts only if its style draws something: `3px none` and `4px
             // hidden` give 0, while the solid sides keep 2 and 1.5, the latter without rounding.
             return is_length(s.border.left, 0) && is_length(s.border.right, 2) &&
                    is_length(s.border.top, 1.5f) && is_length(s.border.bottom, 0);
         }},
        {"column-gap: normal; row-gap: 5px",
         [](auto& s) { return is_length(s.gap.width, 0) && is_length(s.gap.height, 5); }},
        {"aspect-ratio: auto 4 / 3",
         [](auto& s) { return s.aspect_ratio && *s.aspect_ratio == 4.0f / 3.0f; }},
        {"aspect-ratio: 2", [](auto& s) { return s.aspect_ratio && *s.aspect_ratio == 2.0f; }},
        {"aspect-ratio: auto", [](auto& s) { return !s.aspect_ratio; }},
    });
}

TEST(LayoutStyle, CalcStaysAReferenceResolvedAgainstItsBasis) {
    Converted c = convert("width: calc(100% - 10px); padding-left: calc(min(50%, 30px)); min-width: 25%");
    // ASSERT, because the next line reads `calc`, which has meaning only for this kind.
    ASSERT_EQ(c.layout.size.width.kind, bl::Dimension::Kind::Calc);
    // 100% of 200 is 200, less 10px gives 190.
    EXPECT_FLOAT_EQ(resolve_calc(c.layout.size.width.calc, 200), 190);
    ASSERT_EQ(c.layout.padding.left.kind, bl::LengthPercentage::Kind::Calc);
    // One reference is resolved against two bases, showing that nothing was fixed at conversion:
    // with 40, min(20, 30) is 20; with 400, min(200, 30) is 30.
    EXPECT_FLOAT_EQ(resolve_calc(c.layout.padding.left.calc, 40), 20);
    EXPECT_FLOAT_EQ(resolve_calc(c.layout.padding.left.calc, 400), 30);
    // Padding never goes negative, whatever the basis.
    Converted neg = convert("padding-top: calc(10px - 50%)");
    ASSERT_EQ(neg.layout.padding.top.kind, bl::LengthPercentage::Kind::Calc);
    // 10 - 50% of 100 is -40, which is raised to 0.
    EXPECT_EQ(resolve_calc(neg.layout.padding.top.calc, 100), 0);
}

TEST(LayoutStyle, Alignment) {
    // An empty optional means no alignment was set. `normal` differs by property: align-content is
    // left empty, but align-items becomes Stretch. Baseline content alignment and `last baseline`
    // are also left empty, and `safe` is dropped with its position kept. The physical left and
    // right map to Start and End, while flex-end stays distinct as FlexEnd.
    run({
        {"justify-content: left", [](auto& s) { return s.justify_content == bl::AlignContent::Start; }},
        {"justify-content: right", [](auto& s) { return s.justify_content == bl::AlignContent::End; }},
        {"justify-content: space-evenly",
         [](auto& s) { return s.justify_content == bl::AlignContent::SpaceEvenly; }},
        {"justify-content: safe center",
         [](auto& s) { return s.justify_content == bl::AlignContent::Center; }},
        {"align-content: normal", [](auto& s) { return !s.align_content; }},
        {"align-content: baseline", [](auto& s) { return !s.align_content; }},
        {"align-content: space-between",
         [](auto& s) { return s.align_content == bl::AlignContent::SpaceBetween; }},
        {"align-items: normal", [](auto& s) { return s.align_items == bl::AlignItems::Stretch; }},
        {"align-items: flex-end", [](auto& s) { return s.align_items == bl::AlignItems::FlexEnd; }},
        {"align-items: baseline", [](auto& s) { return s.align_items == bl::AlignItems::Baseline; }},
        {"align-items: last baseline", [](auto& s) { return !s.align_items; }},
        {"align-self: auto", [](auto& s) { return !s.align_self; }},
        {"align-self: self-start", [](auto& s) { return s.align_self == bl::AlignItems::Start; }},
        {"justify-self: self-end", [](auto& s) { return s.justify_self == bl::AlignItems::End; }},
        {"justify-items: legacy",
         [](auto& s) { return s.justify_items == bl::AlignItems::Stretch; }},  // computes to normal
        {"justify-items: center", [](auto& s) { return s.justify_items == bl::AlignItems::Center; }},
    });
}

TEST(LayoutStyle, Flex) {
    // Unlike display, each keyword here has a layout value of its own.
    run({
        {"flex-direction: row-reverse",
         [](auto& s) { return s.flex_direction == bl::FlexDirection::RowReverse; }},
        {"flex-direction: column", [](auto& s) { return s.flex_direction == bl::FlexDirection::Column; }},
        {"flex-direction: column-reverse",
         [](auto& s) { return s.flex_direction == bl::FlexDirection::ColumnReverse; }},
        {"flex-wrap: wrap", [](auto& s) { return s.flex_wrap == bl::FlexWrap::Wrap; }},
        {"flex-wrap: wrap-reverse", [](auto& s) { return s.flex_wrap == bl::FlexWrap::WrapReverse; }},
    });
}

TEST(LayoutStyle, GridTracks) {
    Converted c = convert(
        "grid-template-columns: [a] 10px repeat(auto-fill, [b] minmax(100px, 1fr) [c]) [d e] "
        "fit-content(20%);"
        "grid-template-rows: minmax(auto, 200px) min-content 2fr");
    const auto& cols = c.layout.grid_template_columns;
    // The whole repeat() counts as one entry, so the list is 10px, the repetition, then
    // fit-content(20%).
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(std::get<bl::TrackSizing>(cols[0]), bl::TrackSizing::fixed(bl::LengthPercentage::length(10)));
    const auto& rep = std::get<bl::GridRepetition>(cols[1]);
    EXPECT_EQ(rep.kind, bl::GridRepetition::Kind::AutoFill);
    ASSERT_EQ(rep.tracks.size(), 1u);
    EXPECT_EQ(rep.tracks[0].min.kind, bl::MinTrackSizing::Kind::Fixed);
    EXPECT_EQ(rep.tracks[0].max.kind, bl::MaxTrackSizing::Kind::Fraction);
    EXPECT_EQ(rep.tracks[0].max.fraction, 1);
    // Names inside a repetition are kept with it, one set per line around its tracks: a single
    // track gives two sets, [b] before and [c] after.
    EXPECT_EQ(rep.line_names, (std::vector<bl::LineNames>{{"b"}, {"c"}}));
    EXPECT_EQ(std::get<bl::TrackSizing>(cols[2]),
              bl::TrackSizing::fit_content(bl::LengthPercentage::percent(0.2f)));
    // There is one more set of names than entries: [a] before 10px, none before the repetition, [d
    // e] before fit-content and none at the end. Unnamed lines keep an empty set so that positions
    // still match.
    EXPECT_EQ(c.layout.grid_template_column_names, (std::vector<bl::LineNames>{{"a"}, {}, {"d", "e"}, {}}));

    const auto& rows = c.layout.grid_template_rows;
    ASSERT_EQ(rows.size(), 3u);
    bl::TrackSizing flexible_min = std::get<bl::TrackSizing>(rows[0]);
    EXPECT_EQ(flexible_min.min.kind, bl::MinTrackSizing::Kind::Auto);
    // The trailing 0 is the fraction, which takes part in the comparison even for a fixed maximum.
    EXPECT_EQ(flexible_min.max,
              (bl::MaxTrackSizing{bl::MaxTrackSizing::Kind::Fixed, bl::LengthPercentage::length(200), 0}));
    EXPECT_EQ(std::get<bl::TrackSizing>(rows[1]), bl::TrackSizing::min_content());
    EXPECT_EQ(std::get<bl::TrackSizing>(rows[2]), bl::TrackSizing::fr(2));
    // Three tracks have four lines, so four sets exist although this template names none.
    EXPECT_EQ(c.layout.grid_template_row_names.size(), 4u);

    // A fraction is no minimum (the grammar keeps it out of minmax(), the conversion too).
    css::TrackSize fr_min{css::TrackSize::Kind::MinMax,
                          {css::TrackBreadth::Kind::Flex, {}, 1},
                          {css::TrackBreadth::Kind::Length, css::LengthPct::from_px(200), 0},
                          {}};
    // The hand-built minimum of 1fr becomes Auto, the same minimum that `minmax(auto, 200px)` gave
    // above.
    EXPECT_EQ(convert_track_sizing(fr_min).min.kind, bl::MinTrackSizing::Kind::Auto);
    EXPECT_TRUE(convert("grid-template-rows: subgrid").layout.grid_template_rows.empty());
    // Without a template the names are empty altogether, rather than one empty set for a single
    // line.
    EXPECT_TRUE(convert("grid-template-rows: none").layout.grid_template_row_names.empty());
}

TEST(LayoutStyle, GridAutoTracksFlowAreasAndPlacement) {
    Converted c = convert(
        "grid-auto-rows: 10px auto; grid-auto-columns: max-content; grid-auto-flow: column dense;"
        "grid-template-areas: 'x y' 'z z'");
    EXPECT_EQ(c.layout.grid_auto_rows,
              (std::vector<bl::TrackSizing>{bl::TrackSizing::fixed(bl::LengthPercentage::length(10)),
                                            bl::TrackSizing::auto_()}));
    EXPECT_EQ(c.layout.grid_auto_columns, (std::vector<bl::TrackSizing>{bl::TrackSizing::max_content()}));
    EXPECT_EQ(c.layout.grid_auto_flow, bl::GridAutoFlow::ColumnDense);
    ASSERT_EQ(c.layout.grid_template_areas.size(), 3u);
    EXPECT_EQ(c.layout.grid_template_areas[2], (bl::GridTemplateArea{"z", 2, 3, 1, 3}));
    EXPECT_EQ(convert("grid-auto-flow: row").layout.grid_auto_flow, bl::GridAutoFlow::Row);
    // `dense` alone implies the row direction.
    EXPECT_EQ(convert("grid-auto-flow: dense").layout.grid_auto_flow, bl::GridAutoFlow::RowDense);

    struct Placement {
        const char* css;
        // Start and end are compared together, so a declaration that sets only the start must also
        // leave the end auto.
        bl::Line<bl::GridPlacement> row;
    };
    // Line numbers are clamped: -40000 becomes -10000. Negative numbers within the limit, such as
    // -1, pass through unchanged, and a name keeps its number both as a plain line and as a span.
    const Placement cases[] = {
        {"grid-row: span 2", {bl::GridPlacement::spanning(2), bl::GridPlacement::auto_()}},
        {"grid-row-start: auto", {bl::GridPlacement::auto_(), bl::GridPlacement::auto_()}},
        {"grid-row-start: -1", {bl::GridPlacement::at(-1), bl::GridPlacement::auto_()}},
        {"grid-row-start: main 2", {bl::GridPlacement::named("main", 2), bl::GridPlacement::auto_()}},
        {"grid-row: 1 / span main 3", {bl::GridPlacement::at(1), bl::GridPlacement::named_span("main", 3)}},
        {"grid-row-start: -40000", {bl::GridPlacement::at(-10000), bl::GridPlacement::auto_()}},
    };
    for (const Placement& p : cases) {
        EXPECT_EQ(convert(p.css).layout.grid_row, p.row) << p.css;
    }
}

}  // namespace
}  // namespace stylemap
