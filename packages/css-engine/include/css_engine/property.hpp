// Property ids and names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace css_engine {

// Longhand properties, plus Custom for "--*" properties.
enum class PropertyId : std::uint16_t {
    // Font (inherited). Values are computed in this order: the family decides which default
    // size keywords use, and the size is needed by every relative length after it.
    FontFamily,
    FontSize,
    FontWeight,
    FontStyle,
    FontStretch,
    FontVariationSettings,
    FontVariantCaps,
    FontSynthesisWeight,
    FontSynthesisStyle,
    FontSynthesisSmallCaps,
    FontSynthesisPosition,
    FontLanguageOverride,
    FontOpticalSizing,
    // Inherited text.
    Color,
    LineHeight,
    TextAlign,
    WhiteSpaceCollapse,
    TextWrapMode,
    TextTransform,
    WordBreak,
    OverflowWrap,
    LetterSpacing,
    WordSpacing,
    TextIndent,
    Direction,
    TextRendering,
    // Inherited UI.
    Visibility,
    Cursor,
    CaretColor,
    // Box.
    Display,
    Position,
    Float,
    Clear,
    BoxSizing,
    OverflowX,
    OverflowY,
    Width,
    Height,
    MinWidth,
    MinHeight,
    MaxWidth,
    MaxHeight,
    AspectRatio,
    Top,
    Right,
    Bottom,
    Left,
    ZIndex,
    Order,
    // Margin and padding.
    MarginTop,
    MarginRight,
    MarginBottom,
    MarginLeft,
    PaddingTop,
    PaddingRight,
    PaddingBottom,
    PaddingLeft,
    // Border.
    BorderTopWidth,
    BorderRightWidth,
    BorderBottomWidth,
    BorderLeftWidth,
    BorderTopStyle,
    BorderRightStyle,
    BorderBottomStyle,
    BorderLeftStyle,
    BorderTopColor,
    BorderRightColor,
    BorderBottomColor,
    BorderLeftColor,
    BorderTopLeftRadius,
    BorderTopRightRadius,
    BorderBottomRightRadius,
    BorderBottomLeftRadius,
    // Outline.
    OutlineStyle,
    OutlineWidth,
    OutlineColor,
    OutlineOffset,
    // Background.
    BackgroundColor,
    BackgroundImage,
    BackgroundClip,
    BackgroundOrigin,
    BackgroundSize,
    BackgroundPositionX,
    BackgroundPositionY,
    BackgroundRepeat,
    // Flex and alignment.
    FlexDirection,
    FlexWrap,
    FlexGrow,
    FlexShrink,
    FlexBasis,
    AlignContent,
    JustifyContent,
    AlignItems,
    AlignSelf,
    JustifyItems,
    JustifySelf,
    RowGap,
    ColumnGap,
    // Effects.
    Opacity,
    BoxShadow,
    Transform,
    TransformOrigin,
    // Generated content.
    Content,
    // Grid.
    GridTemplateRows,
    GridTemplateColumns,
    GridTemplateAreas,
    GridAutoRows,
    GridAutoColumns,
    GridAutoFlow,
    GridRowStart,
    GridRowEnd,
    GridColumnStart,
    GridColumnEnd,
    // Lists, tables, decorations and replaced content.
    ListStyleType,
    ListStylePosition,
    ListStyleImage,
    ImageRendering,
    BorderCollapse,
    BorderSpacing,
    TextDecorationLine,
    TextDecorationColor,
    TextDecorationStyle,
    ObjectFit,
    ObjectPosition,
    VerticalAlign,
    UnicodeBidi,
    TableLayout,
    // Multi-column.
    ColumnCount,
    ColumnWidth,
    ColumnSpan,
    // Transitions and animations.
    TransitionProperty,
    TransitionDuration,
    TransitionDelay,
    TransitionTimingFunction,
    TransitionBehavior,
    AnimationName,
    AnimationDuration,
    AnimationDelay,
    AnimationTimingFunction,
    AnimationIterationCount,
    AnimationDirection,
    AnimationFillMode,
    AnimationPlayState,

    Custom,  // not a longhand: "--*"
};

constexpr std::size_t kLonghandCount = static_cast<std::size_t>(PropertyId::Custom);

bool is_inherited(PropertyId id);
// Longhand by name (ASCII case-insensitive); custom properties are not looked up here.
std::optional<PropertyId> longhand_from_name(std::string_view name);
// The longhands a shorthand sets, or an empty span when `name` is no shorthand.
std::span<const PropertyId> shorthand_longhands(std::string_view name);

}  // namespace css_engine
