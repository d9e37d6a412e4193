/*
 * Turns path commands into flattened point lists and expands these into vertices for fills and
 * strokes. flatten_paths() collects the points, and finish_paths() settles direction, segment
 * vectors, bounds and convexity. expand_fill() and expand_stroke() first run calculate_joins(),
 * derive a vertex budget from its bevel counts and then write through a VertexWriter. The paths
 * hold spans into the shared vertices_, so each expansion replaces the output of the one before.
 * clear_paths() can set a flattening aside, and flatten_paths() takes it back when the same
 * commands and tolerances return.
 */
#include "nimbra/path_cache.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "support/stop.hpp"
#include "turning.hpp"

namespace nimbra {
namespace {

constexpr float kPi = 3.1415927f;

// Writes consecutive vertices into storage that holds the whole budget, so the spans handed out
// stay valid; each vertex is written once. finish() leaves the list at the budget's size with the
// entries nobody wrote zero.
class VertexWriter {
  public:
    VertexWriter(std::vector<NimbraVertex>& storage, std::size_t budget)
        : storage_(storage), budget_(budget) {
        storage_.clear();
        storage_.reserve(budget_);
    }
    // Inlined: it is the innermost step of every expansion.
    [[gnu::always_inline]] void put(float x, float y, float u, float v) {
        // Growing past the reserved size would move the storage and leave earlier spans dangling,
        // so this stops instead.
        if (storage_.size() >= budget_) {
            support::stop("path cache: vertex budget exceeded");
        }
        storage_.push_back({x, y, u, v});
    }
    std::size_t position() const { return storage_.size(); }
    std::span<const NimbraVertex> since(std::size_t start) const {
        return std::span<const NimbraVertex>(storage_).subspan(start, storage_.size() - start);
    }
    // The new size is within the reserved capacity, so nothing moves and the spans survive.
    void finish() { storage_.resize(budget_); }

