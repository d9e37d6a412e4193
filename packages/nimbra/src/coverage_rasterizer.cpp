/*
 * Turns a glyph outline into an 8-bit coverage mask. rasterize_coverage shifts and flattens the
 * path, rounds its bounds outward to whole pixels and feeds the edges to an Accumulator, which
 * collects signed area changes cell by cell. Only after the last edge can coverage() sum them into
 * pixel values. Outlines without points, finite bounds or area yield a mask with no pixels, and so
 * do those past the size limit, which are also marked oversized.
 */
#include "coverage_rasterizer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/flatten.hpp"

namespace nimbra {
namespace {

// Glyph masks beyond this size are refused rather than allocated (they could never fit an atlas).
constexpr double kMaxMaskSide = 4096.0;

// Signed-area accumulation: each edge adds its covered area to the cells it crosses, and a running
// sum along the rows turns those into coverage. |sum| clamped to 1 gives the non-zero rule.
class Accumulator {
  public:
    // The spare cells take what an edge on the right border of the last row adds one column past
    // the mask.
    Accumulator(std::uint32_t width, std::uint32_t height)
        : width_(width), height_(height), cells_(static_cast<std::size_t>(width) * height + 2, 0.0f) {}

    void line(double x0, double y0, double x1, double y1) {
        if (y0 == y1) {
            return;
        }
        float direction = 1.0f;
        // Edges are walked downwards; `direction` remembers the original sense, so opposite sides
        // of a contour cancel in the running sum.
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            direction = -1.0f;
        }
        const double dxdy = (x1 - x0) / (y1 - y0);
        double x = x0;
        if (y0 < 0.0) {
            // Moves x along the edge to where it meets the mask's top: from y0 = -2 with slope
            // 0.5, x grows by 1.
            x -= y0 * dxdy;
        }
        const auto row_end = static_cast<std::int64_t>(std::min<double>(height_, std::ceil(y1)));
        for (auto row = static_cast<std::int64_t>(std::max(0.0, std::floor(y0))); row < row_end; ++row) {
            const std::size_t line_start = static_cast<std::size_t>(row) * width_;
            const double row_top = static_cast<double>(row);
            // The part of this row the edge spans: from y 1.25 to 3.5, rows 1, 2 and 3 get 0.75, 1
            // and 0.5.
            const double dy = std::min(row_top + 1.0, y1) - std::max(row_top, y0);
            const double x_next = x + dxdy * dy;
            const float d = static_cast<float>(dy) * direction;
            double xa = x, xb = x_next;
            if (xa > xb) {
                std::swap(xa, xb);
            }
            const double xa_floor = std::floor(xa);
            const auto xa_i = static_cast<std::int64_t>(xa_floor);
            const double xb_ceil = std::ceil(xb);
            const auto xb_i = static_cast<std::int64_t>(xb_ceil);
            // The edge stays within one column, so its mean x splits the height. Going from 2.2 to
            // 2.6 with d = 1 puts 0.6 in cell 2 and 0.4 in cell 3: pixel 2 is 60% covered and
            // those after it fully.
            if (xb_i <= xa_i + 1) {
                const double xmf = 0.5 * (x + x_next) - xa_floor;
                add(line_start, xa_i, d - d * static_cast<float>(xmf));
                add(line_start, xa_i + 1, d * static_cast<float>(xmf));
            } else {
                // The edge crosses several columns; `s` is the share of height per column, a0 and
                // am the triangles at the two ends. From 0.5 to 2.5 the cells get 0.0625, 0.4375,
                // 0.4375 and 0.0625. The shares add up to 1, so the row's total stays d.
                const double s = 1.0 / (xb - xa);
                const double xa_f = xa - xa_floor;
                const double a0 = 0.5 * s * (1.0 - xa_f) * (1.0 - xa_f);
                const double xb_f = xb - xb_ceil + 1.0;
                const double am = 0.5 * s * xb_f * xb_f;
                add(line_start, xa_i, d * static_cast<float>(a0));
                if (xb_i == xa_i + 2) {
                    add(line_start, xa_i + 1, d * static_cast<float>(1.0 - a0 - am));
                } else {
                    const double a1 = s * (1.5 - xa_f);
                    add(line_start, xa_i + 1, d * static_cast<float>(a1 - a0));
                    for (std::int64_t xi = xa_i + 2; xi < xb_i - 1; ++xi) {
                        add(line_start, xi, d * static_cast<float>(s));
                    }
                    const double a2 = a1 + static_cast<double>(xb_i - xa_i - 3) * s;
                    add(line_start, xb_i - 1, d * static_cast<float>(1.0 - a2 - am));
                }
                add(line_start, xb_i, d * static_cast<float>(am));
            }
            x = x_next;
        }
    }

