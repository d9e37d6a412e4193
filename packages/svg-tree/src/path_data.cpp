/*
 * Turns path data, rectangles and ellipses into segments with absolute coordinates. The parsing
 * helpers take a string_view by reference and cut what they have read from its front, so the view
 * itself is the read position. parse_path_data keeps the current point, the subpath start and the
 * last control point between commands. append_arc replaces an elliptical arc by cubics, and the
 * rectangle and ellipse builders use it for their curves too.
 */
#include "path_data.hpp"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "text_util.hpp"

namespace svg_tree::detail {
namespace {

using Kind = PathSegment::Kind;

void skip_spaces(std::string_view& t) {
    while (!t.empty() && is_space(t.front())) {
        t.remove_prefix(1);
    }
}

// Reads exactly one character, because flags may be written without separators: in "0110" the two
// flags are 0 and 1, and the number after them is 10.
bool parse_flag(std::string_view& t, bool& out) {
    skip_separators(t);
    if (t.empty() || (t.front() != '0' && t.front() != '1')) {
        return false;
    }
    out = t.front() == '1';
    t.remove_prefix(1);
    return true;
}

// For segments without control points, whose fields keep their defaults.
void add(PathData& p, Kind kind, float x, float y) {
    PathSegment s;
    s.kind = kind;
    s.x = x;
    s.y = y;
    p.segments.push_back(s);
}

void add_cubic(PathData& p, float x1, float y1, float x2, float y2, float x, float y) {
    p.segments.push_back({Kind::CubicTo, x1, y1, x2, y2, x, y});
}

}  // namespace

// Takes at most one comma, with any spaces around it, so the second comma in "1,,2" is left and
// the next parse_number fails on it.
void skip_separators(std::string_view& t) {
    skip_spaces(t);
    if (!t.empty() && t.front() == ',') {
        t.remove_prefix(1);
        skip_spaces(t);
    }
}

// Finds the extent of the number itself and hands only that part to strtod, which would also
// accept forms such as "inf" or hexadecimal. Numbers may touch: "10-20" is read as 10 and -20, and
// "1.5.5" as 1.5 and .5. On failure out is unchanged and t has lost no more than leading spaces.
bool parse_number(std::string_view& t, float& out) {
    skip_spaces(t);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        ++i;
    }
    const std::size_t digits_start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        ++i;
    }
    // Digits on one side of the point are enough, so "1." and ".5" are numbers, but a lone "." or
    // sign is not.
    bool any = i > digits_start;
    if (i < t.size() && t[i] == '.') {
        ++i;
        const std::size_t fraction_start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            ++i;
        }
        any = any || i > fraction_start;
    }
    if (!any) {
        return false;
    }
    // An exponent only counts when digits follow: "1em" is the number 1 and a unit.
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) {
            ++j;
        }
        if (j < t.size() && t[j] >= '0' && t[j] <= '9') {
            while (j < t.size() && t[j] >= '0' && t[j] <= '9') {
                ++j;
            }
            i = j;
        }
    }
    // strtod needs a terminated string, which a view does not give.
    const std::string number(t.substr(0, i));
    const double value = std::strtod(number.c_str(), nullptr);
    // The limit lies just under the largest float, so the cast below cannot overflow.
    if (!std::isfinite(value) || std::abs(value) > 3.0e38) {
        return false;
    }
    out = static_cast<float>(value);
    t.remove_prefix(i);
    return true;
}