  private:
    std::vector<NimbraVertex>& storage_;
    std::size_t budget_;
};

// Unlike ==, this tells 0 from -0 and finds a NaN equal to the same NaN.
bool same_bits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Equal to the bit, so that a kept flattening is only ever used for input that would give it again.
bool same_command(const PathCommand& a, const PathCommand& b) {
    if (a.kind != b.kind || a.winding != b.winding) {
        return false;
    }
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        if (!same_bits(a.points[i].x, b.points[i].x) || !same_bits(a.points[i].y, b.points[i].y)) {
            return false;
        }
    }
    return true;
}

// Sums a fan of triangles around the first point, so count must be at least 1. The points (0,0),
// (0,1), (1,1), (1,0) give 1, and the reverse order gives -1. With y growing downwards, a positive
// area is anticlockwise on screen.
float signed_area(const PathPoint* pts, std::size_t count) {
    float area = 0.0f;
    const PathPoint& a = pts[0];
    for (std::size_t i = 2; i < count; ++i) {
        const PathPoint& b = pts[i - 1];
        const PathPoint& c = pts[i];
        area += (b.y - a.y) * (c.x - a.x) - (b.x - a.x) * (c.y - a.y);
    }
    return area * 0.5f;
}

// Number of segments for an arc of radius r that keeps the chords within about the tolerance; da
// is the angle one segment may span. For r 10 and tolerance 0.25, da is about 0.443, so a half
// circle takes 8.
int curve_divisions(float r, float arc, float tolerance) {
    const float da = std::acos(r / (r + tolerance)) * 2.0f;
    const float divisions = std::ceil(arc / da);
    // A zero tolerance makes da zero and the count infinite or NaN.
    if (!std::isfinite(divisions)) {
        return 2;
    }
    // The upper cap keeps the cast to int in range. The minimum of 2 matters because round joins
    // and caps divide by the count less one.
    return std::max(2, static_cast<int>(std::min(divisions, 1e6f)));
}

// Writes one corner of the strip as pairs from the left and right edge. p0 holds the incoming
// direction and p1 the outgoing one, and (dy, -dx) is the normal to the left of travel. The side
// the path turns towards gets the inner points, the other side the bevel or miter. It writes 8
// vertices with Bevel set and 10 without, which the five extra pairs per bevelled point in the
// budgets cover.
void bevel_join(VertexWriter& out, const PathPoint& p0, const PathPoint& p1, float lw, float rw, float lu,
                float ru) {
    const float dlx0 = p0.dy;
    const float dly0 = -p0.dx;
    const float dlx1 = p1.dy;
    const float dly1 = -p1.dx;
    if (p1.flags & point_flags::Left) {
        float lx0, ly0, lx1, ly1;
        // When a neighbouring segment is short, the shared inner miter point would lie beyond its
        // end, so each segment gets its own offset instead.
        if (p1.flags & point_flags::InnerBevel) {
            lx0 = p1.x + dlx0 * lw;
            ly0 = p1.y + dly0 * lw;
            lx1 = p1.x + dlx1 * lw;
            ly1 = p1.y + dly1 * lw;
        } else {
            lx0 = lx1 = p1.x + p1.dmx * lw;
            ly0 = ly1 = p1.y + p1.dmy * lw;
        }
        out.put(lx0, ly0, lu, 1);
        out.put(p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
        if (p1.flags & point_flags::Bevel) {
            out.put(lx0, ly0, lu, 1);
            out.put(p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
            out.put(lx1, ly1, lu, 1);
            out.put(p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
        } else {
            const float rx0 = p1.x - p1.dmx * rw;
            const float ry0 = p1.y - p1.dmy * rw;
            // Read as a strip, the centre, the old offset and the miter point form one triangle,
            // and the miter point, the centre and the new offset the other. Doubling the miter
            // point separates them with triangles that have no area.
            out.put(p1.x, p1.y, 0.5f, 1);
            out.put(p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
            out.put(rx0, ry0, ru, 1);
            out.put(rx0, ry0, ru, 1);
            out.put(p1.x, p1.y, 0.5f, 1);
            out.put(p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
        }
        out.put(lx1, ly1, lu, 1);
        out.put(p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
    } else {
        // Mirror image for the other turn: the right side is now the inner one and the left side
        // carries the bevel.
        float rx0, ry0, rx1, ry1;
        if (p1.flags & point_flags::InnerBevel) {
            rx0 = p1.x - dlx0 * rw;
            ry0 = p1.y - dly0 * rw;
            rx1 = p1.x - dlx1 * rw;
            ry1 = p1.y - dly1 * rw;
        } else {
            rx0 = rx1 = p1.x - p1.dmx * rw;
            ry0 = ry1 = p1.y - p1.dmy * rw;
        }
        out.put(p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
        out.put(rx0, ry0, ru, 1);
        if (p1.flags & point_flags::Bevel) {
            out.put(p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
            out.put(rx0, ry0, ru, 1);
            out.put(p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
            out.put(rx1, ry1, ru, 1);
        } else {
            const float lx0 = p1.x + p1.dmx * lw;
            const float ly0 = p1.y + p1.dmy * lw;
            out.put(p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
            out.put(p1.x, p1.y, 0.5f, 1);
            out.put(lx0, ly0, lu, 1);
            out.put(lx0, ly0, lu, 1);
            out.put(p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
            out.put(p1.x, p1.y, 0.5f, 1);
        }
        out.put(p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
        out.put(rx1, ry1, ru, 1);
    }
}

// Rounds the outer side with a fan around the joint. It writes 4 + 2n vertices, where n is at most
// ncap, and so stays within the ncap + 2 extra pairs that the Round budget allows per bevelled
// point.
void round_join(VertexWriter& out, const PathPoint& p0, const PathPoint& p1, float w, float u0, float u1,
                int ncap) {
    const float dlx0 = p0.dy;
    const float dly0 = -p0.dx;
    const float dlx1 = p1.dy;
    const float dly1 = -p1.dx;
    if (p1.flags & point_flags::Left) {
        float lx0, ly0, lx1, ly1;
        if (p1.flags & point_flags::InnerBevel) {
            lx0 = p1.x + dlx0 * w;
            ly0 = p1.y + dly0 * w;
            lx1 = p1.x + dlx1 * w;
            ly1 = p1.y + dly1 * w;
        } else {
            lx0 = lx1 = p1.x + p1.dmx * w;
            ly0 = ly1 = p1.y + p1.dmy * w;
        }
        const float a0 = std::atan2(-dly0, -dlx0);
        float a1 = std::atan2(-dly1, -dlx1);
        // atan2 jumps by a full turn at the half circle, so a1 is brought below a0 to sweep the
        // short way. With a0 -3 and a1 3, a1 becomes about -3.28 and the arc is 0.28 instead of 6.
        if (a1 > a0) {
            a1 -= kPi * 2;
        }
        out.put(lx0, ly0, u0, 1);
        out.put(p1.x - dlx0 * w, p1.y - dly0 * w, u1, 1);
        // ncap is the count for a half circle, so a joint gets a share in proportion to its angle:
        // a quarter turn takes about 4 of 8. The clamp needs ncap to be at least 2, which
        // curve_divisions() ensures.
        const int n = std::clamp(static_cast<int>(std::ceil((a0 - a1) / kPi * ncap)), 2, ncap);
        for (int i = 0; i < n; ++i) {
            const float u = static_cast<float>(i) / static_cast<float>(n - 1);
            const float a = a0 + u * (a1 - a0);
            out.put(p1.x, p1.y, 0.5f, 1);
            out.put(p1.x + std::cos(a) * w, p1.y + std::sin(a) * w, u1, 1);
        }
        out.put(lx1, ly1, u0, 1);
        out.put(p1.x - dlx1 * w, p1.y - dly1 * w, u1, 1);
    } else {
        float rx0, ry0, rx1, ry1;
        if (p1.flags & point_flags::InnerBevel) {
            rx0 = p1.x - dlx0 * w;
            ry0 = p1.y - dly0 * w;
            rx1 = p1.x - dlx1 * w;
            ry1 = p1.y - dly1 * w;
        } else {
            rx0 = rx1 = p1.x - p1.dmx * w;
            ry0 = ry1 = p1.y - p1.dmy * w;
        }
        // Here the outer side is the left one, so the angles are those of the left offsets and the
        // sweep runs upwards from a0.
        const float a0 = std::atan2(dly0, dlx0);
        float a1 = std::atan2(dly1, dlx1);
        if (a1 < a0) {
            a1 += kPi * 2;
        }
        out.put(p1.x + dlx0 * w, p1.y + dly0 * w, u0, 1);
        out.put(rx0, ry0, u1, 1);
        const int n = std::clamp(static_cast<int>(std::ceil((a1 - a0) / kPi * ncap)), 2, ncap);
        for (int i = 0; i < n; ++i) {
            const float u = static_cast<float>(i) / static_cast<float>(n - 1);
            const float a = a0 + u * (a1 - a0);
            out.put(p1.x + std::cos(a) * w, p1.y + std::sin(a) * w, u0, 1);
            out.put(p1.x, p1.y, 0.5f, 1);
        }
        out.put(p1.x + dlx1 * w, p1.y + dly1 * w, u0, 1);
        out.put(rx1, ry1, u1, 1);
    }
}

// Writes a pair with v 0, then a pair with v 1 further in by aa, so the end fades over that
// distance. d says how far beyond p the inner pair lies. With d at -aa / 2 the fade is centred on
// p: for aa 1 and a path running right from x 10, the pairs lie at 9.5 and 10.5.
void butt_cap_start(VertexWriter& out, const PathPoint& p, float dx, float dy, float w, float d, float aa,
                    float u0, float u1) {
    const float px = p.x - dx * d;
    const float py = p.y - dy * d;
    const float dlx = dy;
    const float dly = -dx;
    out.put(px + dlx * w - dx * aa, py + dly * w - dy * aa, u0, 0);
    out.put(px - dlx * w - dx * aa, py - dly * w - dy * aa, u1, 0);
    out.put(px + dlx * w, py + dly * w, u0, 1);
    out.put(px - dlx * w, py - dly * w, u1, 1);
}

// Counterpart of butt_cap_start() in reverse order: the v 1 pair joins on to the strip and the v 0
// pair ends it.
void butt_cap_end(VertexWriter& out, const PathPoint& p, float dx, float dy, float w, float d, float aa,
                  float u0, float u1) {
    const float px = p.x + dx * d;
    const float py = p.y + dy * d;
    const float dlx = dy;
    const float dly = -dx;
    out.put(px + dlx * w, py + dly * w, u0, 1);
    out.put(px - dlx * w, py - dly * w, u1, 1);
    out.put(px + dlx * w + dx * aa, py + dly * w + dy * aa, u0, 0);
    out.put(px - dlx * w + dx * aa, py - dly * w + dy * aa, u1, 0);
}

// Sweeps a half circle from the right edge, round behind the point, to the left edge, with the
// centre after each rim vertex. The last pair spans the full width, ready for the first segment.
// It writes 2 * ncap + 2 vertices, and ncap must be at least 2 because of the division.
void round_cap_start(VertexWriter& out, const PathPoint& p, float dx, float dy, float w, int ncap, float u0,
                     float u1) {
    const float dlx = dy;
    const float dly = -dx;
    for (int i = 0; i < ncap; ++i) {
        const float a = static_cast<float>(i) / static_cast<float>(ncap - 1) * kPi;
        const float ax = std::cos(a) * w;
        const float ay = std::sin(a) * w;
        out.put(p.x - dlx * ax - dx * ay, p.y - dly * ax - dy * ay, u0, 1);
        out.put(p.x, p.y, 0.5f, 1);
    }
    out.put(p.x + dlx * w, p.y + dly * w, u0, 1);
    out.put(p.x - dlx * w, p.y - dly * w, u1, 1);
}

// Starts with the full-width pair that ends the last segment, then sweeps from the right edge
// round the front to the left. The vertex count is the same as for the start cap.
void round_cap_end(VertexWriter& out, const PathPoint& p, float dx, float dy, float w, int ncap, float u0,
                   float u1) {
    const float dlx = dy;
    const float dly = -dx;
    out.put(p.x + dlx * w, p.y + dly * w, u0, 1);
    out.put(p.x - dlx * w, p.y - dly * w, u1, 1);
    for (int i = 0; i < ncap; ++i) {
        const float a = static_cast<float>(i) / static_cast<float>(ncap - 1) * kPi;
        const float ax = std::cos(a) * w;
        const float ay = std::sin(a) * w;
        out.put(p.x, p.y, 0.5f, 1);
        out.put(p.x - dlx * ax + dx * ay, p.y - dly * ax + dy * ay, u0, 1);
    }
}

// A vector of nearly no length is left as it is, which avoids dividing by zero.
void normalize(float& x, float& y) {
    const float d = std::sqrt(x * x + y * y);
    if (d > 1e-6f) {
        x /= d;
        y /= d;
    }
}

}  // namespace

void PathCache::clear_paths() {
    if (holds_one_flattening_) {
        // Kept for a flattening of the same commands that may come next (a fill and then a stroke of
        // one outline).
        points_.swap(kept_points_);
        // Swapping moves the lists without copying points, and each side goes on with the other's
        // storage.
        paths_.swap(kept_paths_);
        kept_bounds_ = bounds_;
        kept_valid_ = true;
    } else {
        // Points gathered by several flattenings are not kept, and a second clear with nothing
        // flattened in between drops the earlier kept one.
        kept_valid_ = false;
    }
    holds_one_flattening_ = false;
    points_.clear();
    paths_.clear();
}

// Takes back the flattening set aside by clear_paths() if commands and tolerances match bit for
// bit. The cache must be empty, because the swap would otherwise put current points where the kept
// ones were.
bool PathCache::restore_kept(std::span<const PathCommand> commands, float distance_tolerance,
                             float tessellation_tolerance) {
    if (!kept_valid_ || !points_.empty() || !paths_.empty() ||
        !same_bits(distance_tolerance, kept_distance_tolerance_) ||
        !same_bits(tessellation_tolerance, kept_tessellation_tolerance_) ||
        !std::equal(commands.begin(), commands.end(), kept_commands_.begin(), kept_commands_.end(),
                    same_command)) {
        return false;
    }
    points_.swap(kept_points_);
    paths_.swap(kept_paths_);
    // The kept lists now hold the empty ones from the swap, so nothing may be restored until the
    // next clear_paths() sets something aside.
    kept_valid_ = false;
    bounds_ = kept_bounds_;
    // Back to what flattening leaves: joints and vertex ranges come from the next expansion.
    for (PathPoint& p : points_) {
        p.dmx = 0.0f;
        p.dmy = 0.0f;
        // Left, Bevel and InnerBevel depend on the width and join of an expansion; Corner comes
        // from the commands and stays.
        p.flags &= point_flags::Corner;
    }
    for (NimbraPath& path : paths_) {
        path.bevel_count = 0;
        path.fill = {};
        path.stroke = {};
    }
    // kept_commands_ still describes these points, so the next clear can set them aside once more.
    holds_one_flattening_ = true;
    return true;
}

// The pointer leads into points_ and is good only until another point is added. A path without
// points may start at the end of the list, so the check leaves it out.
PathPoint* PathCache::path_points(const NimbraPath& path) {
    if (path.count > 0 && path.first >= points_.size()) {
        support::stop("path cache: path starts outside the point list");
    }
    return points_.data() + path.first;
}

// Inlined into the subdivision loop, its main caller.
[[gnu::always_inline]] inline void PathCache::add_point(float x, float y, std::uint8_t flags,
                                                        float tolerance) {
    // Points that come before any MoveTo belong to no path and are dropped.
    if (paths_.empty()) {
        return;
    }
    NimbraPath& path = paths_.back();
    // The count check keeps a new path's first point from merging into the last point of the path
    // before.
    if (path.count > 0 && !points_.empty()) {
        PathPoint& last = points_.back();
        const float dx = x - last.x;
        const float dy = y - last.y;
        if (dx * dx + dy * dy < tolerance * tolerance) {
            // A point this close to the previous one would make a segment with no usable
            // direction. Its flags move to the kept point, so a corner isn't lost.
            last.flags |= flags;
            return;
        }
    }
    PathPoint point;
    point.x = x;
    point.y = y;
    point.flags = flags;
    points_.push_back(point);
    ++path.count;
}

void PathCache::tesselate_bezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                                 float y4, int level, std::uint8_t flags, float tolerance) {
    // The halves are visited first half first, as a recursion would: the current piece goes on
    // into its first half and its second half waits on a stack, one per level at most (the levels
    // end at 11).
    struct Piece {
        float x1, y1, x2, y2, x3, y3, x4, y4;
        int level;
        std::uint8_t flags;
    };
    constexpr int kDepth = 16;
    // From level 0 a piece can split at levels 0 to 10, so at most 11 pieces wait; the bound of 12
    // - level leaves a slot spare.
    if (12 - level > kDepth) {
        support::stop("path cache: curve subdivision starts too deep");
    }
    std::array<Piece, kDepth> pending;
    int top = 0;
    for (;;) {
        // The level limit bounds the work for curves that never pass the flatness test, such as
        // ones with NaN coordinates.
        bool done = level > 10;
        if (!done) {
            const float dx = x4 - x1;
            const float dy = y4 - y1;
            // d2 and d3 are the control points' distances from the chord, times the chord's
            // length. That length cancels out in the comparison, which needs neither root nor
            // division. With tolerance 0.25, a piece counts as flat once the two distances add up
            // to less than 0.5.
            const float d2 = std::abs((x2 - x4) * dy - (y2 - y4) * dx);
            const float d3 = std::abs((x3 - x4) * dy - (y3 - y4) * dx);
            if (tolerance * (dx * dx + dy * dy) > (d2 + d3) * (d2 + d3)) {
                add_point(x4, y4, flags, tolerance);
                done = true;
            }
        }
        if (done) {
            if (top == 0) {
                return;
            }
            const Piece& next = pending[--top];
            x1 = next.x1, y1 = next.y1, x2 = next.x2, y2 = next.y2;
            x3 = next.x3, y3 = next.y3, x4 = next.x4, y4 = next.y4;
            level = next.level;
            flags = next.flags;
            continue;
        }
        // De Casteljau's split at the middle: averaging neighbours three times gives the control
        // points of both halves, which meet in x1234, y1234 on the curve.
        const float x12 = (x1 + x2) * 0.5f, y12 = (y1 + y2) * 0.5f;
        const float x23 = (x2 + x3) * 0.5f, y23 = (y2 + y3) * 0.5f;
        const float x34 = (x3 + x4) * 0.5f, y34 = (y3 + y4) * 0.5f;
        const float x123 = (x12 + x23) * 0.5f, y123 = (y12 + y23) * 0.5f;
        const float x234 = (x23 + x34) * 0.5f, y234 = (y23 + y34) * 0.5f;
        const float x1234 = (x123 + x234) * 0.5f, y1234 = (y123 + y234) * 0.5f;
        // The second half keeps the flags because it holds the command's end point. The first half
        // ends inside the curve, which is no corner, so its flags become 0.
        pending[top++] = {x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1, flags};
        x2 = x12, y2 = y12, x3 = x123, y3 = y123, x4 = x1234, y4 = y1234;
        ++level;
        flags = 0;
    }
}

void PathCache::flatten_paths(std::span<const PathCommand> commands, float distance_tolerance,
                              float tessellation_tolerance) {
    if (restore_kept(commands, distance_tolerance, tessellation_tolerance)) {
        return;
    }
    // What was kept is of other commands; only this flattening can be kept from now on.
    kept_valid_ = false;
    // A flattening added to earlier points can't be told apart from them later, so only one that
    // starts from empty lists may be kept.
    const bool fresh = points_.empty() && paths_.empty();
    for (const PathCommand& command : commands) {
        switch (command.kind) {
            case PathCommand::Kind::MoveTo: {
                NimbraPath path;
                path.first = points_.size();
                paths_.push_back(path);
                add_point(command.points[0].x, command.points[0].y, point_flags::Corner, distance_tolerance);
                break;
            }
            case PathCommand::Kind::LineTo:
                add_point(command.points[0].x, command.points[0].y, point_flags::Corner, distance_tolerance);
                break;
            case PathCommand::Kind::BezierTo:
                if (!points_.empty()) {
                    // The curve starts at the last stored point, which can lie slightly off the
                    // previous command's end if that end was merged.
                    const PathPoint last = points_.back();
                    const auto& p = command.points;
                    tesselate_bezier(last.x, last.y, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, 0,
                                     point_flags::Corner, tessellation_tolerance);
                }
                break;
            case PathCommand::Kind::Close:
                if (!paths_.empty()) {
                    paths_.back().closed = true;
                }
                break;
            case PathCommand::Kind::Winding:
                if (!paths_.empty()) {
                    paths_.back().winding = command.winding;
                }
                break;
        }
    }
    finish_paths(distance_tolerance);
    holds_one_flattening_ = fresh;
    // Only the input is recorded here; the points follow when clear_paths() swaps them out.
    if (fresh) {
        kept_commands_.assign(commands.begin(), commands.end());
        kept_distance_tolerance_ = distance_tolerance;
        kept_tessellation_tolerance_ = tessellation_tolerance;
    }
}

// Runs over all paths in the cache, including those of earlier calls. Closing, areas, reversal and
// directions follow in this order because each relies on the ones before.
void PathCache::finish_paths(float distance_tolerance) {
    const float m = std::numeric_limits<float>::max();
    // Starts inside out so that the first point sets all four sides; without points the bounds
    // stay that way.
    bounds_ = {m, m, -m, -m};

    std::vector<float>& areas = areas_;
    areas.assign(paths_.size(), 0.0f);
    float reference_area = 0.0f;
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        NimbraPath& path = paths_[i];
        PathPoint* pts = path_points(path);
        if (path.count > 0) {
            const PathPoint& first = pts[0];
            const PathPoint& last = pts[path.count - 1];
            const float dx = last.x - first.x;
            const float dy = last.y - first.y;
            // An end point that lands on the start is left out, since the wrap to the first point
            // already joins them, and the path counts as closed even without a Close. With a
            // positive tolerance a lone point matches itself, so its path ends up with a count of
            // 0.
            if (dx * dx + dy * dy < distance_tolerance * distance_tolerance) {
                --path.count;
                path.closed = true;
            }
        }
        if (path.count > 2) {
            areas[i] = signed_area(pts, path.count);
            if (path.winding == PathWinding::Solid && std::abs(areas[i]) > std::abs(reference_area)) {
                reference_area = areas[i];
            }
        }
    }
    // Turning every Solid contour by the largest one's direction keeps holes (drawn the other way
    // round) as holes, and still gives a lone contour the anticlockwise direction the fringe expects.
    const bool turn_solid = reference_area < 0.0f;
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        NimbraPath& path = paths_[i];
        PathPoint* pts = path_points(path);
        if (path.count > 2) {
            // If the largest Solid contour has area -100 and another has 20, both are reversed and
            // become 100 and -20. A contour that isn't Solid is always brought to a negative area.
            const bool reverse = path.winding == PathWinding::Solid ? turn_solid : areas[i] > 0.0f;
            if (reverse) {
                std::reverse(pts, pts + path.count);
            }
        }
        for (std::size_t k = 0; k < path.count; ++k) {
            PathPoint& p0 = pts[k];
            const PathPoint& p1 = pts[k + 1 < path.count ? k + 1 : 0];
            // Each point holds the unit direction and length of the segment to the next point, and
            // the last one wraps to the first even on open paths. Reversing afterwards would leave
            // these pointing the wrong way.
            p0.dx = p1.x - p0.x;
            p0.dy = p1.y - p0.y;
            p0.len = std::sqrt(p0.dx * p0.dx + p0.dy * p0.dy);
            if (p0.len > 1e-6f) {
                p0.dx /= p0.len;
                p0.dy /= p0.len;
            }
            bounds_.min_x = std::min(bounds_.min_x, p0.x);
            bounds_.min_y = std::min(bounds_.min_y, p0.y);
            bounds_.max_x = std::max(bounds_.max_x, p0.x);
            bounds_.max_y = std::max(bounds_.max_y, p0.y);
        }
        path.convex = turning::turns_left_once(pts, path.count);
    }
}

// Gives each point a miter vector, so that the point plus or minus that vector times the half
// width lies on the two edges, and sets the flags that choose a joint's shape. It has to run
// before a budget is computed, since it fills in bevel_count.
void PathCache::calculate_joins(float w, NimbraLineJoin join, float miter_limit) {
    const float iw = w > 0.0f ? 1.0f / w : 0.0f;
    for (NimbraPath& path : paths_) {
        PathPoint* pts = path_points(path);
        path.bevel_count = 0;
        if (path.count == 0) {
            continue;
        }
        PathPoint* p0 = &pts[path.count - 1];
        for (std::size_t k = 0; k < path.count; ++k) {
            PathPoint* p1 = &pts[k];
            const float dlx0 = p0->dy;
            const float dly0 = -p0->dx;
            const float dlx1 = p1->dy;
            const float dly1 = -p1->dx;
            p1->dmx = (dlx0 + dlx1) * 0.5f;
            p1->dmy = (dly0 + dly1) * 0.5f;
            // The mean of two unit normals has the squared length dmr2, and dividing by that
            // stretches it to the miter point. For a right-angle turn with normals (0,-1) and
            // (1,0) the mean is (0.5,-0.5), dmr2 is 0.5 and the result is (1,-1).
            const float dmr2 = p1->dmx * p1->dmx + p1->dmy * p1->dmy;
            if (dmr2 > 0.000001f) {
                // The cap limits the spike near a full reversal, where dmr2 approaches zero.
                const float scale = std::min(600.0f, 1.0f / dmr2);
                p1->dmx *= scale;
                p1->dmy *= scale;
            }
            // Clears what an earlier expansion set for another width or join.
            p1->flags = (p1->flags & point_flags::Corner) ? point_flags::Corner : 0;
            if (turning::turn_of(*p0, *p1) > 0.0f) {
                p1->flags |= point_flags::Left;
            }
            // The shorter neighbouring segment measured in half widths. A miter longer than that
            // would overshoot on the inner side. With half width 4 and a segment of 2 the limit is
            // 1.01, so a right angle gives 0.5 * 1.0201, below 1, and sets InnerBevel.
            const float limit = std::max(1.01f, std::min(p0->len, p1->len) * iw);
            if (dmr2 * limit * limit < 1.0f) {
                p1->flags |= point_flags::InnerBevel;
            }
            if (p1->flags & point_flags::Corner) {
                // A miter reaches 1 / sqrt(dmr2) half widths, so a limit of 10 bevels corners
                // whose dmr2 is below 0.01. Points inside a flattened curve lack Corner and never
                // get Bevel, whatever the join.
                if (dmr2 * miter_limit * miter_limit < 1.0f || join == NimbraLineJoin::Bevel ||
                    join == NimbraLineJoin::Round) {
                    p1->flags |= point_flags::Bevel;
                }
            }
            if (p1->flags & (point_flags::Bevel | point_flags::InnerBevel)) {
                // The ends of an open path are counted as well, although they get caps, which only
                // makes the budget larger.
                ++path.bevel_count;
            }
            p0 = p1;
        }
    }
}

void PathCache::expand_fill(float w, NimbraLineJoin join, float miter_limit, float aa) {
    calculate_joins(w, join, miter_limit);
    const bool fringe = w > 0.0f;

    std::size_t budget = 0;
    for (const NimbraPath& path : paths_) {
        // The fill needs a vertex per point and a second one for some bevels; the fringe needs a
        // pair per point, up to five more pairs per bevel and a closing pair. A square without
        // bevels reserves 5 + 10 = 15 and writes 14.
        budget += path.count + path.bevel_count + 1;
        if (fringe) {
            budget += (path.count + path.bevel_count * 5 + 1) * 2;
        }
    }
    const bool convex = paths_.size() == 1 && paths_[0].convex;
    const float woff = 0.5f * aa;
    VertexWriter out(vertices_, budget);
    for (NimbraPath& path : paths_) {
        path.fill = {};
        path.stroke = {};
        if (path.count == 0) {
            continue;
        }
        PathPoint* pts = path_points(path);

        const std::size_t fill_start = out.position();
        // On an anticlockwise contour the left offsets point inwards, so the fill shrinks by half
        // of aa and the strip written later covers the edge.
        if (fringe) {
            const PathPoint* p0 = &pts[path.count - 1];
            for (std::size_t k = 0; k < path.count; ++k) {
                const PathPoint* p1 = &pts[k];
                // Here the bevel is on the left, the side the fill's edge follows, so both segment
                // offsets are needed to match the strip.
                if ((p1->flags & point_flags::Bevel) && !(p1->flags & point_flags::Left)) {
                    out.put(p1->x + p0->dy * woff, p1->y - p0->dx * woff, 0.5f, 1);
                    out.put(p1->x + p1->dy * woff, p1->y - p1->dx * woff, 0.5f, 1);
                } else {
                    out.put(p1->x + p1->dmx * woff, p1->y + p1->dmy * woff, 0.5f, 1);
                }
                p0 = p1;
            }
        } else {
            for (std::size_t k = 0; k < path.count; ++k) {
                out.put(pts[k].x, pts[k].y, 0.5f, 1);
            }
        }
        path.fill = out.since(fill_start);

        if (fringe) {
            float lw = w + woff;
            const float rw = w - woff;
            float lu = 0.0f;
            const float ru = 1.0f;
            // With w and aa both 1, the strip runs from 1.5 inside the edge at u 0 to 0.5 outside
            // at u 1. For a single convex path it starts at the fill's own edge, 0.5 inside, where
            // the same ramp has reached u 0.5.
            if (convex) {
                lw = woff;
                lu = 0.5f;
            }
            const std::size_t stroke_start = out.position();
            const PathPoint* p0 = &pts[path.count - 1];
            for (std::size_t k = 0; k < path.count; ++k) {
                const PathPoint* p1 = &pts[k];
                if (p1->flags & (point_flags::Bevel | point_flags::InnerBevel)) {
                    bevel_join(out, *p0, *p1, lw, rw, lu, ru);
                } else {
                    out.put(p1->x + p1->dmx * lw, p1->y + p1->dmy * lw, lu, 1);
                    out.put(p1->x - p1->dmx * rw, p1->y - p1->dmy * rw, ru, 1);
                }
                p0 = p1;
            }
            // Repeating the first pair closes the ring. The two are copied first because put()
            // appends to the same vector.
            const NimbraVertex first = vertices_[stroke_start];
            const NimbraVertex second = vertices_[stroke_start + 1];
            out.put(first.x, first.y, lu, 1);
            out.put(second.x, second.y, ru, 1);
            path.stroke = out.since(stroke_start);
        }
    }
    out.finish();
}

void PathCache::expand_stroke(float w, float aa, NimbraLineCap cap, NimbraLineJoin join, float miter_limit,
                              float tessellation_tolerance) {
    // The segment count is based on the plain half width. w then grows by half of aa so that the
    // fade straddles the true edge: half width 2 with aa 1 becomes 2.5.
    const int ncap = curve_divisions(w, kPi, tessellation_tolerance);
    w += aa * 0.5f;
    float u0 = 0.0f;
    float u1 = 1.0f;
    // Without anti-aliasing both edges get the u of the centre line, so nothing varies across the
    // stroke.
    if (aa == 0.0f) {
        u0 = 0.5f;
        u1 = 0.5f;
    }
    calculate_joins(w, join, miter_limit);

    const auto ucap = static_cast<std::size_t>(ncap);
    std::size_t budget = 0;
    for (const NimbraPath& path : paths_) {
        if (join == NimbraLineJoin::Round) {
            budget += (path.count + path.bevel_count * (ucap + 2) + 1) * 2;
        } else {
            budget += (path.count + path.bevel_count * 5 + 1) * 2;
        }
        if (!path.closed) {
            // Covers both caps: two round ones write exactly this many vertices, while butt and
            // square ones write 8 of the 12.
            budget += cap == NimbraLineCap::Round ? (ucap * 2 + 2) * 2 : 12;
        }
    }
    VertexWriter out(vertices_, budget);
    for (NimbraPath& path : paths_) {
        path.fill = {};
        path.stroke = {};
        // A lone point has no direction to draw along.
        if (path.count < 2) {
            continue;
        }
        PathPoint* pts = path_points(path);
        const std::size_t start = out.position();
        const bool loop = path.closed;
        const PathPoint* p0;
        std::size_t s, e;
        if (loop) {
            p0 = &pts[path.count - 1];
            s = 0;
            e = path.count;
        } else {
            // On an open path the caps handle the first and last point, so only the points between
            // them get joints.
            p0 = &pts[0];
            s = 1;
            e = path.count - 1;
            float dx = pts[1].x - pts[0].x;
            float dy = pts[1].y - pts[0].y;
            normalize(dx, dy);
            if (cap == NimbraLineCap::Butt) {
                butt_cap_start(out, *p0, dx, dy, w, -aa * 0.5f, aa, u0, u1);
            } else if (cap == NimbraLineCap::Square) {
                // w already includes half of aa, so with w 2.5 and aa 1 the solid part reaches 1.5
                // beyond the point and the fade ends at 2.5, centred on the plain half width of 2.
                butt_cap_start(out, *p0, dx, dy, w, w - aa, aa, u0, u1);
            } else {
                round_cap_start(out, *p0, dx, dy, w, ncap, u0, u1);
            }
        }
        for (std::size_t k = s; k < e; ++k) {
            const PathPoint* p1 = &pts[k];
            // Counted points are those with either flag, so these branches must test the same pair
            // that calculate_joins() counted for the budget.
            if (p1->flags & (point_flags::Bevel | point_flags::InnerBevel)) {
                if (join == NimbraLineJoin::Round) {
                    round_join(out, *p0, *p1, w, u0, u1, ncap);
                } else {
                    bevel_join(out, *p0, *p1, w, w, u0, u1);
                }
            } else {
                out.put(p1->x + p1->dmx * w, p1->y + p1->dmy * w, u0, 1);
                out.put(p1->x - p1->dmx * w, p1->y - p1->dmy * w, u1, 1);
            }
            p0 = p1;
        }
        if (loop) {
            const NimbraVertex first = vertices_[start];
            const NimbraVertex second = vertices_[start + 1];
            out.put(first.x, first.y, u0, 1);
            out.put(second.x, second.y, u1, 1);
        } else {
            // The check for at least two points above makes this look back valid.
            const PathPoint& last = pts[path.count - 1];
            const PathPoint& before = pts[path.count - 2];
            float dx = last.x - before.x;
            float dy = last.y - before.y;
            normalize(dx, dy);
            if (cap == NimbraLineCap::Butt) {
                butt_cap_end(out, last, dx, dy, w, -aa * 0.5f, aa, u0, u1);
            } else if (cap == NimbraLineCap::Square) {
                butt_cap_end(out, last, dx, dy, w, w - aa, aa, u0, u1);
            } else {
                round_cap_end(out, last, dx, dy, w, ncap, u0, u1);
            }
        }
        path.stroke = out.since(start);
    }
    out.finish();
}

// Hands out the emptied vertex list for the caller to fill. The spans are cleared along with it
// because they would point at vertices that are gone; the flattened points stay.
std::vector<NimbraVertex>& PathCache::reset_vertices() {
    vertices_.clear();
    for (NimbraPath& path : paths_) {
        path.fill = {};
        path.stroke = {};
    }
    return vertices_;
}

}  // namespace nimbra