    // The sum runs on across row ends without a reset. That works because the edges of closed
    // contours cancel within a row, with a spill past the right border landing in the next row's
    // first cell.
    std::vector<std::uint8_t> coverage() const {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) * height_);
        float sum = 0.0f;
        for (std::size_t i = 0; i < out.size(); ++i) {
            sum += cells_[i];
            const float c = std::min(1.0f, std::abs(sum));
            out[i] = static_cast<std::uint8_t>(std::lround(c * 255.0f));
        }
        return out;
    }

  private:
    // Column width_ is allowed on purpose: it is the first cell of the next row, where the running
    // sum picks it up.
    void add(std::size_t line_start, std::int64_t x, float value) {
        // Points lie within the mask by construction; the clamp only guards rounding at the edges.
        const auto column = static_cast<std::size_t>(std::clamp<std::int64_t>(x, 0, width_));
        cells_[std::min(line_start + column, cells_.size() - 1)] += value;
    }

    std::uint32_t width_;
    std::uint32_t height_;
    std::vector<float> cells_;
};

}  // namespace

CoverageMask rasterize_coverage(const geometry::BezierPath& path, double offset_x, double offset_y) {
    CoverageMask mask;
    const auto lines =
        geometry::flatten(path.transformed(geometry::Affine2D::translate(offset_x, offset_y)), 0.05);
    // Inverted infinite bounds stay inverted when there are no points, which the check below
    // catches.
    double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
    double max_x = -min_x, max_y = -min_x;
    for (const auto& line : lines) {
        for (const auto& p : line.points) {
            min_x = std::min(min_x, p.x);
            min_y = std::min(min_y, p.y);
            max_x = std::max(max_x, p.x);
            max_y = std::max(max_y, p.y);
        }
    }
    if (!(min_x <= max_x && min_y <= max_y) || !std::isfinite(min_x) || !std::isfinite(max_x) ||
        !std::isfinite(min_y) || !std::isfinite(max_y)) {
        return mask;
    }
    // Rounding outward keeps partly covered border pixels: x from -1.3 to 4.2 gives left -2 and
    // width 7.
    const double left = std::floor(min_x);
    const double top = std::floor(min_y);
    const double width = std::ceil(max_x) - left;
    const double height = std::ceil(max_y) - top;
    if (width <= 0.0 || height <= 0.0) {
        return mask;
    }
    // Checked before the casts, so the sizes and origin fit their 32-bit fields and no huge buffer
    // is allocated.
    if (width > kMaxMaskSide || height > kMaxMaskSide || std::abs(left) > 1e9 || std::abs(top) > 1e9) {
        mask.oversized = true;
        return mask;
    }
    mask.width = static_cast<std::uint32_t>(width);
    mask.height = static_cast<std::uint32_t>(height);
    mask.left = static_cast<std::int32_t>(left);
    mask.top = static_cast<std::int32_t>(top);

    Accumulator acc(mask.width, mask.height);
    for (const auto& line : lines) {
        const auto& pts = line.points;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const auto& a = pts[i];
            // The last point joins back to the first, as the running sum needs closed contours. If
            // the two coincide, the extra edge has no height and adds nothing.
            const auto& b = pts[(i + 1) % pts.size()];
            acc.line(a.x - left, a.y - top, b.x - left, b.y - top);
        }
    }
    mask.coverage = acc.coverage();
    return mask;
}

}  // namespace nimbra