// Appends the arc from (x0, y0) to (x, y). The start must already be the path's current point, as
// only the curves are added. angle is in degrees.
void append_arc(PathData& path, float x0, float y0, float rx, float ry, float angle, bool large_arc,
                bool sweep, float x, float y) {
    // SVG 1.1 appendix F.6: endpoint to centre parameterisation, with radii scaled up when too small.
    if (x0 == x && y0 == y) {
        // Equal endpoints do not define an ellipse, so nothing is drawn. A full turn therefore has
        // to be built from several arcs.
        return;
    }
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        add(path, Kind::LineTo, x, y);
        return;
    }
    const double phi = angle * std::numbers::pi / 180.0;
    const double cos_phi = std::cos(phi), sin_phi = std::sin(phi);
    const double dx = (x0 - x) / 2.0, dy = (y0 - y) / 2.0;
    // Half the chord between the endpoints, turned into the ellipse's own axes, where the rotation
    // drops out of the equations.
    const double x1p = cos_phi * dx + sin_phi * dy;
    const double y1p = -sin_phi * dx + cos_phi * dy;
    double rxd = rx, ryd = ry;
    // Above 1 the ellipse is too small to reach both endpoints. With radii 2 and endpoints 10
    // apart, the half chord is 5 and lambda is 25 / 4 = 6.25; scaling by its root, 2.5, gives
    // radius 5, which just spans them.
    const double lambda = (x1p * x1p) / (rxd * rxd) + (y1p * y1p) / (ryd * ryd);
    if (lambda > 1) {
        rxd *= std::sqrt(lambda);
        ryd *= std::sqrt(lambda);
    }
    const double num = rxd * rxd * ryd * ryd - rxd * rxd * y1p * y1p - ryd * ryd * x1p * x1p;
    const double den = rxd * rxd * y1p * y1p + ryd * ryd * x1p * x1p;
    // After scaling, num should be 0 but rounding can make it slightly negative, so it is clamped
    // before the root.
    double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
    // Two ellipses of this size pass through both endpoints, and the sign selects the centre of
    // the one the flags ask for.
    if (large_arc == sweep) {
        coef = -coef;
    }
    const double cxp = coef * rxd * y1p / ryd;
    const double cyp = -coef * ryd * x1p / rxd;
    const double cx = cos_phi * cxp - sin_phi * cyp + (x0 + x) / 2.0;
    const double cy = sin_phi * cxp + cos_phi * cyp + (y0 + y) / 2.0;
    auto angle_of = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta1 = angle_of(1, 0, (x1p - cxp) / rxd, (y1p - cyp) / ryd);
    // atan2 gives an angle between minus and plus half a turn, so the sign may disagree with the
    // sweep flag. Adding or removing a full turn keeps the same endpoint and goes round the other
    // way: a quarter turn against sweep becomes three quarters with it.
    double delta = angle_of((x1p - cxp) / rxd, (y1p - cyp) / ryd, (-x1p - cxp) / rxd, (-y1p - cyp) / ryd);
    if (!sweep && delta > 0) {
        delta -= 2 * std::numbers::pi;
    } else if (sweep && delta < 0) {
        delta += 2 * std::numbers::pi;
    }
    // Quarter turns at most per cubic keep the error far below a device pixel.
    const int n = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-6)));
    // The 1e-6 above keeps a quarter turn that rounding made slightly larger from being cut in
    // two.
    const double step = delta / n;
    // Length of the control arms relative to the tangent vectors that point returns. For a quarter
    // turn it is 4/3 * tan(22.5°), about 0.5523. It takes the sign of step, so arcs in either
    // direction work.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    // Gives the position at angle t and the derivative there, both rotated back and moved to the
    // centre's coordinates where that applies.
    auto point = [&](double t, double& px, double& py, double& tx, double& ty) {
        const double ct = std::cos(t), st = std::sin(t);
        px = cx + rxd * ct * cos_phi - ryd * st * sin_phi;
        py = cy + rxd * ct * sin_phi + ryd * st * cos_phi;
        tx = -rxd * st * cos_phi - ryd * ct * sin_phi;
        ty = -rxd * st * sin_phi + ryd * ct * cos_phi;
    };
    double t = theta1;
    double px, py, tx, ty;
    point(t, px, py, tx, ty);
    for (int i = 0; i < n; ++i) {
        const double t2 = t + step;
        double qx, qy, ux, uy;
        point(t2, qx, qy, ux, uy);
        // The last cubic ends at the given endpoint rather than the computed one, so rounding
        // leaves no gap before the next segment.
        const bool last = i == n - 1;
        add_cubic(path, static_cast<float>(px + k * tx), static_cast<float>(py + k * ty),
                  static_cast<float>(qx - k * ux), static_cast<float>(qy - k * uy),
                  last ? x : static_cast<float>(qx), last ? y : static_cast<float>(qy));
        px = qx;
        py = qy;
        tx = ux;
        ty = uy;
        t = t2;
    }
}

