// The keywords of each property value, one table per value type, shared by the parser (spelling to
// value) and the serialiser (value to spelling). A value may have more than one spelling (an
// alias such as "-webkit-sticky"); the first one listed is the one it serialises as.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "css_engine/computed_style.hpp"
#include "support/stop.hpp"

namespace css_engine::keywords {

// The spelling comes first and the value second. E need not be an enum: some tables below map to
// bool.
template <class E>
using Keyword = std::pair<std::string_view, E>;

// Scans in table order and returns the first match, which is why the preferred spelling must
// precede its aliases. The array is taken by reference so that N is deduced, and E must agree
// between table and value, so an enum value cannot be paired with another enum's table. The
// returned view refers to the table's string literal and stays valid for the whole program.
template <class E, std::size_t N>
std::string_view keyword_name(const Keyword<E> (&table)[N], E value) {
    for (const auto& [name, listed] : table) {
        if (listed == value) {
            return name;
        }
    }
    // Reached when a value has no row, for example after an enumerator is added without extending
    // its table. There is no return after it, so the call must not come back.
    support::stop("keyword value missing from its table");
}

// Both sticky spellings give the same value, so a declaration written with -webkit-sticky reads
// back as sticky. Swapping those two rows would change the serialised text without affecting
// parsing. As with the other tables, inline lets each source file that includes the header share
// one array.
inline constexpr Keyword<Position> kPosition[] = {
    {"static", Position::Static}, {"relative", Position::Relative}, {"absolute", Position::Absolute},
    {"fixed", Position::Fixed},   {"sticky", Position::Sticky},     {"-webkit-sticky", Position::Sticky}};
// inline-start and inline-end have values of their own and are not folded into left and right,
// because the side they mean depends on the writing direction, which a table cannot know.
inline constexpr Keyword<Float> kFloat[] = {{"none", Float::None},
                                            {"left", Float::Left},
                                            {"right", Float::Right},
                                            {"inline-start", Float::InlineStart},
                                            {"inline-end", Float::InlineEnd}};
// Keeps the flow-relative sides apart from left and right, as kFloat does, and adds both, which
// has no counterpart there.
inline constexpr Keyword<Clear> kClear[] = {{"none", Clear::None},
                                            {"left", Clear::Left},
                                            {"right", Clear::Right},
                                            {"both", Clear::Both},
                                            {"inline-start", Clear::InlineStart},
                                            {"inline-end", Clear::InlineEnd}};
// Each value has one spelling here, so row order has no effect on the serialised text.
inline constexpr Keyword<BoxSizing> kBoxSizing[] = {{"content-box", BoxSizing::ContentBox},
                                                    {"border-box", BoxSizing::BorderBox}};
// overlay is an alias that shares the value of auto and therefore serialises as auto. clip is not
// an alias of hidden: the two keep separate values and each reads back as written.
inline constexpr Keyword<Overflow> kOverflow[] = {
    {"visible", Overflow::Visible}, {"hidden", Overflow::Hidden}, {"clip", Overflow::Clip},
    {"scroll", Overflow::Scroll},   {"auto", Overflow::Auto},     {"overlay", Overflow::Auto}};
inline constexpr Keyword<Visibility> kVisibility[] = {
    {"visible", Visibility::Visible}, {"hidden", Visibility::Hidden}, {"collapse", Visibility::Collapse}};
// The reverse directions are values of their own rather than a direction plus a flag, so one
// lookup yields the complete value.
inline constexpr Keyword<FlexDirection> kFlexDirection[] = {{"row", FlexDirection::Row},
                                                            {"row-reverse", FlexDirection::RowReverse},
                                                            {"column", FlexDirection::Column},
                                                            {"column-reverse", FlexDirection::ColumnReverse}};
// wrap-reverse is one value, not wrap combined with a modifier.
inline constexpr Keyword<FlexWrap> kFlexWrap[] = {
    {"nowrap", FlexWrap::Nowrap}, {"wrap", FlexWrap::Wrap}, {"wrap-reverse", FlexWrap::WrapReverse}};
// The -webkit- spellings are not aliases here, unlike the one in kPosition. Each has its own
// Legacy value, so -webkit-center reads back with its prefix and stays distinguishable from
// center. Mapping them to the plain values would lose that difference.
inline constexpr Keyword<TextAlign> kTextAlign[] = {{"start", TextAlign::Start},
                                                    {"end", TextAlign::End},
                                                    {"left", TextAlign::Left},
                                                    {"right", TextAlign::Right},
                                                    {"center", TextAlign::Center},
                                                    {"justify", TextAlign::Justify},
                                                    {"match-parent", TextAlign::MatchParent},
                                                    {"-webkit-left", TextAlign::LegacyLeft},
                                                    {"-webkit-right", TextAlign::LegacyRight},
                                                    {"-webkit-center", TextAlign::LegacyCenter}};
// Covers only how white space collapses; whether lines wrap is a separate value in kTextWrapMode.
// Combined white-space keywords such as pre-wrap and pre-line have no row in either table, so they
// cannot be resolved by a single lookup here.
inline constexpr Keyword<WhiteSpaceCollapse> kWhiteSpaceCollapse[] = {
    {"collapse", WhiteSpaceCollapse::Collapse},
    {"preserve", WhiteSpaceCollapse::Preserve},
    {"preserve-breaks", WhiteSpaceCollapse::PreserveBreaks},
    {"preserve-spaces", WhiteSpaceCollapse::PreserveSpaces},
    {"break-spaces", WhiteSpaceCollapse::BreakSpaces}};
// nowrap also appears in kFlexWrap with a different type. The property being parsed has to choose
// the table, since the spelling alone does not identify a value.
inline constexpr Keyword<TextWrapMode> kTextWrapMode[] = {{"wrap", TextWrapMode::Wrap},
                                                          {"nowrap", TextWrapMode::Nowrap}};
// Each row names a single transform. A combination such as uppercase full-width has no row, so
// keyword_name cannot produce it from one value.
inline constexpr Keyword<TextTransform> kTextTransform[] = {{"none", TextTransform::None},
                                                            {"capitalize", TextTransform::Capitalize},
                                                            {"uppercase", TextTransform::Uppercase},
                                                            {"lowercase", TextTransform::Lowercase},
                                                            {"full-width", TextTransform::FullWidth}};
// break-word is listed here and in kOverflowWrap, with unrelated value types, because both
// properties accept that spelling.
inline constexpr Keyword<WordBreak> kWordBreak[] = {{"normal", WordBreak::Normal},
                                                    {"break-all", WordBreak::BreakAll},
                                                    {"keep-all", WordBreak::KeepAll},
                                                    {"break-word", WordBreak::BreakWord}};
// break-word and anywhere keep separate values. CSS lets only anywhere affect min-content sizes,
// so merging the two would change layout and not just spelling.
inline constexpr Keyword<OverflowWrap> kOverflowWrap[] = {{"normal", OverflowWrap::Normal},
                                                          {"break-word", OverflowWrap::BreakWord},
                                                          {"anywhere", OverflowWrap::Anywhere}};
// Only the two explicit directions exist; there is no auto row.
inline constexpr Keyword<Direction> kDirection[] = {{"ltr", Direction::Ltr}, {"rtl", Direction::Rtl}};
// The spellings are all lower case although CSS documents them in mixed case, as in optimizeSpeed.
// Serialising therefore gives optimizespeed, and a lookup must ignore case or lower the input
// first to match the mixed-case form.
inline constexpr Keyword<TextRendering> kTextRendering[] = {
    {"auto", TextRendering::Auto},
    {"optimizespeed", TextRendering::OptimizeSpeed},
    {"optimizelegibility", TextRendering::OptimizeLegibility},
    {"geometricprecision", TextRendering::GeometricPrecision}};
// Rows name boxes only. The text keyword that CSS allows for background-clip is absent, so a
// lookup in this table does not find it.
inline constexpr Keyword<BackgroundBox> kBox[] = {{"border-box", BackgroundBox::BorderBox},
                                                  {"padding-box", BackgroundBox::PaddingBox},
                                                  {"content-box", BackgroundBox::ContentBox}};
// Holds only the keyword part of a cursor; a url() image that may precede the keyword in CSS is
// outside this table. Each value appears once, so rows can be reordered without changing what is
// serialised. The two-way forms, such as ew-resize, are distinct from e-resize and w-resize and
// must not be merged with them.
inline constexpr Keyword<CursorKeyword> kCursor[] = {{"auto", CursorKeyword::Auto},
                                                     {"default", CursorKeyword::Default},
                                                     {"none", CursorKeyword::None},
                                                     {"context-menu", CursorKeyword::ContextMenu},
                                                     {"help", CursorKeyword::Help},
                                                     {"pointer", CursorKeyword::Pointer},
                                                     {"progress", CursorKeyword::Progress},
                                                     {"wait", CursorKeyword::Wait},
                                                     {"cell", CursorKeyword::Cell},
                                                     {"crosshair", CursorKeyword::Crosshair},
                                                     {"text", CursorKeyword::Text},
                                                     {"vertical-text", CursorKeyword::VerticalText},
                                                     {"alias", CursorKeyword::Alias},
                                                     {"copy", CursorKeyword::Copy},
                                                     {"move", CursorKeyword::Move},
                                                     {"no-drop", CursorKeyword::NoDrop},
                                                     {"not-allowed", CursorKeyword::NotAllowed},
                                                     {"grab", CursorKeyword::Grab},
                                                     {"grabbing", CursorKeyword::Grabbing},
                                                     {"e-resize", CursorKeyword::EResize},
                                                     {"n-resize", CursorKeyword::NResize},
                                                     {"ne-resize", CursorKeyword::NeResize},
                                                     {"nw-resize", CursorKeyword::NwResize},
                                                     {"s-resize", CursorKeyword::SResize},
                                                     {"se-resize", CursorKeyword::SeResize},
                                                     {"sw-resize", CursorKeyword::SwResize},
                                                     {"w-resize", CursorKeyword::WResize},
                                                     {"ew-resize", CursorKeyword::EwResize},
                                                     {"ns-resize", CursorKeyword::NsResize},
                                                     {"nesw-resize", CursorKeyword::NeswResize},
                                                     {"nwse-resize", CursorKeyword::NwseResize},
                                                     {"col-resize", CursorKeyword::ColResize},
                                                     {"row-resize", CursorKeyword::RowResize},
                                                     {"all-scroll", CursorKeyword::AllScroll},
                                                     {"zoom-in", CursorKeyword::ZoomIn},
                                                     {"zoom-out", CursorKeyword::ZoomOut}};
// The order of rows does not mark a default; it matters only between spellings that share a value,
// and there are none here.
inline constexpr Keyword<ListStylePosition> kListStylePosition[] = {{"outside", ListStylePosition::Outside},
                                                                    {"inside", ListStylePosition::Inside}};
// -webkit-optimize-contrast shares the value of crisp-edges and serialises as crisp-edges, so it
// has to stay below that row. smooth and high-quality are separate values, and each reads back as
// written.
inline constexpr Keyword<ImageRendering> kImageRendering[] = {
    {"auto", ImageRendering::Auto},
    {"smooth", ImageRendering::Smooth},
    {"high-quality", ImageRendering::HighQuality},
    {"pixelated", ImageRendering::Pixelated},
    {"crisp-edges", ImageRendering::CrispEdges},
    {"-webkit-optimize-contrast", ImageRendering::CrispEdges}};
// collapse is also a spelling in kVisibility and kWhiteSpaceCollapse, each with its own type.
inline constexpr Keyword<BorderCollapse> kBorderCollapse[] = {{"separate", BorderCollapse::Separate},
                                                              {"collapse", BorderCollapse::Collapse}};
// There is no none row, unlike in kBorderStyle: CSS removes a decoration through its line, not
// through its style.
inline constexpr Keyword<TextDecorationStyle> kTextDecorationStyle[] = {
    {"solid", TextDecorationStyle::Solid},
    {"double", TextDecorationStyle::Double},
    {"dotted", TextDecorationStyle::Dotted},
    {"dashed", TextDecorationStyle::Dashed},
    {"wavy", TextDecorationStyle::Wavy}};
// none is a real fitting mode in CSS, drawing the content at its natural size, so it must not be
// treated as a missing value.
inline constexpr Keyword<ObjectFit> kObjectFit[] = {{"fill", ObjectFit::Fill},
                                                    {"contain", ObjectFit::Contain},
                                                    {"cover", ObjectFit::Cover},
                                                    {"none", ObjectFit::None},
                                                    {"scale-down", ObjectFit::ScaleDown}};
// isolate-override is a value of its own rather than isolate and bidi-override held together, so
// code that tests for either behaviour must check for this value too.
inline constexpr Keyword<UnicodeBidi> kUnicodeBidi[] = {{"normal", UnicodeBidi::Normal},
                                                        {"embed", UnicodeBidi::Embed},
                                                        {"isolate", UnicodeBidi::Isolate},
                                                        {"bidi-override", UnicodeBidi::BidiOverride},
                                                        {"isolate-override", UnicodeBidi::IsolateOverride},
                                                        {"plaintext", UnicodeBidi::Plaintext}};
inline constexpr Keyword<TableLayout> kTableLayout[] = {{"auto", TableLayout::Auto},
                                                        {"fixed", TableLayout::Fixed}};
// The all- forms are separate values: all-small-caps also affects capital letters in CSS, while
// small-caps affects only lower-case ones.
inline constexpr Keyword<FontVariantCaps> kFontVariantCaps[] = {
    {"normal", FontVariantCaps::Normal},
    {"small-caps", FontVariantCaps::SmallCaps},
    {"all-small-caps", FontVariantCaps::AllSmallCaps},
    {"petite-caps", FontVariantCaps::PetiteCaps},
    {"all-petite-caps", FontVariantCaps::AllPetiteCaps},
    {"unicase", FontVariantCaps::Unicase},
    {"titling-caps", FontVariantCaps::TitlingCaps}};
// Three states are needed here, so this property cannot use the two-state kAutoNone table.
inline constexpr Keyword<FontSynthesisStyle> kFontSynthesisStyle[] = {
    {"auto", FontSynthesisStyle::Auto},
    {"none", FontSynthesisStyle::None},
    {"oblique-only", FontSynthesisStyle::ObliqueOnly}};
// Serves values stored as a bool, where true means auto. Both bool values have a row, so
// keyword_name always finds a match in this table.
inline constexpr Keyword<bool> kAutoNone[] = {{"auto", true}, {"none", false}};
// Shares its value type with kAutoNone, so the compiler cannot catch the wrong table being passed:
// true gives "all" here and "auto" there. none means false in both.
inline constexpr Keyword<bool> kColumnSpan[] = {{"none", false}, {"all", true}};
// These match unquoted identifiers only in CSS, where a quoted "serif" names an ordinary family.
// The caller must therefore look at the token type before using this table, and quote a real
// family that has one of these names when writing it out.
inline constexpr Keyword<FontFamily::Generic> kGenericFamily[] = {
    {"serif", FontFamily::Generic::Serif},
    {"sans-serif", FontFamily::Generic::SansSerif},
    {"monospace", FontFamily::Generic::Monospace},
    {"cursive", FontFamily::Generic::Cursive},
    {"fantasy", FontFamily::Generic::Fantasy},
    {"system-ui", FontFamily::Generic::SystemUi},
    {"math", FontFamily::Generic::Math},
    {"ui-serif", FontFamily::Generic::UiSerif},
    {"ui-sans-serif", FontFamily::Generic::UiSansSerif},
    {"ui-monospace", FontFamily::Generic::UiMonospace},
    {"ui-rounded", FontFamily::Generic::UiRounded}};
// Describes one axis. repeat-x and repeat-y are absent because each stands for a pair, repeat-x
// being repeat no-repeat, and BackgroundGroup::layer reads the two axes from such a pair.
inline constexpr Keyword<BackgroundRepeatKeyword> kBackgroundRepeat[] = {
    {"repeat", BackgroundRepeatKeyword::Repeat},
    {"space", BackgroundRepeatKeyword::Space},
    {"round", BackgroundRepeatKeyword::Round},
    {"no-repeat", BackgroundRepeatKeyword::NoRepeat}};
// Only keyword alignments are listed. A length or percentage has no spelling here, so a caller
// must deal with those before asking keyword_name, which stops on a value without a row.
inline constexpr Keyword<VerticalAlign::Kind> kVerticalAlign[] = {
    {"baseline", VerticalAlign::Kind::Baseline},
    {"sub", VerticalAlign::Kind::Sub},
    {"super", VerticalAlign::Kind::Super},
    {"text-top", VerticalAlign::Kind::TextTop},
    {"text-bottom", VerticalAlign::Kind::TextBottom},
    {"middle", VerticalAlign::Kind::Middle},
    {"top", VerticalAlign::Kind::Top},
    {"bottom", VerticalAlign::Kind::Bottom}};
// alternate-reverse is a single value, so code that tests for alternation has to check both
// alternate forms.
inline constexpr Keyword<AnimationDirection> kAnimationDirection[] = {
    {"normal", AnimationDirection::Normal},
    {"reverse", AnimationDirection::Reverse},
    {"alternate", AnimationDirection::Alternate},
    {"alternate-reverse", AnimationDirection::AlternateReverse}};
// In the animation shorthand none can also be the animation name, so finding the word in this
// table does not by itself settle which part it sets.
inline constexpr Keyword<AnimationFillMode> kAnimationFillMode[] = {
    {"none", AnimationFillMode::None},
    {"forwards", AnimationFillMode::Forwards},
    {"backwards", AnimationFillMode::Backwards},
    {"both", AnimationFillMode::Both}};
// none and hidden both draw nothing but must remain separate values: in collapsed table borders
// CSS gives hidden the highest priority and none the lowest.
inline constexpr Keyword<BorderStyle> kBorderStyle[] = {
    {"none", BorderStyle::None},     {"hidden", BorderStyle::Hidden}, {"dotted", BorderStyle::Dotted},
    {"dashed", BorderStyle::Dashed}, {"solid", BorderStyle::Solid},   {"double", BorderStyle::Double},
    {"groove", BorderStyle::Groove}, {"ridge", BorderStyle::Ridge},   {"inset", BorderStyle::Inset},
    {"outset", BorderStyle::Outset}};
// Covers only the keyword sizes of a radial gradient; explicit radii have no row. CSS uses
// farthest-corner when the size is left out, which the table does not mark.
inline constexpr Keyword<Gradient::Extent> kGradientExtent[] = {
    {"closest-side", Gradient::Extent::ClosestSide},
    {"closest-corner", Gradient::Extent::ClosestCorner},
    {"farthest-side", Gradient::Extent::FarthestSide},
    {"farthest-corner", Gradient::Extent::FarthestCorner}};
// The sizes a keyword names alone; auto and none are taken only where a property allows them.
inline constexpr Keyword<Size::Kind> kSizeKeyword[] = {
    {"min-content", Size::Kind::MinContent}, {"-webkit-min-content", Size::Kind::MinContent},
    {"max-content", Size::Kind::MaxContent}, {"-webkit-max-content", Size::Kind::MaxContent},
    {"fit-content", Size::Kind::FitContent}, {"-webkit-fit-content", Size::Kind::FitContent},
    {"stretch", Size::Kind::Stretch},        {"-webkit-fill-available", Size::Kind::Stretch}};
// start and end are aliases of jump-start and jump-end. Because the jump- rows come first, a
// position given as end is named jump-end by keyword_name.
inline constexpr Keyword<Easing::StepPosition> kStepPosition[] = {
    {"jump-start", Easing::StepPosition::JumpStart}, {"start", Easing::StepPosition::JumpStart},
    {"jump-end", Easing::StepPosition::JumpEnd},     {"end", Easing::StepPosition::JumpEnd},
    {"jump-none", Easing::StepPosition::JumpNone},   {"jump-both", Easing::StepPosition::JumpBoth}};

// The easing keywords that name a cubic Bézier curve; a curve with exactly these control points
// serialises as its keyword.
struct NamedEasing {
    // The keyword written in place of the four numbers.
    std::string_view name;
    // The two inner control points, (x1, y1) and (x2, y2); the end points of a CSS easing curve
    // are fixed at (0, 0) and (1, 1). They are floats, so an exact match needs float operands:
    // 0.1f compares equal to the stored y1 of ease, while the double 0.1 does not.
    float x1, y1, x2, y2;
};
// cubic-bezier(0.42, 0, 1, 1) has the control points of ease-in. linear, step-start and step-end
// have no row, so they need handling apart from this table.
inline constexpr NamedEasing kNamedEasing[] = {{"ease", 0.25f, 0.1f, 0.25f, 1},
                                               {"ease-in", 0.42f, 0, 1, 1},
                                               {"ease-out", 0, 0, 0.58f, 1},
                                               {"ease-in-out", 0.42f, 0, 0.58f, 1}};

}  // namespace css_engine::keywords
