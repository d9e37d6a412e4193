#include "box_layout/replaced_size.hpp"

#include <cmath>

#include "box_model.hpp"

namespace box_layout {

using namespace detail;

namespace {

// Negative, infinite and not-a-number sizes (a ratio of a 0 by 0 natural size) count as 0.
float usable(float v) {
    return std::isfinite(v) && v > 0 ? v : 0.0f;
}

std::optional<float> less(std::optional<float> v, float amount) {
    if (!v)
        return std::nullopt;
    return *v - amount;
}

}  // namespace

Size<float> compute_replaced_size(LayoutTree& tree, const OptionalSize& known, const OptionalSize& parent,
                                  const Size<AvailableSpace>& available, const ReplacedElement& element,
                                  const LayoutStyle& style) {
    Edges<float> padding = resolve_edges(tree, style.padding, parent.width);
    Edges<float> border = resolve_edges(tree, style.border, parent.width);
    const Size<float> pb{horizontal_sum(padding) + horizontal_sum(border),
                         vertical_sum(padding) + vertical_sum(border)};
    const Size<float> adjust = style.box_sizing == BoxSizing::BorderBox ? pb : Size<float>{0, 0};
    const float ratio =
        style.aspect_ratio ? *style.aspect_ratio : element.natural_size.width / element.natural_size.height;

    // Under a min-content width, percentages of the width resolve against 0 (and so for heights).
    std::optional<float> width_basis =
        available.width.is_min_content() ? std::optional<float>(0) : parent.width;
    std::optional<float> height_basis =
        available.height.is_min_content() ? std::optional<float>(0) : parent.height;
    // The width and height attributes size the sides the style leaves automatic, as a style size
    // would (in the box-sizing box); a style size of either side does not void the other's.
    std::optional<float> style_w =
        style.size.width.is_auto() ? element.attribute_width : resolve(tree, style.size.width, width_basis);
    std::optional<float> style_h = style.size.height.is_auto()
                                       ? element.attribute_height
                                       : resolve(tree, style.size.height, height_basis);
    std::optional<float> max_w = resolve(tree, style.max_size.width, width_basis);
    std::optional<float> max_h = resolve(tree, style.max_size.height, height_basis);
    std::optional<float> min_w = less(resolve(tree, style.min_size.width, parent.width), adjust.width);
    std::optional<float> min_h = less(resolve(tree, style.min_size.height, parent.height), adjust.height);
    // A ratio from the style holds for the box-sizing box, as the sizes do; the content's own ratio
    // holds for the content box, so that border-box sizing does not distort an image.
    const bool content_ratio = !style.aspect_ratio;
    const bool style_w_given = style_w.has_value();
    const bool style_h_given = style_h.has_value();
    const bool style_given = style_w_given || style_h_given;
    if (content_ratio) {
        style_w = less(style_w, adjust.width);
        style_h = less(style_h, adjust.height);
    }
    if (style_h && !style_w)
        style_w = *style_h * ratio;
    if (style_w && !style_h)
        style_h = *style_w / ratio;
    if (!content_ratio) {
        style_w = less(style_w, adjust.width);
        style_h = less(style_h, adjust.height);
    }

    // The space available does not limit a replaced box, which overflows a narrower container as
    // CSS lays it out; a minimum overrides any maximum. Both are content sizes by now (the minimum
    // lost its box-sizing adjustment above), so the maximum is adjusted before they are compared.
    auto effective_max = [](const AvailableSpace&, std::optional<float> max, std::optional<float> min,
                            float adjustment) -> std::optional<float> {
        std::optional<float> m = less(max, adjustment);
        if (m && min)
            m = std::max(*m, *min);
        return m;
    };
    const std::optional<float> eff_max_w = effective_max(available.width, max_w, min_w, adjust.width);
    const std::optional<float> eff_max_h = effective_max(available.height, max_h, min_h, adjust.height);

    // A side the request, the style or an attribute sets is held; the other follows it through the
    // ratio. A request that knows one side only leaves the other to the style: a flex item whose
    // height is known keeps its set width, as it does when measured with nothing known (the layout
    // cache takes the one result for the other).
    float w;
    float h;
    bool width_set;
    bool height_set;
    const bool width_known = known.width.has_value();
    const bool height_known = known.height.has_value();
    const bool from_request = width_known || height_known;
    if (from_request) {
        width_set = width_known || style_w_given;
        height_set = height_known || style_h_given;
        if (width_known)
            w = *known.width - pb.width;
        else if (style_w_given)
            w = *style_w;
        else
            w = (*known.height - pb.height) * ratio;
        if (height_known)
            h = *known.height - pb.height;
        else if (style_h_given)
            h = *style_h;
        else
            h = (*known.width - pb.width) / ratio;
    } else if (!style_given) {
        width_set = false;
        height_set = false;
        w = element.natural_size.width;
        h = element.natural_size.height;
    } else {
        width_set = style_w_given;
        height_set = style_h_given;
        w = *style_w;
        h = *style_h;
    }
    w = usable(w);
    h = usable(h);

    // The constraint table of CSS 2.1 for replaced elements, with the ratio standing for w / h.
    enum class Fit { Fine, Below, Above };
    auto fit = [](float v, std::optional<float> min, std::optional<float> max) {
        if (min && *min > v)
            return Fit::Below;
        if (max && v > *max)
            return Fit::Above;
        return Fit::Fine;
    };
    auto limit = [](float v, std::optional<float> max) { return max ? std::min(v, *max) : v; };
    auto raise = [](float v, std::optional<float> min) { return min ? std::max(v, *min) : v; };
    // With a side set, each side keeps to its own minimum and maximum (the minimum winning, as the
    // effective maximum is raised to it), and a side that follows the ratio follows the used size of
    // the set one. The table below is for boxes whose two sides are both automatic.
    auto clamp = [&](float v, std::optional<float> min, std::optional<float> max) {
        return raise(limit(v, max), min);
    };
    auto follow = [&](float from, bool width_from_height) {
        if (from_request || content_ratio)
            return width_from_height ? from * ratio : from / ratio;
        // A ratio from the style holds for the box-sizing box.
        return width_from_height ? (from + adjust.height) * ratio - adjust.width
                                 : (from + adjust.width) / ratio - adjust.height;
    };
    if (width_set || height_set) {
        // A size the request knows is final: only the side it leaves open is constrained.
        float used_w = width_known ? w : clamp(w, min_w, eff_max_w);
        float used_h = height_known ? h : clamp(h, min_h, eff_max_h);
        if (!height_set)
            used_h = clamp(usable(follow(used_w, false)), min_h, eff_max_h);
        if (!width_set)
            used_w = clamp(usable(follow(used_h, true)), min_w, eff_max_w);
        return {usable(used_w) + pb.width, usable(used_h) + pb.height};
    }
    auto min_height_row = [&] { return Size<float>{limit(*min_h * ratio, eff_max_w), *min_h}; };
    auto max_height_row = [&] { return Size<float>{raise(*eff_max_h * ratio, min_w), *eff_max_h}; };
    auto min_width_row = [&] { return Size<float>{*min_w, limit(*min_w / ratio, eff_max_h)}; };
    auto max_width_row = [&] { return Size<float>{*eff_max_w, raise(*eff_max_w / ratio, min_h)}; };
    const Fit fw = fit(w, min_w, eff_max_w);
    const Fit fh = fit(h, min_h, eff_max_h);
    Size<float> used{w, h};
    if (fw == Fit::Fine && fh == Fit::Below)
        used = min_height_row();
    if (fw == Fit::Fine && fh == Fit::Above)
        used = max_height_row();
    if (fw == Fit::Below && fh == Fit::Fine)
        used = min_width_row();
    if (fw == Fit::Below && fh == Fit::Below)
        used = *min_h / h >= *min_w / w ? min_height_row() : min_width_row();
    if (fw == Fit::Below && fh == Fit::Above)
        used = {*min_w, *eff_max_h};
    if (fw == Fit::Above && fh == Fit::Fine)
        used = max_width_row();
    if (fw == Fit::Above && fh == Fit::Below)
        used = {*eff_max_w, *min_h};
    if (fw == Fit::Above && fh == Fit::Above)
        used = *eff_max_h / h < *eff_max_w / w ? max_height_row() : max_width_row();
    return {usable(used.width) + pb.width, usable(used.height) + pb.height};
}

}  // namespace box_layout
