// The layout style: the per-node input of the engine, made by the document from a computed style.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "box_layout/geometry.hpp"

namespace box_layout {

// A calc() expression owned by the computed style; the tree resolves it against a basis.
struct CalcRef {
    const void* expression = nullptr;
    bool operator==(const CalcRef&) const = default;
};

// A length in CSS px, a percentage (a fraction: 50% is 0.5) or a calc expression.
struct LengthPercentage {
    enum class Kind : std::uint8_t { Length, Percent, Calc };
    Kind kind = Kind::Length;
    float value = 0;
    CalcRef calc;

    static LengthPercentage length(float px) { return {Kind::Length, px, {}}; }
    static LengthPercentage percent(float fraction) { return {Kind::Percent, fraction, {}}; }
    static LengthPercentage calculated(CalcRef c) { return {Kind::Calc, 0, c}; }
    bool operator==(const LengthPercentage&) const = default;
};

// A length-percentage or auto: sizes, insets and margins.
struct Dimension {
    enum class Kind : std::uint8_t { Auto, Length, Percent, Calc };
    Kind kind = Kind::Auto;
    float value = 0;
    CalcRef calc;

    static Dimension auto_() { return {}; }
    static Dimension length(float px) { return {Kind::Length, px, {}}; }
    static Dimension percent(float fraction) { return {Kind::Percent, fraction, {}}; }
    static Dimension calculated(CalcRef c) { return {Kind::Calc, 0, c}; }
    bool is_auto() const { return kind == Kind::Auto; }
    bool operator==(const Dimension&) const = default;
};
using LengthPercentageAuto = Dimension;

enum class Display : std::uint8_t { Block, Flex, Grid, None };
enum class BoxSizing : std::uint8_t { BorderBox, ContentBox };
enum class Direction : std::uint8_t { Ltr, Rtl };
enum class Overflow : std::uint8_t { Visible, Clip, Hidden, Scroll };
// Hidden and scroll make a box scroll its content (a script may scroll a hidden one); clip only
// cuts it off, and the box stays transparent to baselines and margins as a visible one is.
constexpr bool scrolls(Overflow o) {
    return o == Overflow::Hidden || o == Overflow::Scroll;
}
constexpr bool scrolls(Point<Overflow> o) {
    return scrolls(o.x) || scrolls(o.y);
}
// Static boxes ignore their insets and are no containing block for absolutely positioned boxes;
// relative ones (sticky ones too) move by their insets and are.
enum class Position : std::uint8_t { Static, Relative, Absolute };
enum class TextAlign : std::uint8_t { Auto, LegacyLeft, LegacyRight, LegacyCenter };

// align-items, align-self, justify-items, justify-self.
enum class AlignItems : std::uint8_t { Start, End, FlexStart, FlexEnd, Center, Baseline, Stretch };
// align-content, justify-content.
enum class AlignContent : std::uint8_t {
    Start,
    End,
    FlexStart,
    FlexEnd,
    Center,
    Stretch,
    SpaceBetween,
    SpaceAround,
    SpaceEvenly
};

enum class FlexDirection : std::uint8_t { Row, Column, RowReverse, ColumnReverse };
enum class FlexWrap : std::uint8_t { NoWrap, Wrap, WrapReverse };
enum class GridAutoFlow : std::uint8_t { Row, Column, RowDense, ColumnDense };

struct MinTrackSizing {
    enum class Kind : std::uint8_t { Fixed, Auto, MinContent, MaxContent };
    Kind kind = Kind::Auto;
    LengthPercentage fixed;
    bool operator==(const MinTrackSizing&) const = default;
};

struct MaxTrackSizing {
    enum class Kind : std::uint8_t { Fixed, Auto, MinContent, MaxContent, Fraction, FitContent };
    Kind kind = Kind::Auto;
    LengthPercentage fixed;  // the length for Fixed, the limit for FitContent (length or percent)
    float fraction = 0;      // for Fraction
    bool operator==(const MaxTrackSizing&) const = default;
};

struct TrackSizing {
    MinTrackSizing min;
    MaxTrackSizing max;

