// Computed styles: values grouped into records that are shared by reference while unchanged.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "css_engine/computed_values.hpp"
#include "css_engine/syntax.hpp"

namespace css_engine {

// Inherited groups.
struct FontGroup {
    std::vector<FontFamily> family{FontFamily{FontFamily::Generic::SansSerif, {}}};
    float size = 16;                           // px
    bool size_from_monospace_keyword = false;  // keyword sizes follow the monospace default
    float weight = 400;
    FontStyleKind style = FontStyleKind::Normal;
    float oblique_angle = 14;  // degrees, for Oblique
    float stretch = 100;       // percent
    std::vector<FontVariation> variation_settings;
    FontVariantCaps variant_caps = FontVariantCaps::Normal;
    // Which faces the renderer may synthesise when the family lacks them.
    bool synthesis_weight = true;
    FontSynthesisStyle synthesis_style = FontSynthesisStyle::Auto;
    bool synthesis_small_caps = true;
    bool synthesis_position = true;
    std::string language_override;  // an OpenType language system tag; empty for normal
    bool optical_sizing_auto = true;
    friend bool operator==(const FontGroup&, const FontGroup&) = default;
};

struct InheritedTextGroup {
    Color color = Color::rgb(0, 0, 0);
    LineHeight line_height;
    TextAlign text_align = TextAlign::Start;
    WhiteSpaceCollapse white_space_collapse = WhiteSpaceCollapse::Collapse;
    TextWrapMode text_wrap_mode = TextWrapMode::Wrap;
    TextTransform text_transform = TextTransform::None;
    WordBreak word_break = WordBreak::Normal;
    OverflowWrap overflow_wrap = OverflowWrap::Normal;
    LengthPctNormal letter_spacing;
    LengthPctNormal word_spacing;
    LengthPct text_indent;
    bool text_indent_hanging = false;    // every line but the first is indented
    bool text_indent_each_line = false;  // lines after forced breaks indent too
    Direction direction = Direction::Ltr;
    TextRendering text_rendering = TextRendering::Auto;
    friend bool operator==(const InheritedTextGroup&, const InheritedTextGroup&) = default;
};

struct InheritedUiGroup {
    Visibility visibility = Visibility::Visible;
    CursorKeyword cursor = CursorKeyword::Auto;
    std::vector<std::string> cursor_urls;
    std::optional<Color> caret_color;  // none = auto
    ListStyleType list_style_type;
    ListStylePosition list_style_position = ListStylePosition::Outside;
    Image list_style_image;
    ImageRendering image_rendering = ImageRendering::Auto;
    BorderCollapse border_collapse = BorderCollapse::Separate;
    float border_spacing_x = 0;  // px
    float border_spacing_y = 0;
    friend bool operator==(const InheritedUiGroup&, const InheritedUiGroup&) = default;
};

// Non-inherited groups.
struct BoxGroup {
    Display display;
    Display original_display;  // before blockification
    Position position = Position::Static;
    Float float_ = Float::None;
    Clear clear = Clear::None;
    BoxSizing box_sizing = BoxSizing::ContentBox;
    Overflow overflow_x = Overflow::Visible;
    Overflow overflow_y = Overflow::Visible;
    Size width;
    Size height;
    Size min_width;
    Size min_height;
    Size max_width = Size::none();
    Size max_height = Size::none();
    bool aspect_ratio_auto = true;
    float aspect_ratio_w = 0;  // 0 when no ratio is given
    float aspect_ratio_h = 0;
    LengthPctAuto top = LengthPctAuto::auto_();
    LengthPctAuto right = LengthPctAuto::auto_();
    LengthPctAuto bottom = LengthPctAuto::auto_();
    LengthPctAuto left = LengthPctAuto::auto_();
    std::optional<std::int32_t> z_index;  // none = auto
    std::int32_t order = 0;
    friend bool operator==(const BoxGroup&, const BoxGroup&) = default;
};

struct MarginGroup {
    LengthPctAuto top, right, bottom, left;
    friend bool operator==(const MarginGroup&, const MarginGroup&) = default;
};

struct PaddingGroup {
    LengthPct top, right, bottom, left;
    friend bool operator==(const PaddingGroup&, const PaddingGroup&) = default;
};

struct BorderSide {
    float width = 3;  // px; 0 when the style is none or hidden
    BorderStyle style = BorderStyle::None;
    Color color = Color::current();
    std::int32_t width_app_units() const { return px_to_app_units(width); }
    friend bool operator==(const BorderSide&, const BorderSide&) = default;
};

struct BorderGroup {
    BorderSide top, right, bottom, left;
    CornerRadius top_left, top_right, bottom_right, bottom_left;
    friend bool operator==(const BorderGroup&, const BorderGroup&) = default;
};

struct OutlineGroup {
    BorderStyle style = BorderStyle::None;
    bool style_auto = false;
    float width = 3;  // px, kept when the style is none: readers check the style
    Color color = Color::current();
    float offset = 0;
    // The width that is drawn: none without a style.
    std::int32_t used_width_app_units() const {
        return style == BorderStyle::None && !style_auto ? 0 : px_to_app_units(width);
    }
    friend bool operator==(const OutlineGroup&, const OutlineGroup&) = default;
};

// Background layers are kept as the lists that were written; the layer count is the number
// of images and the other lists repeat to fill it.
struct BackgroundGroup {
    Color color = Color::transparent();
    std::vector<Image> images{Image{}};
    std::vector<BackgroundBox> clip{BackgroundBox::BorderBox};
    std::vector<BackgroundBox> origin{BackgroundBox::PaddingBox};
    std::vector<BackgroundSize> size{BackgroundSize{}};
    std::vector<LengthPct> position_x{LengthPct::from_fraction(0)};
    std::vector<LengthPct> position_y{LengthPct::from_fraction(0)};
    std::vector<std::pair<BackgroundRepeatKeyword, BackgroundRepeatKeyword>> repeat{
        {BackgroundRepeatKeyword::Repeat, BackgroundRepeatKeyword::Repeat}};