// Reads commands until the text ends or something does not parse, and returns the segments
// completed by then. "M 0 0 L 10 10 L 5" gives the move and one line.
PathData parse_path_data(std::string_view t) {
    PathData path;
    float cx = 0, cy = 0;            // current point
    float sx = 0, sy = 0;            // start of the subpath
    float last_cx = 0, last_cy = 0;  // reflected control point of the previous curve
    char previous = 0;
    char command = 0;
    skip_spaces(t);
    while (!t.empty()) {
        // Without a new letter the previous command repeats, so "L 1 1 2 2" draws two lines.
        char c = t.front();
        const bool is_command = std::string_view("MmLlHhVvCcSsQqTtAaZz").find(c) != std::string_view::npos;
        if (is_command) {
            command = c;
            t.remove_prefix(1);
        } else if (command == 0 || command == 'Z' || command == 'z') {
            break;  // numbers without a command, or after a close
        } else if (command == 'M') {
            command = 'L';  // further pairs after a move are lines
        } else if (command == 'm') {
            command = 'l';
        }
        if (path.segments.empty() && command != 'M' && command != 'm') {
            break;  // path data must begin with a move
        }
        const bool rel = command >= 'a' && command <= 'z';
        // Relative coordinates are offset from the point before the command, and all pairs of one
        // curve use that same origin.
        const float ox = rel ? cx : 0, oy = rel ? cy : 0;
        float v[7];
        auto numbers = [&](int count) {
            for (int i = 0; i < count; ++i) {
                if (i > 0) {
                    skip_separators(t);
                }
                if (!parse_number(t, v[i])) {
                    return false;
                }
            }
            return true;
        };
        // Lower and upper case ASCII letters are 32 apart; rel already remembers which one it was.
        const char upper = static_cast<char>(rel ? command - 32 : command);
        bool ok = true;
        switch (upper) {
            case 'M':
                ok = numbers(2);
                if (ok) {
                    cx = v[0] + ox;
                    cy = v[1] + oy;
                    sx = cx;
                    // Remembered for Z, which returns here.
                    sy = cy;
                    add(path, Kind::MoveTo, cx, cy);
                }
                break;
            case 'L':
                ok = numbers(2);
                if (ok) {
                    cx = v[0] + ox;
                    cy = v[1] + oy;
                    add(path, Kind::LineTo, cx, cy);
                }
                break;
            case 'H':
                ok = numbers(1);
                if (ok) {
                    cx = v[0] + ox;
                    add(path, Kind::LineTo, cx, cy);
                }
                break;
            case 'V':
                ok = numbers(1);
                if (ok) {
                    cy = v[0] + oy;
                    add(path, Kind::LineTo, cx, cy);
                }
                break;
            case 'C':
            case 'S': {
                const bool smooth = upper == 'S';
                ok = numbers(smooth ? 4 : 6);
                if (ok) {
                    float x1, y1;
                    int k = 0;
                    if (smooth) {
                        const bool after_cubic = previous == 'C' || previous == 'S';
                        // Mirrors the last control point across the current point: with the point
                        // at 10 and the control at 8, the new control is 12. After anything but a
                        // cubic, the current point itself is used. This must happen before cx and
                        // cy move to the new end.
                        x1 = after_cubic ? 2 * cx - last_cx : cx;
                        y1 = after_cubic ? 2 * cy - last_cy : cy;
                    } else {
                        x1 = v[0] + ox;
                        y1 = v[1] + oy;
                        k = 2;
                    }
                    const float x2 = v[k] + ox, y2 = v[k + 1] + oy;
                    cx = v[k + 2] + ox;
                    cy = v[k + 3] + oy;
                    add_cubic(path, x1, y1, x2, y2, cx, cy);
                    last_cx = x2;
                    last_cy = y2;
                }
                break;
            }
            case 'Q':
            case 'T': {
                const bool smooth = upper == 'T';
                ok = numbers(smooth ? 2 : 4);
                if (ok) {
                    float x1, y1;
                    int k = 0;
                    if (smooth) {
                        const bool after_quad = previous == 'Q' || previous == 'T';
                        x1 = after_quad ? 2 * cx - last_cx : cx;
                        y1 = after_quad ? 2 * cy - last_cy : cy;
                    } else {
                        x1 = v[0] + ox;
                        y1 = v[1] + oy;
                        k = 2;
                    }
                    cx = v[k] + ox;
                    cy = v[k + 1] + oy;
                    path.segments.push_back({Kind::QuadTo, x1, y1, 0, 0, cx, cy});
                    // Stores the control point even when it was itself mirrored, so a chain of T
                    // commands keeps reflecting from one curve to the next.
                    last_cx = x1;
                    last_cy = y1;
                }
                break;
            }
            case 'A': {
                bool large = false, sweep = false;
                // Only the radii and the rotation are read as ordinary numbers; the flags need
                // parse_flag, since "01" would otherwise be taken as one number.
                ok = numbers(3);
                if (ok) {
                    skip_separators(t);
                    ok = parse_flag(t, large);
                }
                if (ok) {
                    skip_separators(t);
                    ok = parse_flag(t, sweep);
                }
                if (ok) {
                    skip_separators(t);
                    ok = parse_number(t, v[3]);
                    skip_separators(t);
                    ok = ok && parse_number(t, v[4]);
                }
                if (ok) {
                    const float x = v[3] + ox, y = v[4] + oy;
                    append_arc(path, cx, cy, v[0], v[1], v[2], large, sweep, x, y);
                    cx = x;
                    cy = y;
                }
                break;
            }
            case 'Z':
                // Closing moves the current point back to the subpath start, so in "m10 10h5zl1 0"
                // the last line ends at 11, 10.
                add(path, Kind::Close, sx, sy);
                cx = sx;
                cy = sy;
                break;
            default:
                ok = false;
        }
        if (!ok) {
            break;
        }
        // The upper-case letter is enough for the checks in S and T, which do not care whether the
        // earlier curve was relative.
        previous = upper;
        skip_separators(t);
    }
    return path;
}

