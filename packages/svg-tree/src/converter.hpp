// Turns a parsed XML document into the render tree: resolves styles (cascade and inheritance),
// units, references (use, gradients, patterns, clip paths, masks), viewports and images. Text
// layout lives in text.cpp.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "css.hpp"
#include "svg_tree/parse.hpp"

namespace svg_tree::detail {

struct Length {
    enum class Unit : std::uint8_t { None, Px, Percent, Em, Ex, Pt, Pc, Mm, Cm, In };
    float value = 0;
    Unit unit = Unit::None;
};
std::optional<Length> parse_length(std::string_view text);

struct PaintSpec {
    enum class Kind : std::uint8_t { None, Color, CurrentColor, Url };
    Kind kind = Kind::None;
    Color color;
    float alpha = 1;
    std::string url;  // the id after "#"
    // What a missing reference falls back to: none, a colour or currentColor.
    Kind fallback_kind = Kind::None;
    Color fallback_color;
    float fallback_alpha = 1;
};

inline PaintSpec black() {
    PaintSpec p;
    p.kind = PaintSpec::Kind::Color;
    return p;
}

enum class TextAnchor : std::uint8_t { Start, Middle, End };

struct Style {
    // Inherited.
    PaintSpec fill = black();
    float fill_opacity = 1;
    FillRule fill_rule = FillRule::NonZero;
    PaintSpec stroke;
    float stroke_opacity = 1;
    Length stroke_width{1};
    LineCap line_cap = LineCap::Butt;
    LineJoin line_join = LineJoin::Miter;
    float miter_limit = 4;
    std::optional<std::vector<Length>> dash_array;
    Length dash_offset{0};
    bool visible = true;
    Color color;
    std::vector<std::string> font_family;
    float font_size = 12;
    int font_weight = 400;
    bool italic = false;
    TextAnchor text_anchor = TextAnchor::Start;
    PaintOrder paint_order = PaintOrder::FillAndStroke;
    FillRule clip_rule = FillRule::NonZero;
    float letter_spacing = 0;
    float word_spacing = 0;
    // Not inherited, but decorations reach the text of descendants.
    int text_decoration = 0;  // 1 underline, 2 overline, 4 line-through
    // Not inherited.
    float opacity = 1;
    bool display = true;
    std::string clip_path, mask;
    Color stop_color;
    float stop_opacity = 1;
    BlendMode blend_mode = BlendMode::Normal;
    bool isolate = false;
    bool overflow_visible = false;
};

// A node as the conversion builds it, with what its parent needs to size its own boxes.
struct Built {
    Node node;
    Transform relative;  // from the node's coordinates to its parent group's
    Rect painted;        // what it may paint, strokes included, in its own coordinates
};

std::string_view local_name(const pugi::xml_node& n);

inline Rect expand_rect(const Rect& r, float by) {
    return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

class Converter {
  public:
    Converter(const pugi::xml_document& document, const Options& options, int image_depth);
    tl::expected<std::shared_ptr<const Tree>, std::string> run();

    // Used by text layout as well.
    Style style_for(const pugi::xml_node& element, const Style& parent);
    float resolve(const Length& length, int axis, const Style& style) const;  // axis 0 x, 1 y, 2 other
    std::optional<Fill> make_fill(const Style& style, const Rect& bbox);
    std::optional<Stroke> make_stroke(const Style& style, const Rect& bbox);
    const Options& options() const { return options_; }
    bool take_node();

  private:
    struct Viewport {
        float width, height;
    };
    void collect(const pugi::xml_node& root);
    Style computed_style(const pugi::xml_node& element);
    void convert_children(const pugi::xml_node& parent, const Style& style, const Transform& abs,
                          Group& group, Rect& bbox, int depth);
    std::optional<Built> convert_element(const pugi::xml_node& e, const Style& parent,
                                         const Transform& parent_abs, int depth);
    std::optional<Built> make_group(
        const pugi::xml_node& e, const Style& style, const Transform& rel, const Transform& parent_abs,
        int depth, const std::function<void(Group&, Rect&, const Transform&)>& fill_children);
    std::optional<Built> convert_shape(const pugi::xml_node& e, const Style& style, const Transform& rel,
                                       const Transform& parent_abs);
    std::optional<Built> convert_use(const pugi::xml_node& e, const Style& style, const Transform& rel,
                                     const Transform& parent_abs, int depth);
    std::optional<Built> convert_viewport(const pugi::xml_node& e, const Style& style, const Transform& rel,
                                          const Transform& parent_abs, int depth, std::optional<float> width,
                                          std::optional<float> height);
    std::optional<Built> convert_image(const pugi::xml_node& e, const Style& style, const Transform& rel,
                                       const Transform& parent_abs);
    std::optional<Built> convert_text(const pugi::xml_node& e, const Style& style, const Transform& rel,
                                      const Transform& parent_abs);
    std::optional<std::pair<Paint, float>> resolve_paint(const PaintSpec& spec, const Style& style,
                                                         const Rect& bbox);
    std::optional<PathData> shape_data(const pugi::xml_node& e, const Style& style);
    std::shared_ptr<const ClipPath> make_clip_path(const std::string& id, const Transform& abs,
                                                   const Rect& bbox, int depth);
    std::shared_ptr<const Mask> make_mask(const std::string& id, const Transform& abs, const Rect& bbox,
                                          int depth);
    pugi::xml_node element_by_id(std::string_view id) const;
    pugi::xml_node href_target(const pugi::xml_node& e) const;

    const pugi::xml_document& document_;
    Options options_;
    int image_depth_;
    StyleSheet sheet_;
    std::unordered_map<std::string, pugi::xml_node> ids_;
    std::vector<Viewport> viewports_;
    std::vector<pugi::xml_node> use_stack_;
    std::optional<std::size_t> cycle_at_;  // the outermost use stack level a reference loop reached
    std::size_t nodes_ = 0;
};

}  // namespace svg_tree::detail