    std::size_t layer_count() const { return images.size(); }
    BackgroundLayer layer(std::size_t i) const;
    friend bool operator==(const BackgroundGroup&, const BackgroundGroup&) = default;
};

// Flex, grid and box alignment of containers and items.
struct FlexGroup {
    FlexDirection direction = FlexDirection::Row;
    FlexWrap wrap = FlexWrap::Nowrap;
    float grow = 0;
    float shrink = 1;
    Size basis;  // auto; Kind::MaxContent stands for "content"
    Alignment align_content;
    Alignment justify_content;
    Alignment align_items;
    Alignment align_self{AlignKeyword::Auto, OverflowPosition::None};
    Alignment justify_items{AlignKeyword::Legacy, OverflowPosition::None};
    Alignment justify_self{AlignKeyword::Auto, OverflowPosition::None};
    LengthPctNormal row_gap;
    LengthPctNormal column_gap;
    friend bool operator==(const FlexGroup&, const FlexGroup&) = default;
};

struct GridGroup {
    GridTrackList template_rows;
    GridTrackList template_columns;
    GridTemplateAreas template_areas;
    std::vector<TrackSize> auto_rows{TrackSize{}};
    std::vector<TrackSize> auto_columns{TrackSize{}};
    bool auto_flow_column = false;
    bool auto_flow_dense = false;
    GridLine row_start, row_end, column_start, column_end;
    friend bool operator==(const GridGroup&, const GridGroup&) = default;
};

// Decorations, replaced-content fitting and other non-inherited values.
struct MiscGroup {
    std::uint8_t text_decoration_line = 0;
    Color text_decoration_color = Color::current();
    TextDecorationStyle text_decoration_style = TextDecorationStyle::Solid;
    ObjectFit object_fit = ObjectFit::Fill;
    LengthPct object_position_x = LengthPct::from_fraction(0.5f);
    LengthPct object_position_y = LengthPct::from_fraction(0.5f);
    VerticalAlign vertical_align;
    UnicodeBidi unicode_bidi = UnicodeBidi::Normal;
    TableLayout table_layout = TableLayout::Auto;
    std::optional<std::int32_t> column_count;  // none = auto
    std::optional<float> column_width;         // px; none = auto
    bool column_span_all = false;
    friend bool operator==(const MiscGroup&, const MiscGroup&) = default;
};

struct EffectsGroup {
    float opacity = 1;
    std::vector<BoxShadow> box_shadow;
    std::vector<TransformFunction> transform;
    LengthPct transform_origin_x = LengthPct::from_fraction(0.5f);
    LengthPct transform_origin_y = LengthPct::from_fraction(0.5f);
    friend bool operator==(const EffectsGroup&, const EffectsGroup&) = default;
};

// The element's transform about its transform-origin, for a border box of the given size: it maps
// a point given from the box's top-left corner (CSS pixels) to where it is drawn, from the same
// corner. Nothing for an element without a transform.
std::optional<Matrix2D> element_transform(const EffectsGroup& effects, float box_width, float box_height);

// Generated content of ::before and ::after.
struct ContentItem {
    enum class Kind : std::uint8_t {
        String,
        Url,
        Counter,
        Counters,
        Attr,
        OpenQuote,
        CloseQuote,
        NoOpenQuote,
        NoCloseQuote
    };
    Kind kind = Kind::String;
    std::string text;       // the string, URL, counter or attribute name
    std::string separator;  // counters()
    std::string style;      // counter style name, "decimal" when omitted
    friend bool operator==(const ContentItem&, const ContentItem&) = default;
};

struct ContentGroup {
    enum class Kind : std::uint8_t { Normal, None, Items };
    Kind kind = Kind::Normal;
    std::vector<ContentItem> items;
    std::string alt;
    friend bool operator==(const ContentGroup&, const ContentGroup&) = default;
};

// Custom properties: name (with the leading "--") to the computed token list.
using CustomProperties = std::map<std::string, ComponentValues, std::less<>>;

// Shared-by-reference handle of one group with copy-on-write mutation.
template <class G>
class GroupRef {
  public:
    GroupRef() : ptr_(initial()) {}
    const G& operator*() const { return *ptr_; }
    const G* operator->() const { return ptr_.get(); }
    // A private copy when the record is shared.
    G& mut() {
        if (ptr_.use_count() != 1) {
            ptr_ = std::make_shared<G>(*ptr_);
        }
        return const_cast<G&>(*ptr_);
    }
    bool same_record(const GroupRef& o) const { return ptr_ == o.ptr_; }
    friend bool operator==(const GroupRef& a, const GroupRef& b) {
        return a.ptr_ == b.ptr_ || *a.ptr_ == *b.ptr_;
    }
    // Keeps the record shared when an equal one is at hand.
    void share_if_equal(const GroupRef& o) {
        if (ptr_ != o.ptr_ && *ptr_ == *o.ptr_) {
            ptr_ = o.ptr_;
        }
    }

