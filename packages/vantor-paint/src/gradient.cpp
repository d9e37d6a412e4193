#include "vantor_paint/gradient.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "vantor_paint/element_paint_context.hpp"

namespace vantor_paint {
namespace {

using geometry::Point;
using geometry::Rect;
using pictorel::GradientStop;
using pictorel::RgbaColor;

constexpr float kTurn = 6.2831855f;

pictorel::RgbaColor stop_color(const css_engine::ColorStop& stop, const css_engine::Rgba& current) {
    return to_rgba_color(stop.color.resolve(current));
}

RgbaColor mix(RgbaColor a, RgbaColor b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// A length-percentage resolved in CSS pixels against a device-pixel basis, returned in device
// pixels, so that lengths and percentages are never mixed across units.
double resolve_device(const css_engine::LengthPct& value, double basis, double scale) {
    const float css = value.resolve(static_cast<float>(basis / scale));
    return std::isnan(css) ? 0.0 : static_cast<double>(css) * scale;
}

// The offset of a positioned stop or hint; none when the line has no length to measure it on.
std::optional<float> stop_offset(const css_engine::LengthPct& position, StopPositions positions) {
    if (positions.turn) {
        const float f = position.resolve(1.0f);
        return std::isnan(f) ? 0.0f : f;
    }
    if (positions.length == 0.0f) {
        return std::nullopt;
    }
    float v = position.resolve(positions.length);
    if (std::isnan(v)) {
        v = 0.0f;
    }
    return v / positions.length;
}

void renormalize(std::vector<GradientStop>& stops, float first, float last) {
    const float k = std::max(1.0f / (last - first), 0.0000001f);
    for (GradientStop& s : stops) {
        s.offset = (s.offset - first) * k;
    }
}

// The nine stops that bend the transition from (e, P) to (f, C) so it is halfway at the hint.
void add_hint_stops(std::vector<GradientStop>& stops, float e, RgbaColor p, float hint, float f,
                    RgbaColor c) {
    const float r = (hint - e) / (f - e);
    const float x = std::log(0.5f) / std::log(r);
    auto add = [&](float offset) {
        const float t = std::pow((offset - e) / (f - e), x);
        stops.push_back({offset, mix(p, c, t)});
    };
    if (r > 0.5f) {
        for (int j = 7; j <= 13; ++j) {
            add(e + (hint - e) * static_cast<float>(j) / 13.0f);
        }
        add(hint + (f - hint) / 3.0f);
        add(hint + 2.0f * (f - hint) / 3.0f);
    } else {
        add(e + (hint - e) / 3.0f);
        add(e + 2.0f * (hint - e) / 3.0f);
        for (int j = 0; j <= 6; ++j) {
            add(hint + (f - hint) * static_cast<float>(j) / 13.0f);
        }
    }
}

// x offsets into the box of the position, in device pixels (for the side and corner extents).
Point position_offsets(const css_engine::Position2D& position, const Rect& box, double scale) {
    return {resolve_device(position.x, box.width(), scale), resolve_device(position.y, box.height(), scale)};
}

ResolvedGradient linear(const css_engine::Gradient& g, const Rect& box, const Rect& reference, double scale,
                        const css_engine::Rgba& current) {
    Point start;
    Point end;
    if (!g.uses_keyword) {
        const double phi = std::numbers::pi - static_cast<double>(g.angle_deg) * std::numbers::pi / 180.0;
        const Point d{std::sin(phi), std::cos(phi)};
        const double half = std::abs(d.x) * box.width() / 2.0 + std::abs(d.y) * box.height() / 2.0;
        const Point c = reference.center();
        start = c - d * half;
        end = c + d * half;
    } else if (g.uses_corner) {
        // Corner to corner, not at the angle that would make the corners' colours meet.
        const bool right = g.to_x > 0;
        const bool bottom = g.to_y > 0;
        start = {right ? box.x0 : box.x1, bottom ? box.y0 : box.y1};
        end = {right ? box.x1 : box.x0, bottom ? box.y1 : box.y0};
    } else if (g.to_x != 0) {
        const double cy = box.y0 + (box.y1 - box.y0) * 0.5;
        start = {g.to_x > 0 ? box.x0 : box.x1, cy};
        end = {g.to_x > 0 ? box.x1 : box.x0, cy};
    } else {
        const double cx = box.x0 + (box.x1 - box.x0) * 0.5;
        start = {cx, g.to_y > 0 ? box.y0 : box.y1};
        end = {cx, g.to_y > 0 ? box.y1 : box.y0};
    }
    ResolvedGradient out;
    const auto length = static_cast<float>((end - start).length() / scale);
    const auto [first, last] =
        resolve_color_stops(current, g.stops, {false, length}, out.gradient, g.repeating);
    if (g.repeating && out.gradient.stops.size() >= 2) {
        const Point s = start;
        start = s + (end - s) * first;
        end = end + (s - end) * (1.0 - last);
    }
    out.gradient.kind = pictorel::LinearGradient{start, end};
    out.gradient.extend = g.repeating ? pictorel::Extend::Repeat : pictorel::Extend::Pad;
    return out;
}

ResolvedGradient radial(const css_engine::Gradient& g, const Rect& box, double scale,
                        const css_engine::Rgba& current) {
    using Extent = css_engine::Gradient::Extent;
    const double w = box.width();
    const double h = box.height();
    const Point off = position_offsets(g.position, box, scale);
    const Point center{box.x0 + off.x, box.y0 + off.y};
    const double near_x = std::min(off.x, w - off.x), far_x = std::max(off.x, w - off.x);
    const double near_y = std::min(off.y, h - off.y), far_y = std::max(off.y, h - off.y);
    double rx = 0.0;
    double ry = 0.0;
    if (g.shape == css_engine::Gradient::Shape::Circle) {
        double r = 0.0;
        switch (g.extent) {
            case Extent::ClosestSide:
                r = std::min(near_x, near_y);
                break;
            case Extent::FarthestSide:
                r = std::max(far_x, far_y);
                break;
            case Extent::ClosestCorner:
                r = (near_x + near_y) * (1.0 / std::numbers::sqrt2);
                break;
            case Extent::FarthestCorner:
                r = (far_x + far_y) * (1.0 / std::numbers::sqrt2);
                break;
            case Extent::Explicit:
                r = resolve_device(g.radius_x, w, scale);
                break;
        }
        rx = ry = r;
    } else {
        switch (g.extent) {
            case Extent::ClosestSide:
                rx = near_x, ry = near_y;
                break;
            case Extent::FarthestSide:
                rx = far_x, ry = far_y;
                break;
            case Extent::ClosestCorner:
                rx = near_x * std::numbers::sqrt2, ry = near_y * std::numbers::sqrt2;
                break;
            case Extent::FarthestCorner:
                rx = far_x * std::numbers::sqrt2, ry = far_y * std::numbers::sqrt2;
                break;
            case Extent::Explicit:
                rx = resolve_device(g.radius_x, w, scale);
                ry = resolve_device(g.radius_y, h, scale);
                break;
        }
    }
    ResolvedGradient out;
    out.gradient.kind = pictorel::RadialGradient{{0, 0}, 0.0f, {0, 0}, 1.0f};
    // The stops' lengths are CSS pixels: measure them on the radius in CSS pixels.
    const auto [first, last] = resolve_color_stops(current, g.stops, {false, static_cast<float>(rx / scale)},
                                                   out.gradient, g.repeating);
    const bool repeats = g.repeating && out.gradient.stops.size() >= 2;
    const double k = repeats ? static_cast<double>(last - first) : 1.0;
    out.brush_transform = geometry::Affine2D{{rx * k, 0.0, 0.0, ry * k, center.x, center.y}};
    if (repeats) {
        // The unit circle is one repeat long; the first of them starts where the first stop is.
        const float r0 = first / (last - first);
        out.gradient.kind = pictorel::RadialGradient{{0, 0}, r0, {0, 0}, r0 + 1.0f};
    }
    out.gradient.extend = g.repeating ? pictorel::Extend::Repeat : pictorel::Extend::Pad;
    return out;
}

float clamped_f32(double v) {
    constexpr double max = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(v, -max, max));
}

ResolvedGradient conic(const css_engine::Gradient& g, const Rect& box, double scale,
                       const css_engine::Rgba& current) {
    ResolvedGradient out;
    pictorel::SweepGradient sweep{{0, 0}, 0.0f, kTurn};
    const auto [first, last] = resolve_color_stops(current, g.stops, {true, 0.0f}, out.gradient, g.repeating);
    if (first != 0.0f || last != 1.0f) {
        sweep.start_angle = first * kTurn;
        sweep.end_angle = last * kTurn;
    }
    const Point c = resolve_gradient_position(g.position, box, scale);
    const float phi = clamped_f32(static_cast<double>(g.from_deg) * std::numbers::pi / 180.0) -
                      std::numbers::pi_v<float> / 2;
    out.gradient.kind = sweep;
    out.gradient.extend = g.repeating ? pictorel::Extend::Repeat : pictorel::Extend::Pad;
    out.brush_transform =
        geometry::Affine2D{{std::cos(phi), std::sin(phi), -std::sin(phi), std::cos(phi), c.x, c.y}};
    return out;
}

}  // namespace

geometry::Point resolve_gradient_position(const css_engine::Position2D& position, const Rect& rect,
                                          double scale) {
    return {rect.x0 + resolve_device(position.x, rect.x1 - rect.x0, scale),
            rect.y0 + resolve_device(position.y, rect.y1 - rect.y0, scale)};
}

std::pair<float, float> resolve_color_stops(const css_engine::Rgba& current,
                                            std::span<const css_engine::ColorStop> items,
                                            StopPositions positions, pictorel::Gradient& out,
                                            bool repeating) {
    std::vector<GradientStop>& stops = out.stops;
    stops.clear();
    const std::size_t n = items.size();
    // Each item's offset: a positioned one's own, NaN for one left out, filled in below for the rest.
    const float none = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> at(n, none);
    std::vector<bool> kept(n, true);
    std::vector<bool> placed(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        if (items[i].position) {
            const std::optional<float> offset = stop_offset(*items[i].position, positions);
            if (!offset) {
                kept[i] = false;  // a line without length leaves positioned stops and hints out
                continue;
            }
            at[i] = *offset;
            placed[i] = true;
        }
    }
    // An unpositioned first stop sits at 0, an unpositioned last one at 1.
    std::optional<std::size_t> first_stop;
    std::optional<std::size_t> last_stop;
    for (std::size_t i = 0; i < n; ++i) {
        if (kept[i] && !items[i].is_hint) {
            first_stop = first_stop.value_or(i);
            last_stop = i;
        }
    }
    if (first_stop && !placed[*first_stop]) {
        at[*first_stop] = 0.0f;
        placed[*first_stop] = true;
    }
    if (last_stop && !placed[*last_stop]) {
        at[*last_stop] = 1.0f;
        placed[*last_stop] = true;
    }
    // No positioned stop or hint comes before an earlier one: a smaller offset is raised to the
    // largest so far.
    float largest = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        if (placed[i]) {
            at[i] = largest = std::max(at[i], largest);
        }
    }
    // Each run of unpositioned stops is spread evenly between the positioned stops around it.
    std::optional<std::size_t> before;
    std::vector<std::size_t> run;
    for (std::size_t i = 0; i < n; ++i) {
        if (!kept[i] || items[i].is_hint) {
            continue;
        }
        if (!placed[i]) {
            run.push_back(i);
            continue;
        }
        if (before) {
            const float from = at[*before];
            const auto steps = static_cast<float>(run.size() + 1);
            for (std::size_t k = 0; k < run.size(); ++k) {
                at[run[k]] = from + (at[i] - from) * static_cast<float>(k + 1) / steps;
            }
        }
        run.clear();
        before = i;
    }
    // The hint waiting for the next stop, if any (NaN when none).
    float pending = none;
    for (std::size_t i = 0; i < n; ++i) {
        const css_engine::ColorStop& item = items[i];
        if (!kept[i]) {
            continue;
        }
        const float f = at[i];
        if (item.is_hint) {
            pending = f;
            continue;
        }
        const RgbaColor c = stop_color(item, current);
        if (i == 0 && !repeating && f != 0.0f) {
            stops.push_back({0.0f, c});
        }
        float h = pending;
        pending = none;
        if (std::isnan(h) || stops.empty()) {
            stops.push_back({f, c});
            continue;
        }
        const float e = stops.back().offset;
        // A stop spread out by its neighbours can lie on the far side of a hint: the hint stays
        // within its span.
        h = std::clamp(h, e, f);
        const RgbaColor p = stops.back().color;
        // Offsets never decrease, so a hint at either end of its span is a hard step there.
        if (e >= h) {
            if (stops.size() == 1 || stops[stops.size() - 2].offset == h) {
                stops.pop_back();
            }
            stops.push_back({h, c});
            if (f > h) {
                stops.push_back({f, c});  // the next transition starts at this stop, not at the hint
            }
        } else if (h >= f) {
            stops.push_back({h, p});
            stops.push_back({f, c});
        } else if (h == e + (f - e) * 0.5f) {
            stops.push_back({f, c});
        } else {
            add_hint_stops(stops, e, p, h, f, c);
            stops.push_back({f, c});
        }
    }
    if (!repeating) {
        if (stops.size() >= 2 && stops.back().offset < 1.0f) {
            stops.push_back({1.0f, stops.back().color});
        }
        return {0.0f, 1.0f};
    }
    if (stops.size() >= 2 && stops.front().offset == stops.back().offset) {
        // Nothing to repeat over: the gradient's colours, spread evenly, averaged into one.
        RgbaColor sum{0, 0, 0, 0};
        for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
            const RgbaColor m = mix(stops[i].color, stops[i + 1].color, 0.5f);
            sum = {sum.r + m.r, sum.g + m.g, sum.b + m.b, sum.a + m.a};
        }
        const auto segments = static_cast<float>(stops.size() - 1);
        stops.assign(1, {stops.front().offset,
                         {sum.r / segments, sum.g / segments, sum.b / segments, sum.a / segments}});
        return {0.0f, 1.0f};
    }
    if (stops.size() >= 2 && (stops.front().offset != 0.0f || stops.back().offset != 1.0f)) {
        const float first = stops.front().offset;
        const float last = stops.back().offset;
        renormalize(stops, first, last);
        return {first, last};
    }
    return {0.0f, 1.0f};
}

ResolvedGradient resolve_gradient(const css_engine::Gradient& gradient, const Rect& box,
                                  const Rect& reference, double scale,
                                  const css_engine::Rgba& current_color) {
    switch (gradient.kind) {
        case css_engine::Gradient::Kind::Linear:
            return linear(gradient, box, reference, scale, current_color);
        case css_engine::Gradient::Kind::Radial:
            return radial(gradient, box, scale, current_color);
        case css_engine::Gradient::Kind::Conic:
            return conic(gradient, box, scale, current_color);
    }
    return {};
}

}  // namespace vantor_paint
