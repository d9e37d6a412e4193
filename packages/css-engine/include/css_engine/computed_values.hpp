// Computed value types of individual properties.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "css_engine/atom.hpp"
#include "css_engine/color.hpp"
#include "css_engine/values.hpp"

namespace css_engine {

// Inner display kinds, in this order (the document relies on the numbering).
enum class DisplayInside : std::uint8_t {
    None,
    Contents,
    Flow,
    FlowRoot,
    Flex,
    Grid,
    Table,
    TableRowGroup,
    TableColumn,
    TableColumnGroup,
    TableHeaderGroup,
    TableFooterGroup,
    TableRow,
    TableCell,
    TableCaption,
};
enum class DisplayOutside : std::uint8_t { None, Inline, Block, TableInternal };

struct Display {
    DisplayOutside outside = DisplayOutside::Inline;
    DisplayInside inside = DisplayInside::Flow;
    bool list_item = false;

    static Display none() { return {DisplayOutside::None, DisplayInside::None, false}; }
    static Display block() { return {DisplayOutside::Block, DisplayInside::Flow, false}; }
    static Display inline_flow() { return {DisplayOutside::Inline, DisplayInside::Flow, false}; }
    bool is_none() const { return inside == DisplayInside::None; }
    bool is_contents() const { return inside == DisplayInside::Contents; }
    friend bool operator==(const Display&, const Display&) = default;
};
// CSSOM shortest form: "block", "inline-block", "flex", "list-item", "table-cell", "none", ...
std::string serialize_display(const Display& d);

enum class Position : std::uint8_t { Static, Relative, Absolute, Fixed, Sticky };
enum class Float : std::uint8_t { None, Left, Right, InlineStart, InlineEnd };
enum class Clear : std::uint8_t { None, Left, Right, Both, InlineStart, InlineEnd };
enum class BoxSizing : std::uint8_t { ContentBox, BorderBox };
enum class Overflow : std::uint8_t { Visible, Hidden, Clip, Scroll, Auto };
enum class Visibility : std::uint8_t { Visible, Hidden, Collapse };
enum class BorderStyle : std::uint8_t {
    None,
    Hidden,
    Dotted,
    Dashed,
    Solid,
    Double,
    Groove,
    Ridge,
    Inset,
    Outset
};
enum class FlexDirection : std::uint8_t { Row, RowReverse, Column, ColumnReverse };
enum class FlexWrap : std::uint8_t { Nowrap, Wrap, WrapReverse };
enum class TextAlign : std::uint8_t {
    Start,
    End,
    Left,
    Right,
    Center,
    Justify,
    MatchParent,
    LegacyLeft,
    LegacyRight,
    LegacyCenter
};
enum class WhiteSpaceCollapse : std::uint8_t {
    Collapse,
    Preserve,
    PreserveBreaks,
    PreserveSpaces,
    BreakSpaces
};
enum class TextWrapMode : std::uint8_t { Wrap, Nowrap };
enum class TextTransform : std::uint8_t { None, Capitalize, Uppercase, Lowercase, FullWidth };
enum class WordBreak : std::uint8_t { Normal, BreakAll, KeepAll, BreakWord };
enum class OverflowWrap : std::uint8_t { Normal, BreakWord, Anywhere };
enum class Direction : std::uint8_t { Ltr, Rtl };
enum class FontStyleKind : std::uint8_t { Normal, Italic, Oblique };
enum class FontVariantCaps : std::uint8_t {
    Normal,
    SmallCaps,
    AllSmallCaps,
    PetiteCaps,
    AllPetiteCaps,
    Unicase,
    TitlingCaps
};
enum class FontSynthesisStyle : std::uint8_t { Auto, None, ObliqueOnly };
enum class TextRendering : std::uint8_t { Auto, OptimizeSpeed, OptimizeLegibility, GeometricPrecision };

// The keywords of the alignment properties; `safe`/`unsafe` and `first`/`last` ride along.
enum class AlignKeyword : std::uint8_t {
    Auto,
    Normal,
    Stretch,
    Start,
    End,
    SelfStart,
    SelfEnd,
    FlexStart,
    FlexEnd,
    Center,
    Left,
    Right,
    Baseline,
    LastBaseline,
    SpaceBetween,
    SpaceAround,
    SpaceEvenly,
    AnchorCenter,
    Legacy,
    LegacyLeft,
    LegacyRight,
    LegacyCenter,
};
enum class OverflowPosition : std::uint8_t { None, Safe, Unsafe };
struct Alignment {
    AlignKeyword keyword = AlignKeyword::Normal;
    OverflowPosition overflow = OverflowPosition::None;
    friend bool operator==(const Alignment&, const Alignment&) = default;
};

// Sizes: width/height and their min/max forms.
struct Size {
    enum class Kind : std::uint8_t {
        Auto,
        LengthPercentage,
        MinContent,
        MaxContent,
        FitContent,
        FitContentFunction,
        Stretch,
        None
    };
    Kind kind = Kind::Auto;
    LengthPct value;  // LengthPercentage and FitContentFunction
    static Size auto_() { return {}; }
    static Size none() { return {Kind::None, {}}; }
    static Size length(LengthPct lp) { return {Kind::LengthPercentage, std::move(lp)}; }
    bool is_auto() const { return kind == Kind::Auto; }
    friend bool operator==(const Size&, const Size&) = default;
};

// Margins and insets.
struct LengthPctAuto {
    bool is_auto = false;
    LengthPct value;
    static LengthPctAuto auto_() { return {true, {}}; }
    static LengthPctAuto length(LengthPct lp) { return {false, std::move(lp)}; }
    friend bool operator==(const LengthPctAuto&, const LengthPctAuto&) = default;
};

// normal, or a length-percentage (letter-spacing, word-spacing, gaps).
struct LengthPctNormal {
    bool is_normal = true;
    LengthPct value;
    friend bool operator==(const LengthPctNormal&, const LengthPctNormal&) = default;
};

struct LineHeight {
    enum class Kind : std::uint8_t { Normal, Number, Length };
    Kind kind = Kind::Normal;
    float value = 0;  // the number, or px
    friend bool operator==(const LineHeight&, const LineHeight&) = default;
};

struct CornerRadius {
    LengthPct horizontal;
    LengthPct vertical;
    friend bool operator==(const CornerRadius&, const CornerRadius&) = default;
};

struct FontFamily {
    enum class Generic : std::uint8_t {
        None,
        Serif,
        SansSerif,
        Monospace,
        Cursive,
        Fantasy,
        SystemUi,
        Math,
        UiSerif,
        UiSansSerif,
        UiMonospace,
        UiRounded
    };
    Generic generic = Generic::None;
    std::string name;  // when not generic
    friend bool operator==(const FontFamily&, const FontFamily&) = default;
};

struct FontVariation {
    std::string tag;  // four ASCII characters
    float value = 0;
    friend bool operator==(const FontVariation&, const FontVariation&) = default;
};

// Colour stops and gradients of background images.
struct ColorStop {
    Color color;
    std::optional<LengthPct> position;
    bool is_hint = false;  // a transition hint between two stops (no colour)
    friend bool operator==(const ColorStop&, const ColorStop&) = default;
};

struct Position2D {
    LengthPct x = LengthPct::from_fraction(0.5f);
    LengthPct y = LengthPct::from_fraction(0.5f);
    friend bool operator==(const Position2D&, const Position2D&) = default;
};

struct Gradient {
    enum class Kind : std::uint8_t { Linear, Radial, Conic };
    Kind kind = Kind::Linear;
    bool repeating = false;
    // Linear: an angle in degrees, or a side/corner direction (to_x/to_y in -1, 0, 1).
    float angle_deg = 180;
    bool uses_corner = false;
    bool uses_keyword = false;  // written as "to <side-or-corner>"
    std::int8_t to_x = 0;
    std::int8_t to_y = 1;
    // Radial.
    enum class Shape : std::uint8_t { Ellipse, Circle };
    enum class Extent : std::uint8_t { ClosestSide, ClosestCorner, FarthestSide, FarthestCorner, Explicit };
    Shape shape = Shape::Ellipse;
    Extent extent = Extent::FarthestCorner;
    LengthPct radius_x;
    LengthPct radius_y;
    Position2D position;
    // Conic: starting angle in degrees (position as above).
    float from_deg = 0;
    std::vector<ColorStop> stops;
    friend bool operator==(const Gradient&, const Gradient&) = default;
};

struct Image {
    enum class Kind : std::uint8_t { None, Url, Gradient };
    Kind kind = Kind::None;
    std::string url;  // absolute when it resolved against its declaration's base; else as written
    std::shared_ptr<const Gradient> gradient;
    friend bool operator==(const Image& a, const Image& b) {
        return a.kind == b.kind && a.url == b.url &&
               (a.gradient == b.gradient || (a.gradient && b.gradient && *a.gradient == *b.gradient));
    }
};

enum class BackgroundBox : std::uint8_t { BorderBox, PaddingBox, ContentBox, Text };
enum class BackgroundRepeatKeyword : std::uint8_t { Repeat, Space, Round, NoRepeat };
struct BackgroundSize {
    enum class Kind : std::uint8_t { Explicit, Cover, Contain };
    Kind kind = Kind::Explicit;
    LengthPctAuto width = LengthPctAuto::auto_();
    LengthPctAuto height = LengthPctAuto::auto_();
    friend bool operator==(const BackgroundSize&, const BackgroundSize&) = default;
};
struct BackgroundLayer {
    Image image;
    BackgroundBox clip = BackgroundBox::BorderBox;
    BackgroundBox origin = BackgroundBox::PaddingBox;
    BackgroundSize size;
    LengthPct position_x = LengthPct::from_fraction(0);
    LengthPct position_y = LengthPct::from_fraction(0);
    BackgroundRepeatKeyword repeat_x = BackgroundRepeatKeyword::Repeat;
    BackgroundRepeatKeyword repeat_y = BackgroundRepeatKeyword::Repeat;
    friend bool operator==(const BackgroundLayer&, const BackgroundLayer&) = default;
};

struct BoxShadow {
    float offset_x = 0;
    float offset_y = 0;
    float blur = 0;
    float spread = 0;
    Color color = Color::current();
    bool inset = false;
    friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

struct TransformBlend;

struct TransformFunction {
    enum class Kind : std::uint8_t {
        Matrix,
        Translate,
        TranslateX,
        TranslateY,
        Scale,
        ScaleX,
        ScaleY,
        Rotate,
        Skew,
        SkewX,
        SkewY,
        Blend
    };
    Kind kind = Kind::Matrix;
    std::vector<LengthPct> lengths;  // translations
    std::vector<float> numbers;      // matrix entries, scale factors, angles in degrees
    // Kind::Blend: two lists that blend only as matrices, which needs the reference box.
    std::shared_ptr<const TransformBlend> blend;
    friend bool operator==(const TransformFunction& a, const TransformFunction& b);
};

struct TransformBlend {
    std::vector<TransformFunction> from;
    std::vector<TransformFunction> to;
    float progress = 0;
    friend bool operator==(const TransformBlend&, const TransformBlend&) = default;
};

inline bool operator==(const TransformFunction& a, const TransformFunction& b) {
    return a.kind == b.kind && a.lengths == b.lengths && a.numbers == b.numbers &&
           (a.blend == b.blend || (a.blend && b.blend && *a.blend == *b.blend));
}

// A 2D affine matrix [a b c d e f]: x' = a x + c y + e, y' = b x + d y + f.
struct Matrix2D {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Matrix2D then(const Matrix2D& next) const;  // this, then next
    // Nothing when the matrix squeezes the plane onto a line or a point.
    std::optional<Matrix2D> inverse() const;
    friend bool operator==(const Matrix2D&, const Matrix2D&) = default;
};
// The transform list as one matrix for a reference box of the given size (origin not applied).
Matrix2D transform_to_matrix(const std::vector<TransformFunction>& list, float box_width, float box_height);
// Blends two matrices through their translation, rotation, skew and scale.
Matrix2D interpolate_matrices(const Matrix2D& from, const Matrix2D& to, float progress);

// Grid track lists, areas and placements.
struct TrackBreadth {
    enum class Kind : std::uint8_t { Length, Flex, MinContent, MaxContent, Auto };
    Kind kind = Kind::Auto;
    LengthPct length;
    float flex = 0;  // fr
    friend bool operator==(const TrackBreadth&, const TrackBreadth&) = default;
};

struct TrackSize {
    enum class Kind : std::uint8_t { Breadth, MinMax, FitContent };
    Kind kind = Kind::Breadth;
    TrackBreadth min;  // the breadth itself for Kind::Breadth
    TrackBreadth max;
    LengthPct fit_content;
    friend bool operator==(const TrackSize&, const TrackSize&) = default;
};

struct TrackRepeat {
    enum class Kind : std::uint8_t { Count, AutoFill, AutoFit };
    Kind kind = Kind::Count;
    std::int32_t count = 1;
    // names[i] are the line names before tracks[i]; names.back() those after the last track.
    std::vector<std::vector<std::string>> names;
    std::vector<TrackSize> tracks;
    friend bool operator==(const TrackRepeat&, const TrackRepeat&) = default;
};

// One entry of a track list: line names, a track, or a repeat().
struct TrackListItem {
    enum class Kind : std::uint8_t { Names, Track, Repeat };
    Kind kind = Kind::Track;
    std::vector<std::string> names;
    TrackSize track;
    TrackRepeat repeat;
    friend bool operator==(const TrackListItem&, const TrackListItem&) = default;
};

struct GridTrackList {
    bool none = true;  // also for subgrid and masonry, which are not laid out here
    std::vector<TrackListItem> items;
    friend bool operator==(const GridTrackList&, const GridTrackList&) = default;
};

struct GridArea {
    std::string name;
    std::int32_t row_start = 0, row_end = 0, column_start = 0, column_end = 0;  // 1-based lines
    friend bool operator==(const GridArea&, const GridArea&) = default;
};

struct GridTemplateAreas {
    std::vector<std::string> rows;  // as written; empty for none
    std::int32_t columns = 0;
    std::vector<GridArea> areas;
    friend bool operator==(const GridTemplateAreas&, const GridTemplateAreas&) = default;
};

struct GridLine {
    enum class Kind : std::uint8_t { Auto, Line, Span };
    Kind kind = Kind::Auto;
    std::int32_t integer = 0;  // 0 when only a name is given (a span of 1 for a named span)
    std::string name;
    friend bool operator==(const GridLine&, const GridLine&) = default;
};

enum class ListStylePosition : std::uint8_t { Outside, Inside };
enum class ImageRendering : std::uint8_t { Auto, Smooth, HighQuality, Pixelated, CrispEdges };
enum class ObjectFit : std::uint8_t { Fill, Contain, Cover, None, ScaleDown };
enum class TextDecorationStyle : std::uint8_t { Solid, Double, Dotted, Dashed, Wavy };
enum class UnicodeBidi : std::uint8_t { Normal, Embed, Isolate, BidiOverride, IsolateOverride, Plaintext };
enum class TableLayout : std::uint8_t { Auto, Fixed };
enum class BorderCollapse : std::uint8_t { Separate, Collapse };

namespace text_decoration {
constexpr std::uint8_t kUnderline = 0x1;
constexpr std::uint8_t kOverline = 0x2;
constexpr std::uint8_t kLineThrough = 0x4;
constexpr std::uint8_t kBlink = 0x8;
}  // namespace text_decoration

// list-style-type: a counter style by name ("disc", "decimal", ...), a string, or none.
struct ListStyleType {
    enum class Kind : std::uint8_t { None, Named, String, Symbols };
    Kind kind = Kind::Named;
    std::string value = "disc";
    friend bool operator==(const ListStyleType&, const ListStyleType&) = default;
};

struct VerticalAlign {
    enum class Kind : std::uint8_t { Baseline, Sub, Super, TextTop, TextBottom, Middle, Top, Bottom, Length };
    Kind kind = Kind::Baseline;
    LengthPct length;
    friend bool operator==(const VerticalAlign&, const VerticalAlign&) = default;
};

// An easing function: linear, cubic-bezier() (ease and friends included) or steps().
struct Easing {
    enum class Kind : std::uint8_t { Linear, CubicBezier, Steps };
    Kind kind = Kind::CubicBezier;
    float x1 = 0.25f, y1 = 0.1f, x2 = 0.25f, y2 = 1.0f;  // ease
    std::int32_t steps = 1;
    enum class StepPosition : std::uint8_t {
        JumpStart,
        JumpEnd,
        JumpNone,
        JumpBoth
    } position = StepPosition::JumpEnd;
    float evaluate(float t) const;
    friend bool operator==(const Easing&, const Easing&) = default;
};

enum class AnimationDirection : std::uint8_t { Normal, Reverse, Alternate, AlternateReverse };
enum class AnimationFillMode : std::uint8_t { None, Forwards, Backwards, Both };

// The animation and transition properties, as lists; readers repeat shorter lists.
struct AnimationGroup {
    std::vector<std::string> transition_property{"all"};  // "all", "none" or property names
    std::vector<float> transition_duration{0};            // seconds
    std::vector<float> transition_delay{0};
    std::vector<Easing> transition_timing{Easing{}};
    std::vector<std::string> animation_name{""};  // empty = none
    std::vector<float> animation_duration{0};
    std::vector<float> animation_delay{0};
    std::vector<Easing> animation_timing{Easing{}};
    std::vector<float> animation_iteration_count{1};  // infinity for infinite
    std::vector<AnimationDirection> animation_direction{AnimationDirection::Normal};
    std::vector<AnimationFillMode> animation_fill_mode{AnimationFillMode::None};
    std::vector<bool> animation_paused{false};
    std::vector<bool> transition_allow_discrete{false};
    friend bool operator==(const AnimationGroup&, const AnimationGroup&) = default;
};

enum class CursorKeyword : std::uint8_t {
    Auto,
    Default,
    None,
    ContextMenu,
    Help,
    Pointer,
    Progress,
    Wait,
    Cell,
    Crosshair,
    Text,
    VerticalText,
    Alias,
    Copy,
    Move,
    NoDrop,
    NotAllowed,
    Grab,
    Grabbing,
    EResize,
    NResize,
    NeResize,
    NwResize,
    SResize,
    SeResize,
    SwResize,
    WResize,
    EwResize,
    NsResize,
    NeswResize,
    NwseResize,
    ColResize,
    RowResize,
    AllScroll,
    ZoomIn,
    ZoomOut,
};

}  // namespace css_engine