  private:
    static const std::shared_ptr<const G>& initial() {
        static const std::shared_ptr<const G> g = std::make_shared<const G>();
        return g;
    }
    std::shared_ptr<const G> ptr_;
};

struct ComputedStyle {
    GroupRef<FontGroup> font;
    GroupRef<InheritedTextGroup> text;
    GroupRef<InheritedUiGroup> ui;
    GroupRef<BoxGroup> box;
    GroupRef<MarginGroup> margin;
    GroupRef<PaddingGroup> padding;
    GroupRef<BorderGroup> border;
    GroupRef<OutlineGroup> outline;
    GroupRef<BackgroundGroup> background;
    GroupRef<FlexGroup> flex;
    GroupRef<EffectsGroup> effects;
    GroupRef<ContentGroup> content;
    GroupRef<GridGroup> grid;
    GroupRef<MiscGroup> misc;
    GroupRef<AnimationGroup> animation;
    std::shared_ptr<const CustomProperties> custom;  // null when there are none

    // The element's color as sRGB, for resolving currentcolor.
    Rgba current_color() const { return text->color.rgba; }
    // A custom property's computed tokens, or null.
    const ComponentValues* custom_property(std::string_view name) const;
    friend bool operator==(const ComputedStyle& a, const ComputedStyle& b);
};

using ComputedStyleRef = std::shared_ptr<const ComputedStyle>;

// The initial values of every property (shared).
const ComputedStyleRef& initial_style();
// The style of an anonymous block box inside `container`: inherited values from it, display block.
ComputedStyleRef anonymous_box_style(const ComputedStyle& container);

}  // namespace css_engine
