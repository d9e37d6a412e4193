/*
 * Turns animated style changes into the style to show at a given time. The easing and mix
 * functions blend two computed values, and interpolate_property picks a blend or a switch at the
 * halfway point for one property. AnimationSet keeps its transitions and animations in entries_,
 * by key: update_transitions and update_animations fill it when a style changes, tick moves the
 * states along, and apply lays the current values over a base style. Read keys_needing_restyle
 * after tick and before cleanup, because cleanup drops the finished records that it reports.
 */
#include "css_engine/animation.hpp"

#include <algorithm>
#include <cmath>

#include "cascade.hpp"
#include "css_engine/stylist.hpp"
#include "properties/longhands.hpp"

namespace css_engine {

// ---- easing ----------------------------------------------------------------------------------

namespace {

// The start point (0,0) adds no term and the end point (1,1) adds t cubed, so just the two control
// values are passed. The same function serves x and y.
float bezier(float a, float b, float t) {
    // One coordinate of a cubic Bezier from (0,0) to (1,1) with control values a and b.
    float u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

}  // namespace

// The input is clamped to 0..1, but a cubic Bezier result is not: control values y1 or y2 outside
// 0..1 can give a progress below 0 or above 1. The clamps in blend() exist because of that
// overshoot.
float Easing::evaluate(float t) const {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (kind) {
        case Kind::Linear:
            return t;
        // Result is the number of jumps taken so far divided by the number of jumps in all. With
        // steps = 4 and JumpEnd, t = 0.6 gives floor(2.4) = 2, so 2/4 = 0.5. With JumpStart the
        // same t gives 3/4.
        case Kind::Steps: {
            int jumps = steps;
            int start_offset = 0;
            switch (position) {
                case StepPosition::JumpStart:
                    start_offset = 1;
                    break;
                case StepPosition::JumpEnd:
                    break;
                case StepPosition::JumpNone:
                    // Without a jump at either end, n steps have n - 1 jumps between them: 3 steps
                    // show 0, 0.5 and 1. The lower bound of 1 keeps the division below from
                    // dividing by zero.
                    jumps = std::max(1, steps - 1);
                    break;
                case StepPosition::JumpBoth:
                    // A jump at both ends makes one more jump than steps: 2 steps show 1/3 from t
                    // = 0, 2/3 from t = 0.5 and 1 at the end.
                    jumps = steps + 1;
                    start_offset = 1;
                    break;
            }
            float step = std::floor(t * static_cast<float>(steps)) + static_cast<float>(start_offset);
            // At t = 1 the floor would count one step too many for JumpNone, so the last step is
            // set directly. For 3 steps it is 3 + 0 - 1 = 2, and 2/2 gives 1.
            if (t >= 1.0f)
                step =
                    static_cast<float>(steps + start_offset - (position == StepPosition::JumpNone ? 1 : 0));
            // JumpStart reaches steps + 1 at t = 1, for example 5/4 with 4 steps, and the clamp
            // brings that back to 1.
            return std::clamp(step / static_cast<float>(jumps), 0.0f, 1.0f);
        }
        case Kind::CubicBezier: {
            // Solve x(s) = t for s by bisection, then return y(s).
            float lo = 0, hi = 1, s = t;
            // Bisection needs x(s) to rise with s, which holds while x1 and x2 lie in 0..1. Forty
            // halvings go beyond what a float can tell apart, so no convergence test is needed and
            // the cost is fixed.
            for (int i = 0; i < 40; ++i) {
                s = (lo + hi) / 2;
                if (bezier(x1, x2, s) < t)
                    lo = s;
                else
                    hi = s;
            }
            return bezier(y1, y2, s);
        }
    }
    return t;
}

// ---- interpolation ---------------------------------------------------------------------------

namespace {

// Linear blend, and deliberately without a clamp: p outside 0..1 extrapolates, and callers with a
// limited range clamp the result themselves.
float mix(float a, float b, float p) {
    return a + (b - a) * p;
}

// ca and cb are the text colours of the two ends. Each end is resolved against its own one first,
// so a colour that depends on the text colour blends from the right start to the right end even
// when the text colour changes too.
Color mix(const Color& a, const Color& b, float p, const Color& ca, const Color& cb) {
    Color fa = a.resolved(ca), fb = b.resolved(cb);
    // Colours given in other spaces than sRGB blend in Oklab; sRGB ones stay in sRGB.
    if (fa.space != ColorSpace::Legacy || fb.space != ColorSpace::Legacy) {
        ColorMix m;
        m.space = ColorSpace::Oklab;
        m.first = fa;
        m.second = fb;
        m.first_weight = 1 - p;
        m.second_weight = p;
        return mix_colors(m);
    }
    Rgba x = fa.rgba, y = fb.rgba;
    // Premultiplied, as colour interpolation asks.
    float alpha = mix(x.a, y.a, p);
    // Channels are weighted by their alpha and divided by the blended alpha afterwards. Opaque red
    // to transparent black at p = 0.5 has alpha 0.5 and red 0.5 / 0.5 = 1, so it fades without
    // darkening. A zero alpha returns 0 rather than dividing by zero.
    auto ch = [&](float u, float v) { return alpha <= 0 ? 0.0f : mix(u * x.a, v * y.a, p) / alpha; };
    return Color::rgb(ch(x.r, y.r), ch(x.g, y.g), ch(x.b, y.b), alpha);
}

// A computed length-percentage as a calc() tree with px and percent leaves.
CalcNode as_calc(const LengthPct& v) {
    if (v.calc)
        return *v.calc;
    CalcNode length{CalcNode::Kind::Length, v.px, LengthUnit::Px, {}};
    if (!v.has_percent)
        return length;
    CalcNode sum{CalcNode::Kind::Sum, 0, LengthUnit::Px, {}};
    // Percent leaves hold the number as written while LengthPct holds a fraction, hence the factor
    // 100: 10px plus fraction 0.5 becomes the sum of 10px and 50%.
    sum.args = {length, CalcNode{CalcNode::Kind::Percent, v.fraction * 100, LengthUnit::Px, {}}};
    return sum;
}

// Wraps the tree in a product with a plain number, which leaves the tree itself unevaluated, so
// percentages inside it can still wait for their basis.
CalcNode scaled(CalcNode n, float k) {
    CalcNode product{CalcNode::Kind::Product, 0, LengthUnit::Px, {}};
    product.args = {std::move(n), CalcNode{CalcNode::Kind::Number, k, LengthUnit::Px, {}}};
    return product;
}

// Linear values blend part by part, as px and fraction scale independently of the basis: 10px to
// 50% at p = 0.5 is 5px plus 25%. Once either side holds a calc() tree, the result is a tree too.
bool mix(const LengthPct& a, const LengthPct& b, float p, LengthPct& out) {
    if (a.calc || b.calc) {
        // Expressions that cannot be summed now blend as a weighted sum, resolved with the basis.
        CalcNode sum{CalcNode::Kind::Sum, 0, LengthUnit::Px, {}};
        sum.args = {scaled(as_calc(a), 1 - p), scaled(as_calc(b), p)};
        out = LengthPct{};
        out.has_percent = a.has_percent || b.has_percent;
        out.calc = std::make_shared<const CalcNode>(std::move(sum));
        // One clamp mode has to serve the whole sum, so the first side's mode is taken unless it
        // sets no limit, and then the second's.
        out.clamp = a.clamp == ClampMode::All ? b.clamp : a.clamp;
        return true;
    }
    out = a;
    out.px = mix(a.px, b.px, p);
    // An end without a percentage counts as 0%, whatever its fraction field holds.
    out.fraction = mix(a.has_percent ? a.fraction : 0, b.has_percent ? b.fraction : 0, p);
    out.has_percent = a.has_percent || b.has_percent;
    return true;
}

// Two length-percentages are needed; with another kind on either side there is nothing to measure
// between, and false makes the caller switch discretely.
bool mix(const Size& a, const Size& b, float p, Size& out) {
    if (a.kind != Size::Kind::LengthPercentage || b.kind != Size::Kind::LengthPercentage)
        return false;
    out = a;
    return mix(a.value, b.value, p, out.value);
}

// Auto has no number before layout, so a pair with auto on either side reports false and does not
// blend.
bool mix(const LengthPctAuto& a, const LengthPctAuto& b, float p, LengthPctAuto& out) {
    if (a.is_auto || b.is_auto)
        return false;
    out = a;
    return mix(a.value, b.value, p, out.value);
}

using TK = TransformFunction::Kind;

// The function in the general form of its family: translateX(a) is translate(a, 0) and so on.
TransformFunction primitive(const TransformFunction& t) {
    TransformFunction p = t;
    switch (t.kind) {
        case TK::Translate:
        case TK::TranslateX:
        case TK::TranslateY: {
            LengthPct zero = LengthPct::from_px(0);
            LengthPct x = t.kind == TK::TranslateY ? zero : t.lengths[0];
            LengthPct y = t.kind == TK::TranslateX   ? zero
                          : t.kind == TK::TranslateY ? t.lengths[0]
                          : t.lengths.size() > 1     ? t.lengths[1]
                                                     : zero;
            p.kind = TK::Translate;
            p.lengths = {x, y};
            break;
        }
        case TK::Scale:
        case TK::ScaleX:
        case TK::ScaleY: {
            float x = t.kind == TK::ScaleY ? 1 : t.numbers[0];
            // A single scale() argument applies to both axes, so scale(2) becomes {2, 2}, whereas
            // a missing second argument of translate() or skew() counts as 0.
            float y = t.kind == TK::ScaleX   ? 1
                      : t.kind == TK::ScaleY ? t.numbers[0]
                      : t.numbers.size() > 1 ? t.numbers[1]
                                             : t.numbers[0];
            p.kind = TK::Scale;
            p.numbers = {x, y};
            break;
        }
        case TK::Skew:
        case TK::SkewX:
        case TK::SkewY: {
            float x = t.kind == TK::SkewY ? 0 : t.numbers[0];
            float y = t.kind == TK::SkewX    ? 0
                      : t.kind == TK::SkewY  ? t.numbers[0]
                      : t.numbers.size() > 1 ? t.numbers[1]
                                             : 0;
            p.kind = TK::Skew;
            p.numbers = {x, y};
            break;
        }
        default:
            break;
    }
    return p;
}

// Tells whether the list needs the box size to become a matrix. Stored blends are searched through
// both of their lists. Past the depth limit the answer is true without looking further, which
// bounds the recursion.
bool has_relative_lengths(const std::vector<TransformFunction>& list, int depth = 0) {
    for (const TransformFunction& t : list) {
        for (const LengthPct& l : t.lengths) {
            if (l.has_percent || l.calc)
                return true;
        }
        if (t.blend && (depth > 8 || has_relative_lengths(t.blend->from, depth + 1) ||
                        has_relative_lengths(t.blend->to, depth + 1))) {
            return true;
        }
    }
    return false;
}

// Counts how many blends are nested inside each other: 0 without a blend, 1 for a blend of plain
// lists. The list form of mix uses it to stop the nesting from growing each time a running blend
// is interrupted by another.
int blend_depth(const std::vector<TransformFunction>& list) {
    int d = 0;
    for (const TransformFunction& t : list) {
        if (t.blend)
            d = std::max(d, 1 + std::max(blend_depth(t.blend->from), blend_depth(t.blend->to)));
    }
    return d;
}

// Pairs of functions blend argument by argument when they share a form; a missing list is the
// identity of the other's functions.
bool mix_pairwise(const std::vector<TransformFunction>& a, const std::vector<TransformFunction>& b, float p,
                  std::vector<TransformFunction>& out) {
    // The non-empty list gives the form of the result. If both lists are empty the loop does not
    // run and the result is an empty list.
    const std::vector<TransformFunction>* shape = a.empty() ? &b : &a;
    // Lists of different length cannot be paired. On any false return out may hold the first few
    // results, so the caller has to clear it before using it again.
    if (!a.empty() && !b.empty() && a.size() != b.size())
        return false;
    out.clear();
    for (std::size_t i = 0; i < shape->size(); ++i) {
        const TransformFunction& s = (*shape)[i];
        // The identity is the same function with arguments that change nothing: 0 for lengths and
        // most numbers, 1 for scales and the unit matrix for matrix(). Blending from no transform
        // to scale(3) at p = 0.5 therefore gives scale(2).
        TransformFunction identity = s;
        for (auto& l : identity.lengths)
            l = LengthPct::from_px(0);
        bool scale = s.kind == TransformFunction::Kind::Scale || s.kind == TransformFunction::Kind::ScaleX ||
                     s.kind == TransformFunction::Kind::ScaleY;
        if (s.kind == TransformFunction::Kind::Matrix) {
            identity.numbers = {1, 0, 0, 1, 0, 0};
        } else {
            for (auto& n : identity.numbers)
                n = scale ? 1.0f : 0.0f;
        }
        // A stored blend has no arguments to pair up, so the whole list goes to the matrix or
        // nested blend route in mix.
        if (s.kind == TK::Blend)
            return false;
        TransformFunction x = a.empty() ? identity : a[i];
        TransformFunction y = b.empty() ? identity : b[i];
        // Functions of the same kind and size blend as written. Just the others are widened by
        // primitive(), which also evens out argument counts, as with scale(2) against scale(2, 3).
        if (x.kind != y.kind || x.lengths.size() != y.lengths.size() ||
            x.numbers.size() != y.numbers.size()) {
            x = primitive(x);
            y = primitive(y);
        }
        // Still different after widening means different families, such as a translation against a
        // scale, and these have no common arguments.
        if (x.kind != y.kind || x.lengths.size() != y.lengths.size() || x.numbers.size() != y.numbers.size())
            return false;
        if (x.kind == TK::Matrix) {
            // matrix() blends through its decomposition, not entry by entry.
            Matrix2D m =
                interpolate_matrices(transform_to_matrix({x}, 0, 0), transform_to_matrix({y}, 0, 0), p);
            TransformFunction r;
            r.numbers = {m.a, m.b, m.c, m.d, m.e, m.f};
            out.push_back(std::move(r));
            continue;
        }
        TransformFunction r = x;
        for (std::size_t k = 0; k < x.lengths.size(); ++k) {
            if (!mix(x.lengths[k], y.lengths[k], p, r.lengths[k]))
                return false;
        }
        for (std::size_t k = 0; k < x.numbers.size(); ++k)
            r.numbers[k] = mix(x.numbers[k], y.numbers[k], p);
        out.push_back(std::move(r));
    }
    return true;
}

// Always gives a result, so transforms do not switch discretely. It tries pairwise blending first,
// since that keeps percentages and the separate functions, and falls back to a single matrix or a
// stored blend.
bool mix(const std::vector<TransformFunction>& a, const std::vector<TransformFunction>& b, float p,
         std::vector<TransformFunction>& out) {
    if (mix_pairwise(a, b, p, out))
        return true;
    // Otherwise both lists become matrices. Percentages need the box, so such a blend is kept
    // until the box is known; a blend of blends that grows too deep is fixed at a zero box.
    out.clear();
    TransformFunction r;
    // Without relative lengths the reference box cannot affect the matrices, so a zero box gives
    // the exact result.
    if (!has_relative_lengths(a) && !has_relative_lengths(b)) {
        Matrix2D m = interpolate_matrices(transform_to_matrix(a, 0, 0), transform_to_matrix(b, 0, 0), p);
        r.numbers = {m.a, m.b, m.c, m.d, m.e, m.f};
    } else if (std::max(blend_depth(a), blend_depth(b)) >= 8) {
        Matrix2D m = interpolate_matrices(transform_to_matrix(a, 0, 0), transform_to_matrix(b, 0, 0), p);
        r.numbers = {m.a, m.b, m.c, m.d, m.e, m.f};
    } else {
        r.kind = TK::Blend;
        // Both lists are copied into the blend along with p, so it does not depend on the styles
        // they came from.
        r.blend = std::make_shared<const TransformBlend>(TransformBlend{a, b, p});
    }
    out.push_back(std::move(r));
    return true;
}

bool mix(const LengthPctNormal& a, const LengthPctNormal& b, float p, LengthPctNormal& out) {
    if (a.is_normal || b.is_normal)
        return false;
    out = a;
    return mix(a.value, b.value, p, out.value);
}

// A number and a length cannot be blended without the font size, so both ends must be of the same
// kind. The lower bound of 0 catches an easing that overshoots.
bool mix(const LineHeight& a, const LineHeight& b, float p, LineHeight& out) {
    if (a.kind != b.kind || a.kind == LineHeight::Kind::Normal)
        return false;
    out = a;
    out.value = std::max(0.0f, mix(a.value, b.value, p));
    return true;
}

bool mix(const std::optional<std::int32_t>& a, const std::optional<std::int32_t>& b, float p,
         std::optional<std::int32_t>& out) {
    if (!a || !b)
        return false;
    out = static_cast<std::int32_t>(std::lround(mix(static_cast<float>(*a), static_cast<float>(*b), p)));
    return true;
}

bool mix(std::int32_t a, std::int32_t b, float p, std::int32_t& out) {
    out = static_cast<std::int32_t>(std::lround(mix(static_cast<float>(a), static_cast<float>(b), p)));
    return true;
}

// Shadow lists blend pairwise; the shorter list is padded with transparent zero shadows of the
// other's inset-ness. Lists whose pairs differ in inset-ness switch instead.
bool mix_shadows(const std::vector<BoxShadow>& a, const std::vector<BoxShadow>& b, float p, const Color& ca,
                 const Color& cb, std::vector<BoxShadow>& out) {
    std::size_t n = std::max(a.size(), b.size());
    out.clear();
    for (std::size_t i = 0; i < n; ++i) {
        // Reading the other list here is within bounds: i is below the longer length, so a list
        // that has run out implies that the other one still has an entry.
        BoxShadow x = i < a.size() ? a[i] : BoxShadow{0, 0, 0, 0, Color::transparent(), b[i].inset};
        BoxShadow y = i < b.size() ? b[i] : BoxShadow{0, 0, 0, 0, Color::transparent(), a[i].inset};
        if (x.inset != y.inset)
            return false;
        BoxShadow r = x;
        r.offset_x = mix(x.offset_x, y.offset_x, p);
        r.offset_y = mix(x.offset_y, y.offset_y, p);
        // A blur cannot be negative, so overshoot stops at 0, while offsets and spread may take
        // either sign.
        r.blur = std::max(0.0f, mix(x.blur, y.blur, p));
        r.spread = mix(x.spread, y.spread, p);
        r.color = mix(x.color, y.color, p, ca, cb);
        out.push_back(r);
    }
    return true;
}

// Blends one field of one style group. The mixed value is built in a local first, so a pair that
// cannot blend leaves out untouched. Plain floats take their own branch because their mix returns
// the value instead of a success flag.
template <class G, class T>
bool lerp_field(GroupRef<G> ComputedStyle::*group, T G::*field, const ComputedStyle& from,
                const ComputedStyle& to, float p, ComputedStyle& out) {
    T v{};
    if constexpr (std::is_same_v<T, float>) {
        v = mix((*(from.*group)).*field, (*(to.*group)).*field, p);
    } else {
        if (!mix((*(from.*group)).*field, (*(to.*group)).*field, p, v))
            return false;
    }
    (out.*group).mut().*field = v;
    return true;
}

// The text colours of both ends go along, so that a border colour depending on the text colour is
// resolved separately at each end.
bool lerp_color(GroupRef<BorderGroup> ComputedStyle::*, BorderSide BorderGroup::*side,
                const ComputedStyle& from, const ComputedStyle& to, float p, ComputedStyle& out) {
    (out.border.mut().*side).color =
        mix(((*from.border).*side).color, ((*to.border).*side).color, p, from.text->color, to.text->color);
    return true;
}

bool lerp_width(BorderSide BorderGroup::*side, const ComputedStyle& from, const ComputedStyle& to, float p,
                ComputedStyle& out) {
    (out.border.mut().*side).width = mix(((*from.border).*side).width, ((*to.border).*side).width, p);
    return true;
}

// Both axes of the corner must blend. They are collected in r and stored together, so a failure on
// the vertical axis leaves no half-changed corner.
bool lerp_radius(CornerRadius BorderGroup::*corner, const ComputedStyle& from, const ComputedStyle& to,
                 float p, ComputedStyle& out) {
    CornerRadius r;
    if (!mix(((*from.border).*corner).horizontal, ((*to.border).*corner).horizontal, p, r.horizontal) ||
        !mix(((*from.border).*corner).vertical, ((*to.border).*corner).vertical, p, r.vertical)) {
        return false;
    }
    out.border.mut().*corner = r;
    return true;
}

// Interpolates the properties that have a blend; false for the rest (which switch discretely).
bool blend(PropertyId id, const ComputedStyle& f, const ComputedStyle& t, float p, ComputedStyle& o) {
    using P = PropertyId;
    using CS = ComputedStyle;
    // A false return does not promise that o is unchanged. interpolate_property overwrites the
    // property afterwards, and can_interpolate works on a scratch copy.
    switch (id) {
        case P::Opacity:
            // With an overshooting easing p may be 1.2, which would take an opacity going from 0
            // to 1 up to 1.2; the clamp holds it at 1.
            o.effects.mut().opacity = std::clamp(mix(f.effects->opacity, t.effects->opacity, p), 0.0f, 1.0f);
            return true;
        case P::Color:
            o.text.mut().color = mix(f.text->color, t.text->color, p, f.text->color, t.text->color);
            return true;
        case P::BackgroundColor:
            o.background.mut().color =
                mix(f.background->color, t.background->color, p, f.text->color, t.text->color);
            return true;
        case P::BorderTopColor:
            return lerp_color(&CS::border, &BorderGroup::top, f, t, p, o);
        case P::BorderRightColor:
            return lerp_color(&CS::border, &BorderGroup::right, f, t, p, o);
        case P::BorderBottomColor:
            return lerp_color(&CS::border, &BorderGroup::bottom, f, t, p, o);
        case P::BorderLeftColor:
            return lerp_color(&CS::border, &BorderGroup::left, f, t, p, o);
        case P::BorderTopWidth:
            return lerp_width(&BorderGroup::top, f, t, p, o);
        case P::BorderRightWidth:
            return lerp_width(&BorderGroup::right, f, t, p, o);
        case P::BorderBottomWidth:
            return lerp_width(&BorderGroup::bottom, f, t, p, o);
        case P::BorderLeftWidth:
            return lerp_width(&BorderGroup::left, f, t, p, o);
        case P::BorderTopLeftRadius:
            return lerp_radius(&BorderGroup::top_left, f, t, p, o);
        case P::BorderTopRightRadius:
            return lerp_radius(&BorderGroup::top_right, f, t, p, o);
        case P::BorderBottomRightRadius:
            return lerp_radius(&BorderGroup::bottom_right, f, t, p, o);
        case P::BorderBottomLeftRadius:
            return lerp_radius(&BorderGroup::bottom_left, f, t, p, o);
        case P::Width:
            return lerp_field(&CS::box, &BoxGroup::width, f, t, p, o);
        case P::Height:
            return lerp_field(&CS::box, &BoxGroup::height, f, t, p, o);
        case P::MinWidth:
            return lerp_field(&CS::box, &BoxGroup::min_width, f, t, p, o);
        case P::MinHeight:
            return lerp_field(&CS::box, &BoxGroup::min_height, f, t, p, o);
        case P::MaxWidth:
            return lerp_field(&CS::box, &BoxGroup::max_width, f, t, p, o);
        case P::MaxHeight:
            return lerp_field(&CS::box, &BoxGroup::max_height, f, t, p, o);
        case P::Top:
            return lerp_field(&CS::box, &BoxGroup::top, f, t, p, o);
        case P::Right:
            return lerp_field(&CS::box, &BoxGroup::right, f, t, p, o);
        case P::Bottom:
            return lerp_field(&CS::box, &BoxGroup::bottom, f, t, p, o);
        case P::Left:
            return lerp_field(&CS::box, &BoxGroup::left, f, t, p, o);
        case P::MarginTop:
            return lerp_field(&CS::margin, &MarginGroup::top, f, t, p, o);
        case P::MarginRight:
            return lerp_field(&CS::margin, &MarginGroup::right, f, t, p, o);
        case P::MarginBottom:
            return lerp_field(&CS::margin, &MarginGroup::bottom, f, t, p, o);
        case P::MarginLeft:
            return lerp_field(&CS::margin, &MarginGroup::left, f, t, p, o);
        case P::PaddingTop:
            return lerp_field(&CS::padding, &PaddingGroup::top, f, t, p, o);
        case P::PaddingRight:
            return lerp_field(&CS::padding, &PaddingGroup::right, f, t, p, o);
        case P::PaddingBottom:
            return lerp_field(&CS::padding, &PaddingGroup::bottom, f, t, p, o);
        case P::PaddingLeft:
            return lerp_field(&CS::padding, &PaddingGroup::left, f, t, p, o);
        case P::FontSize:
            o.font.mut().size = std::max(0.0f, mix(f.font->size, t.font->size, p));
            return true;
        case P::FontWeight:
            // Weights stay within 1 to 1000, the range CSS allows, even when p overshoots.
            o.font.mut().weight = std::clamp(mix(f.font->weight, t.font->weight, p), 1.0f, 1000.0f);
            return true;
        case P::FlexGrow:
            return lerp_field(&CS::flex, &FlexGroup::grow, f, t, p, o);
        case P::FlexShrink:
            return lerp_field(&CS::flex, &FlexGroup::shrink, f, t, p, o);
        case P::Transform:
            return lerp_field(&CS::effects, &EffectsGroup::transform, f, t, p, o);
        case P::TransformOrigin:
            // Both axes have to blend. If only the second fails, the first has already been
            // written, and the discrete copy in the caller replaces it.
            return lerp_field(&CS::effects, &EffectsGroup::transform_origin_x, f, t, p, o) &&
                   lerp_field(&CS::effects, &EffectsGroup::transform_origin_y, f, t, p, o);
        case P::BoxShadow: {
            std::vector<BoxShadow> list;
            if (!mix_shadows(f.effects->box_shadow, t.effects->box_shadow, p, f.text->color, t.text->color,
                             list))
                return false;
            o.effects.mut().box_shadow = std::move(list);
            return true;
        }
        case P::OutlineColor:
            o.outline.mut().color = mix(f.outline->color, t.outline->color, p, f.text->color, t.text->color);
            return true;
        case P::OutlineWidth:
            o.outline.mut().width = std::max(0.0f, mix(f.outline->width, t.outline->width, p));
            return true;
        case P::OutlineOffset:
            return lerp_field(&CS::outline, &OutlineGroup::offset, f, t, p, o);
        case P::TextDecorationColor:
            o.misc.mut().text_decoration_color =
                mix(f.misc->text_decoration_color, t.misc->text_decoration_color, p, f.text->color,
                    t.text->color);
            return true;
        case P::LetterSpacing:
            return lerp_field(&CS::text, &InheritedTextGroup::letter_spacing, f, t, p, o);
        case P::WordSpacing:
            return lerp_field(&CS::text, &InheritedTextGroup::word_spacing, f, t, p, o);
        case P::LineHeight:
            return lerp_field(&CS::text, &InheritedTextGroup::line_height, f, t, p, o);
        case P::TextIndent:
            // The two keywords are part of the value and have no midpoint, so ends that differ in
            // either of them switch instead of blending the length.
            if (f.text->text_indent_hanging != t.text->text_indent_hanging ||
                f.text->text_indent_each_line != t.text->text_indent_each_line) {
                return false;
            }
            return lerp_field(&CS::text, &InheritedTextGroup::text_indent, f, t, p, o);
        case P::RowGap:
            return lerp_field(&CS::flex, &FlexGroup::row_gap, f, t, p, o);
        case P::ColumnGap:
            return lerp_field(&CS::flex, &FlexGroup::column_gap, f, t, p, o);
        case P::FlexBasis:
            return lerp_field(&CS::flex, &FlexGroup::basis, f, t, p, o);
        case P::ZIndex:
            return lerp_field(&CS::box, &BoxGroup::z_index, f, t, p, o);
        case P::Order:
            return lerp_field(&CS::box, &BoxGroup::order, f, t, p, o);
        case P::FontStretch:
            o.font.mut().stretch = std::max(0.0f, mix(f.font->stretch, t.font->stretch, p));
            return true;
        case P::Visibility: {
            // Visible for the whole interpolation when either end is visible.
            Visibility a = f.ui->visibility, b = t.ui->visibility;
            // The ends return their exact values. Hidden to visible is visible as soon as p passes
            // 0, and visible to hidden stays visible until p reaches 1. If neither end is visible,
            // the target holds from the first step past 0.
            Visibility v = p <= 0                                                   ? a
                           : p >= 1                                                 ? b
                           : (a == Visibility::Visible || b == Visibility::Visible) ? Visibility::Visible
                                                                                    : b;
            o.ui.mut().visibility = v;
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

// Writes one property of out for progress p and leaves the rest alone, so several properties and
// several animations can be laid over one style in turn. Custom properties are left as they are.
void interpolate_property(PropertyId id, const ComputedStyle& from, const ComputedStyle& to, float p,
                          ComputedStyle& out) {
    if (id == PropertyId::Custom)
        return;
    // From none to a box, p = 0.1 already takes the box, where the halfway rule below would show
    // nothing until 0.5. At exactly 0 and 1 this branch is skipped and the true end values apply.
    if (id == PropertyId::Display && p > 0 && p < 1 &&
        from.box->display.is_none() != to.box->display.is_none()) {
        // A box that appears or goes keeps showing while the change runs.
        props::longhand(id).copy(from.box->display.is_none() ? to : from, out);
        return;
    }
    // Values without a blend switch at the middle: p = 0.49 still gives the old value, 0.5 the new
    // one. p is the eased progress, so the switch need not fall at half of the duration.
    if (!blend(id, from, to, p, out))
        props::longhand(id).copy(p < 0.5f ? from : to, out);
}

// Answers by a trial blend at the midpoint, since it depends on the values and not just on the
// property: a width blends between two lengths but not when one end is of another kind.
bool can_interpolate(PropertyId id, const ComputedStyle& from, const ComputedStyle& to) {
    if (id == PropertyId::Custom)
        return false;
    ComputedStyle scratch = from;
    return blend(id, from, to, 0.5f, scratch);
}

// Compares one property without knowing its type: a's value is copied into a copy of b, and the
// result equals b just when the values match. All other fields are b's own and cannot cause a
// difference.
bool property_differs(PropertyId id, const ComputedStyle& a, const ComputedStyle& b) {
    if (id == PropertyId::Custom)
        return false;
    ComputedStyle x = b;
    props::longhand(id).copy(a, x);
    return !(x == b);
}

// ---- the animation set -----------------------------------------------------------------------

namespace {

// Repeats a shorter list, as CSS asks of transition and animation lists: with two durations, the
// third property uses the first one again. The list must not be empty, as the index is taken
// modulo its size.
template <class T>
T cycle(const std::vector<T>& list, std::size_t i) {
    return list[i % list.size()];
}

// "all" leaves out the properties that never transition.
bool transitionable(PropertyId id) {
    return id != PropertyId::Custom;
}

}  // namespace

// Compares the style shown before with the new one and starts, keeps or cancels transitions by
// property. Cancelled and finished records remain in the entry until cleanup() removes them.
void AnimationSet::update_transitions(AnimationKey key, const ComputedStyle& before,
                                      const ComputedStyle& after, double now) {
    const AnimationGroup& g = *after.animation;
    // Most styles have no transition at all: with nothing timed and nothing running there is
    // nothing to start or to stop, and no entry to make.
    auto found = entries_.find(key);
    // A transition counts as timed when its duration plus a negative delay is above zero. A
    // duration of 1s with a delay of -1s leaves nothing to play and counts as untimed; a positive
    // delay does not add to the sum.
    bool timed = false;
    for (std::size_t i = 0; i < g.transition_property.size() && !timed; ++i)
        timed = cycle(g.transition_duration, i) + std::min(cycle(g.transition_delay, i), 0.0f) > 0;
    if (!timed && found == entries_.end())
        return;
    Entry& entry = found != entries_.end() ? found->second : entries_[key];
    auto starts = [&](PropertyId id, std::size_t index) {
        float duration = cycle(g.transition_duration, index);
        float delay = cycle(g.transition_delay, index);
        // This test also guarantees a duration above zero for every transition made here, which
        // apply() needs when it divides by it.
        if (duration + std::min(delay, 0.0f) <= 0 || !property_differs(id, before, after))
            return;
        // A transition already heading for this value carries on.
        for (const Transition& t : entry.transitions) {
            bool live = t.state == AnimationState::Pending || t.state == AnimationState::Running;
            if (live && t.property == id && !property_differs(id, *t.to, after))
                return;
        }
        // Older transitions of this property stop before the test for interpolation. A change to a
        // value that cannot blend therefore ends the running transition as well, and the new value
        // shows at once.
        for (Transition& t : entry.transitions) {
            if (t.property == id && t.state != AnimationState::Cancelled &&
                t.state != AnimationState::Finished) {
                t.state = AnimationState::Cancelled;
            }
        }
        // Values without an interpolation change at once, unless discrete steps are asked for.
        if (!cycle(g.transition_allow_discrete, index) && !can_interpolate(id, before, after))
            return;
        // The transition runs from the value shown now to the new value.
        Transition t;
        t.property = id;
        // Whole styles are copied although one property is read from them, because longhand copies
        // and blends work on full styles and may need the text colour of each end.
        t.from = std::make_shared<ComputedStyle>(before);
        t.to = std::make_shared<ComputedStyle>(after);
        // A negative delay puts the start in the past, so the transition begins partway: a delay
        // of -0.5s with a duration of 2s starts at a quarter of its progress.
        t.start = now + delay;
        t.duration = duration;
        t.easing = cycle(g.transition_timing, index);
        entry.transitions.push_back(std::move(t));
    };
    for (std::size_t i = 0; i < g.transition_property.size(); ++i) {
        const std::string& name = g.transition_property[i];
        if (name == "none")
            continue;
        if (name == "all") {
            // Goes through the property ids by number, which relies on the longhands being
            // numbered from 0 without gaps up to kLonghandCount.
            for (std::size_t k = 0; k < kLonghandCount; ++k) {
                auto id = static_cast<PropertyId>(k);
                if (transitionable(id))
                    starts(id, i);
            }
        } else if (auto id = longhand_from_name(name)) {
            starts(*id, i);
        } else {
            // A name that is not a longhand is looked up as a shorthand, and all its longhands use
            // the timing at the shorthand's place in the list.
            for (PropertyId sub : shorthand_longhands(name))
                starts(sub, i);
        }
    }
    // A property no longer listed with a duration stops its transition.
    for (Transition& t : entry.transitions) {
        // This pass runs over every transition of the entry, including those whose value did not
        // change in this update, since the list of properties itself may have changed. Finished
        // ones keep their state so that their end can still be reported.
        bool listed = false;
        for (std::size_t i = 0; i < g.transition_property.size(); ++i) {
            const std::string& name = g.transition_property[i];
            auto sub = shorthand_longhands(name);
            bool names_it = name == "all" || longhand_from_name(name) == t.property ||
                            std::find(sub.begin(), sub.end(), t.property) != sub.end();
            if (names_it && cycle(g.transition_duration, i) > 0)
                listed = true;
        }
        if (!listed && t.state != AnimationState::Finished)
            t.state = AnimationState::Cancelled;
    }
}

// Rebuilds the animation list from the names in the new style. Timing and frames are read afresh
// on each call, while the start time and state carry over by name, so a restyle does not restart a
// running animation.
void AnimationSet::update_animations(Stylist& stylist, AnimationKey key, const ComputedStyle& after,
                                     double now, const StyleInputs& inputs) {
    const AnimationGroup& g = *after.animation;
    auto found = entries_.find(key);
    // Most elements name no animation and have none to cancel: they get no entry.
    if (found == entries_.end() && std::all_of(g.animation_name.begin(), g.animation_name.end(),
                                               [](const std::string& n) { return n.empty(); })) {
        return;
    }
    Entry& entry = found != entries_.end() ? found->second : entries_[key];
    std::vector<Animation> next;
    for (std::size_t i = 0; i < g.animation_name.size(); ++i) {
        const std::string& name = g.animation_name[i];
        // An empty name holds a place in the list: it is skipped, but i still advances, so the
        // later names keep their own durations and delays.
        if (name.empty())
            continue;
        const KeyframesRule* rule = stylist.find_keyframes(name);
        if (!rule)
            continue;
        // An animation that keeps its name keeps running from where it was.
        auto same = std::find_if(entry.animations.begin(), entry.animations.end(), [&](const Animation& a) {
            return a.name == name && a.state != AnimationState::Cancelled;
        });
        Animation a;
        if (same != entry.animations.end()) {
            // The record is taken out of the old list once it is claimed. If the same name occurs
            // twice, the second occurrence finds the next record or starts a new one.
            a = std::move(*same);
            entry.animations.erase(same);
        } else {
            a.name = name;
            a.start = now;
        }
        a.duration = cycle(g.animation_duration, i);
        a.delay = cycle(g.animation_delay, i);
        a.easing = cycle(g.animation_timing, i);
        a.iterations = cycle(g.animation_iteration_count, i);
        a.direction = cycle(g.animation_direction, i);
        a.fill = cycle(g.animation_fill_mode, i);
        a.paused = cycle(g.animation_paused, i);
        // Frames are rebuilt even for a carried-over animation, as they contain copies of the
        // element's style, which may have changed.
        a.frames = Keyframes{};
        // A keyframe with several offsets becomes one entry for each: "0%, 100%" gives two entries
        // that share a block. The stable sort keeps frames with equal offsets in the order
        // written.
        std::vector<std::pair<float, const Keyframe*>> ordered;
        for (const Keyframe& k : rule->keyframes) {
            for (float off : k.offsets)
                ordered.emplace_back(off, &k);
        }
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        auto base = std::make_shared<ComputedStyle>(after);
        // Without a frame at 0 the element's own style serves as the start. Together with the
        // matching step for offset 1, this leaves at least two frames, even for an empty rule, and
        // apply_animation relies on that to index its neighbours.
        if (ordered.empty() || ordered.front().first > 0) {
            // The four vectors of the frames run in parallel, so each frame has to add one entry
            // to every one of them. An empty easing means that the animation's own easing applies.
            a.frames.easings.emplace_back();
            a.frames.offsets.push_back(0);
            a.frames.styles.push_back(base);
            a.frames.properties.emplace_back();
        }
        for (const auto& [off, k] : ordered) {
            std::vector<MatchedBlock> blocks{
                MatchedBlock{k->block.get(), CascadeLevel::Author, 0, 0, k->block}};
            // The frame's block is cascaded on its own with the element's inputs, so relative
            // units become computed values. The result is only a source to copy declared
            // properties from; what the frame does not set comes from the element's style in
            // merged.
            ComputedStyleRef framed =
                cascade_and_compute(blocks, inputs, stylist.device(), inputs.parent == nullptr, &after);
            // The frame's own values over the element's style.
            auto merged = std::make_shared<ComputedStyle>(after);
            std::vector<PropertyId> set;
            std::optional<Easing> frame_easing;
            for (const PropertyDeclaration& d : k->block->declarations()) {
                // Keyframes ignore !important, and the animation properties do not animate.
                if (d.id == PropertyId::Custom || d.important)
                    continue;
                if (d.id == PropertyId::AnimationTimingFunction) {
                    // The easing of the stretch from this frame to the next one.
                    frame_easing = framed->animation->animation_timing.front();
                    continue;
                }
                // This is a range test on the enum, so it depends on the transition and animation
                // properties standing together between these two ids. The timing function has to
                // be handled before it, because it is read rather than skipped.
                if (d.id >= PropertyId::TransitionProperty && d.id <= PropertyId::AnimationPlayState)
                    continue;
                props::longhand(d.id).copy(*framed, *merged);
                // The list of declared properties is kept because merged is a full style and no
                // longer shows which values came from the frame.
                set.push_back(d.id);
            }
            a.frames.easings.push_back(frame_easing);
            a.frames.offsets.push_back(off);
            a.frames.styles.push_back(merged);
            a.frames.properties.push_back(std::move(set));
        }
        if (a.frames.offsets.back() < 1) {
            a.frames.easings.emplace_back();
            a.frames.offsets.push_back(1);
            a.frames.styles.push_back(base);
            a.frames.properties.emplace_back();
        }
        next.push_back(std::move(a));
    }
    for (Animation& old : entry.animations)
        old.state = AnimationState::Cancelled;
    // The new list replaces the old one entirely, so an animation whose name is gone leaves the
    // entry here and does not wait for cleanup().
    entry.animations = std::move(next);
}

// Writes the values of one animation at time now into out. Outside the active time it writes
// nothing unless the fill mode covers that side, which leaves the style beneath visible.
void AnimationSet::apply_animation(const Animation& a, double now, ComputedStyle& out,
                                   const ComputedStyle& base) const {
    (void)base;
    double local = now - a.start - a.delay;
    double total = a.duration * a.iterations;
    bool before = local < 0;
    // With infinite iterations the total is infinite, so the animation does not come to an end. A
    // zero duration times infinity is not a number, which isfinite() also rejects.
    bool after = std::isfinite(total) && local >= total;
    if (before && !(a.fill == AnimationFillMode::Backwards || a.fill == AnimationFillMode::Both))
        return;
    if (after && !(a.fill == AnimationFillMode::Forwards || a.fill == AnimationFillMode::Both))
        return;
    // Protects the division by the duration below. A zero duration with a finite count has a total
    // of 0, so from its start on it counts as ended and can still fill forwards.
    if (a.duration <= 0 && !after)
        return;
    double iteration_progress;
    double iteration;
    if (before) {
        iteration = 0;
        iteration_progress = 0;
    } else if (after) {
        // The end state is the last moment of the last iteration: 3 iterations stop in iteration 2
        // at progress 1, not in iteration 3 at 0. With 2.5 iterations it is iteration 2 at
        // progress 0.5.
        iteration = std::max(0.0, std::ceil(static_cast<double>(a.iterations)) - 1);
        double frac = a.iterations - std::floor(a.iterations);
        iteration_progress = frac == 0 ? 1.0 : frac;
        if (frac != 0)
            iteration = std::floor(a.iterations);
    } else {
        double t = local / a.duration;
        iteration = std::floor(t);
        iteration_progress = t - iteration;
    }
    // Iterations count from 0, so Alternate runs the odd ones backwards and AlternateReverse the
    // even ones. After two alternating iterations the last is number 1 at progress 1, which turns
    // into 0, so the animation rests on its first frame.
    bool reverse = a.direction == AnimationDirection::Reverse ||
                   (a.direction == AnimationDirection::Alternate && std::fmod(iteration, 2.0) == 1) ||
                   (a.direction == AnimationDirection::AlternateReverse && std::fmod(iteration, 2.0) == 0);
    double directed = reverse ? 1 - iteration_progress : iteration_progress;
    float p = static_cast<float>(directed);
    // Find the two frames around p and blend every property either sets.
    const Keyframes& k = a.frames;
    // The search stops at the first frame at or past p, or at the last frame. For offsets 0, 0.5
    // and 1 with p = 0.75, hi is 2 and lo is 1, and the local progress is 0.25 / 0.5 = 0.5.
    std::size_t hi = 1;
    while (hi + 1 < k.offsets.size() && k.offsets[hi] < p)
        ++hi;
    std::size_t lo = hi - 1;
    float span = k.offsets[hi] - k.offsets[lo];
    // Two frames at the same offset have no span between them; progress 1 then picks the later
    // frame and avoids a division by zero.
    float local_p = span <= 0 ? 1.0f : (p - k.offsets[lo]) / span;
    // Easing applies to each stretch between two frames and not to the whole iteration. It takes
    // the directed progress, so a reversed iteration retraces the same curve backwards.
    float eased = k.easings[lo].value_or(a.easing).evaluate(local_p);
    std::vector<PropertyId> props = k.properties[lo];
    props.insert(props.end(), k.properties[hi].begin(), k.properties[hi].end());
    // Gathers the lists of all frames, so a property set in just one of them is written during the
    // whole run, with values from the two merged styles around p.
    for (const auto& list : k.properties)
        props.insert(props.end(), list.begin(), list.end());
    // Sorting comes first because std::unique removes only neighbouring duplicates; without it a
    // property would be blended several times.
    std::sort(props.begin(), props.end());
    props.erase(std::unique(props.begin(), props.end()), props.end());
    for (PropertyId id : props)
        interpolate_property(id, *k.styles[lo], *k.styles[hi], eased, out);
}

// Returns the base pointer itself when nothing is in effect, so callers can compare pointers to
// see that. Otherwise the base is copied and never changed.
ComputedStyleRef AnimationSet::apply(AnimationKey key, const ComputedStyleRef& base, double now) const {
    auto it = entries_.find(key);
    if (it == entries_.end())
        return base;
    const Entry& e = it->second;
    bool any = false;
    for (const auto& t : e.transitions)
        any = any || t.state == AnimationState::Pending || t.state == AnimationState::Running;
    // Finished animations count as well, because one that fills forwards still has to supply its
    // end values; apply_animation decides by the fill mode.
    for (const auto& a : e.animations)
        any = any || a.state != AnimationState::Cancelled;
    if (!any)
        return base;
    auto out = std::make_shared<ComputedStyle>(*base);
    // Animations are applied first and in list order, so a later one wins over an earlier one on
    // the same property, and transitions written afterwards win over both.
    for (const Animation& a : e.animations) {
        if (a.state != AnimationState::Cancelled)
            apply_animation(a, now, *out, *base);
    }
    for (const Transition& t : e.transitions) {
        if (t.state != AnimationState::Pending && t.state != AnimationState::Running)
            continue;
        double local = (now - t.start) / t.duration;
        // During the delay the old value has to be written explicitly, because the base already
        // holds the new one. From local 1 on nothing is written, and the base shows the end value.
        if (local < 0) {
            interpolate_property(t.property, *t.from, *t.to, 0, *out);
        } else if (local < 1) {
            interpolate_property(t.property, *t.from, *t.to, t.easing.evaluate(static_cast<float>(local)),
                                 *out);
        }
    }
    return out;
}

// Moves the states to the given time. Each call clears the finished marks first, so a mark lasts
// from the tick that sets it until the next one.
void AnimationSet::tick(double now) {
    last_tick_ = now;
    for (auto& [key, e] : entries_) {
        for (Transition& t : e.transitions) {
            t.finished_by_last_tick = false;
            if (t.state == AnimationState::Pending && now >= t.start)
                t.state = AnimationState::Running;
            // This is checked after the step to Running, so a transition that was missed entirely
            // between two ticks goes from Pending to Finished in a single call.
            if (t.state == AnimationState::Running && now >= t.start + t.duration) {
                t.state = AnimationState::Finished;
                t.finished_by_last_tick = true;
            }
        }
        for (Animation& a : e.animations) {
            a.finished_by_last_tick = false;
            if (a.state == AnimationState::Cancelled || a.state == AnimationState::Finished)
                continue;
            double begin = a.start + a.delay;
            if (a.state == AnimationState::Pending && now >= begin)
                a.state = AnimationState::Running;
            double end = begin + static_cast<double>(a.duration) * a.iterations;
            // An infinite iteration count gives no finite end, so such an animation stays Running
            // until it is cancelled or removed.
            if (std::isfinite(end) && now >= end) {
                a.state = AnimationState::Finished;
                a.finished_by_last_tick = true;
            }
        }
    }
}

// Run this once the keys needing a restyle have been read. Finished animations that fill forwards
// are kept, as apply() still needs their frames; an entry left with no records is erased.
void AnimationSet::cleanup() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        Entry& e = it->second;
        std::erase_if(e.transitions, [](const Transition& t) {
            return t.state == AnimationState::Finished || t.state == AnimationState::Cancelled;
        });
        std::erase_if(e.animations, [](const Animation& a) {
            bool fills = a.fill == AnimationFillMode::Forwards || a.fill == AnimationFillMode::Both;
            return a.state == AnimationState::Cancelled || (a.state == AnimationState::Finished && !fills);
        });
        // erase() returns the iterator after the removed entry, so the loop must not advance again
        // in that case.
        it = e.transitions.empty() && e.animations.empty() ? entries_.erase(it) : std::next(it);
    }
}

// Drops every key that belongs to the element, while remove() drops just the one key it is given.
void AnimationSet::remove_element(ElementId e) {
    std::erase_if(entries_, [&](const auto& kv) { return kv.first.element == e; });
}

void AnimationSet::remove(AnimationKey key) {
    entries_.erase(key);
}

// Tells whether values can still change with time. Paused and finished animations do not count,
// even if a finished one still fills.
bool AnimationSet::has_active(AnimationKey key) const {
    auto it = entries_.find(key);
    if (it == entries_.end())
        return false;
    for (const auto& t : it->second.transitions) {
        if (t.state == AnimationState::Pending || t.state == AnimationState::Running)
            return true;
    }
    for (const auto& a : it->second.animations) {
        if ((a.state == AnimationState::Pending || a.state == AnimationState::Running) && !a.paused)
            return true;
    }
    return false;
}

bool AnimationSet::any_active() const {
    for (const auto& [key, e] : entries_) {
        if (has_active(key))
            return true;
    }
    return false;
}

// Besides the active keys, this includes those with something that finished in the last tick. They
// need one more restyle to show their end state, after which they are no longer reported.
std::vector<AnimationKey> AnimationSet::keys_needing_restyle() const {
    std::vector<AnimationKey> out;
    for (const auto& [key, e] : entries_) {
        bool finished_now = false;
        for (const auto& t : e.transitions)
            finished_now = finished_now || t.finished_by_last_tick;
        for (const auto& a : e.animations)
            finished_now = finished_now || a.finished_by_last_tick;
        if (has_active(key) || finished_now)
            out.push_back(key);
    }
    return out;
}

}  // namespace css_engine