    static TrackSizing fixed(LengthPercentage v) {
        return {{MinTrackSizing::Kind::Fixed, v}, {MaxTrackSizing::Kind::Fixed, v, 0}};
    }
    static TrackSizing auto_() { return {}; }
    static TrackSizing fr(float n) { return {{}, {MaxTrackSizing::Kind::Fraction, {}, n}}; }
    static TrackSizing min_content() {
        return {{MinTrackSizing::Kind::MinContent, {}}, {MaxTrackSizing::Kind::MinContent, {}, 0}};
    }
    static TrackSizing max_content() {
        return {{MinTrackSizing::Kind::MaxContent, {}}, {MaxTrackSizing::Kind::MaxContent, {}, 0}};
    }
    static TrackSizing fit_content(LengthPercentage limit) {
        return {{}, {MaxTrackSizing::Kind::FitContent, limit, 0}};
    }
    bool operator==(const TrackSizing&) const = default;
};

using LineNames = std::vector<std::string>;

struct GridRepetition {
    enum class Kind : std::uint8_t { Count, AutoFill, AutoFit };
    Kind kind = Kind::Count;
    std::uint16_t count = 1;
    std::vector<TrackSizing> tracks;
    std::vector<LineNames> line_names;  // one list per line inside the repetition (tracks + 1)
    bool operator==(const GridRepetition&) const = default;
};

using GridTemplateComponent = std::variant<TrackSizing, GridRepetition>;

// A named area with its line numbers (1-based, end exclusive as grid lines are).
struct GridTemplateArea {
    std::string name;
    std::uint16_t row_start = 0;
    std::uint16_t row_end = 0;
    std::uint16_t column_start = 0;
    std::uint16_t column_end = 0;
    bool operator==(const GridTemplateArea&) const = default;
};

struct GridPlacement {
    enum class Kind : std::uint8_t { Auto, Line, NamedLine, Span, NamedSpan };
    Kind kind = Kind::Auto;
    std::int16_t line = 0;   // for Line and NamedLine
    std::uint16_t span = 1;  // for Span and NamedSpan
    std::string name;        // for NamedLine and NamedSpan

    static GridPlacement auto_() { return {}; }
    static GridPlacement at(std::int16_t line) { return {Kind::Line, line, 1, {}}; }
    static GridPlacement named(std::string name, std::int16_t line) {
        return {Kind::NamedLine, line, 1, std::move(name)};
    }
    static GridPlacement spanning(std::uint16_t count) { return {Kind::Span, 0, count, {}}; }
    static GridPlacement named_span(std::string name, std::uint16_t count) {
        return {Kind::NamedSpan, 0, count, std::move(name)};
    }
    bool operator==(const GridPlacement&) const = default;
};

struct LayoutStyle {
    Display display = Display::Block;
    bool is_table = false;
    bool is_replaced = false;
    // A block container that starts a block formatting context of its own (display: flow-root,
    // inline-block): its children's margins stay inside it.
    bool flow_root = false;
    BoxSizing box_sizing = BoxSizing::ContentBox;
    Direction direction = Direction::Ltr;
    Point<Overflow> overflow{Overflow::Visible, Overflow::Visible};
    float scrollbar_width = 0;
    Position position = Position::Static;
    Edges<Dimension> inset;
    Size<Dimension> size;
    Size<Dimension> min_size;
    Size<Dimension> max_size;
    std::optional<float> aspect_ratio;  // width / height
    Edges<Dimension> margin{Dimension::length(0), Dimension::length(0), Dimension::length(0),
                            Dimension::length(0)};
    Edges<LengthPercentage> padding;
    Edges<LengthPercentage> border;
    Size<LengthPercentage> gap;  // width: column gap, height: row gap

    std::optional<AlignItems> align_items;
    std::optional<AlignItems> align_self;
    std::optional<AlignItems> justify_items;
    std::optional<AlignItems> justify_self;
    std::optional<AlignContent> align_content;
    std::optional<AlignContent> justify_content;
    TextAlign text_align = TextAlign::Auto;

    FlexDirection flex_direction = FlexDirection::Row;
    FlexWrap flex_wrap = FlexWrap::NoWrap;
    Dimension flex_basis;
    float flex_grow = 0;
    float flex_shrink = 1;

    std::vector<GridTemplateComponent> grid_template_rows;
    std::vector<GridTemplateComponent> grid_template_columns;
    std::vector<LineNames> grid_template_row_names;     // one list per line
    std::vector<LineNames> grid_template_column_names;  // one list per line
    std::vector<TrackSizing> grid_auto_rows;
    std::vector<TrackSizing> grid_auto_columns;
    GridAutoFlow grid_auto_flow = GridAutoFlow::Row;
    std::vector<GridTemplateArea> grid_template_areas;
    Line<GridPlacement> grid_row;
    Line<GridPlacement> grid_column;
    // Items spanning several columns are taken one at a time, each giving the columns what they
    // lack in proportion to their widths so far, as table columns share spanning cells' widths;
    // a grid shares equally, and items of one span together.
    bool grid_column_spans_by_width = false;
};

}  // namespace box_layout