// Starts on the top edge and goes round by the right side, clockwise with y pointing down. The
// corner arcs use the same direction through sweep = true.
PathData rect_path(float x, float y, float w, float h, float rx, float ry) {
    PathData p;
    if (rx <= 0 && ry <= 0) {
        add(p, Kind::MoveTo, x, y);
        add(p, Kind::LineTo, x + w, y);
        add(p, Kind::LineTo, x + w, y + h);
        add(p, Kind::LineTo, x, y + h);
        add(p, Kind::Close, x, y);
        return p;
    }
    // At least one radius is positive here, and a missing one takes the value of the other.
    if (rx <= 0) {
        rx = ry;
    }
    if (ry <= 0) {
        ry = rx;
    }
    // Radii are limited to half the side so that opposite corners cannot overlap: a 10 by 4
    // rectangle with radii 3 and 3 gets 3 and 2.
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    add(p, Kind::MoveTo, x + rx, y);
    add(p, Kind::LineTo, x + w - rx, y);
    append_arc(p, x + w - rx, y, rx, ry, 0, false, true, x + w, y + ry);
    add(p, Kind::LineTo, x + w, y + h - ry);
    append_arc(p, x + w, y + h - ry, rx, ry, 0, false, true, x + w - rx, y + h);
    add(p, Kind::LineTo, x + rx, y + h);
    append_arc(p, x + rx, y + h, rx, ry, 0, false, true, x, y + h - ry);
    add(p, Kind::LineTo, x, y + ry);
    append_arc(p, x, y + ry, rx, ry, 0, false, true, x + rx, y);
    add(p, Kind::Close, x + rx, y);
    return p;
}

// Draws four quarter arcs starting at the rightmost point, because append_arc adds nothing when
// start and end coincide.
PathData ellipse_path(float cx, float cy, float rx, float ry) {
    PathData p;
    add(p, Kind::MoveTo, cx + rx, cy);
    append_arc(p, cx + rx, cy, rx, ry, 0, false, true, cx, cy + ry);
    append_arc(p, cx, cy + ry, rx, ry, 0, false, true, cx - rx, cy);
    append_arc(p, cx - rx, cy, rx, ry, 0, false, true, cx, cy - ry);
    append_arc(p, cx, cy - ry, rx, ry, 0, false, true, cx + rx, cy);
    add(p, Kind::Close, cx + rx, cy);
    return p;
}

}  // namespace svg_tree::detail
