// Arbitrary paths through flattening, fill and stroke expansion and the coverage rasteriser: no
// crash, no vertex budget overrun (that stops the program), no out-of-bounds access.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "coverage_rasterizer.hpp"
#include "geometry/bezier_path.hpp"
#include "nimbra/path_cache.hpp"

namespace {

class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Coordinates mostly in a window-sized range, sometimes extreme.
    float coordinate() {
        const std::uint8_t kind = byte();
        std::int16_t raw = 0;
        raw = static_cast<std::int16_t>(byte() | (byte() << 8));
        if (kind == 255) {
            return static_cast<float>(raw) * 1e6f;
        }
        return static_cast<float>(raw) / 16.0f;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool same_vertices(std::span<const nimbra::NimbraVertex> a, std::span<const nimbra::NimbraVertex> b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

bool same_cache(const nimbra::PathCache& a, const nimbra::PathCache& b) {
    if (a.points().size() != b.points().size() || a.paths().size() != b.paths().size() ||
        !(a.bounds() == b.bounds())) {
        return false;
    }
    for (std::size_t i = 0; i < a.points().size(); ++i) {
        const nimbra::PathPoint& p = a.points()[i];
        const nimbra::PathPoint& q = b.points()[i];
        if (!same_bits(p.x, q.x) || !same_bits(p.y, q.y) || !same_bits(p.dx, q.dx) ||
            !same_bits(p.dy, q.dy) || !same_bits(p.dmx, q.dmx) || !same_bits(p.dmy, q.dmy) ||
            !same_bits(p.len, q.len) || p.flags != q.flags) {
            return false;
        }
    }
    for (std::size_t i = 0; i < a.paths().size(); ++i) {
        const nimbra::NimbraPath& p = a.paths()[i];
        const nimbra::NimbraPath& q = b.paths()[i];
        if (p.first != q.first || p.count != q.count || p.bevel_count != q.bevel_count ||
            p.closed != q.closed || p.winding != q.winding || p.convex != q.convex ||
            !same_vertices(p.fill, q.fill) || !same_vertices(p.stroke, q.stroke)) {
            return false;
        }
    }
    return true;
}

// Every point turns left and the turning angles, summed one by one, stay below 2π + 0.1.
bool plainly_convex(const nimbra::PathPoint* pts, std::size_t count) {
    if (count == 0) {
        return true;
    }
    std::size_t left = 0;
    float turning = 0.0f;
    const nimbra::PathPoint* p0 = &pts[count - 1];
    for (std::size_t k = 0; k < count; ++k) {
        const nimbra::PathPoint* p1 = &pts[k];
        const float cross = p1->dx * p0->dy - p0->dx * p1->dy;
        left += cross > 0.0f ? 1 : 0;
        turning += std::atan2(cross, p0->dx * p1->dx + p0->dy * p1->dy);
        p0 = p1;
    }
    return left == count && std::abs(turning) < 3.1415927f * 2.0f + 0.1f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    const auto join = static_cast<nimbra::NimbraLineJoin>(in.byte() % 3);
    const auto cap = static_cast<nimbra::NimbraLineCap>(in.byte() % 3);
    const float width = static_cast<float>(in.byte()) / 2.0f;
    const float aa = (in.byte() & 1) ? 1.0f : 0.0f;
    const float miter = static_cast<float>(in.byte() % 20);

    std::vector<nimbra::PathCommand> commands;
    // The rasteriser takes glyphs: the same path at a sixteenth of the size, at most 256 pixels a
    // side unless a coordinate is extreme. At full size most paths needed a mask of thousands of
    // pixels a side, whose clearing and summing took most of each run.
    geometry::BezierPath glyph;
    constexpr float kGlyphScale = 1.0f / 16.0f;
    while (!in.done() && commands.size() < 400) {
        switch (in.byte() % 5) {
            case 0: {
                const float x = in.coordinate(), y = in.coordinate();
                commands.push_back(nimbra::PathCommand::move_to(x, y));
                glyph.move_to({x * kGlyphScale, y * kGlyphScale});
                break;
            }
            case 1: {
                const float x = in.coordinate(), y = in.coordinate();
                commands.push_back(nimbra::PathCommand::line_to(x, y));
                glyph.line_to({x * kGlyphScale, y * kGlyphScale});
                break;
            }
            case 2: {
                const nimbra::Vec2f c1{in.coordinate(), in.coordinate()},
                    c2{in.coordinate(), in.coordinate()}, p{in.coordinate(), in.coordinate()};
                commands.push_back(nimbra::PathCommand::bezier_to(c1, c2, p));
                glyph.curve_to({c1.x * kGlyphScale, c1.y * kGlyphScale},
                               {c2.x * kGlyphScale, c2.y * kGlyphScale},
                               {p.x * kGlyphScale, p.y * kGlyphScale});
                break;
            }
            case 3:
                commands.push_back(nimbra::PathCommand::close());
                glyph.close_path();
                break;
            default:
                commands.push_back(nimbra::PathCommand::set_winding(
                    (in.byte() & 1) ? nimbra::PathWinding::Hole : nimbra::PathWinding::Solid));
                break;
        }
    }

    nimbra::PathCache cache;
    cache.flatten_paths(commands, 0.01f, 0.25f);
    cache.expand_fill(aa, nimbra::NimbraLineJoin::Miter, 2.4f, 1.0f);
    cache.expand_stroke(width, aa, cap, join, miter, 0.25f);
    for (const nimbra::NimbraPath& p : cache.paths()) {
        for (const nimbra::NimbraVertex& v : p.stroke) {
            (void)v;
        }
    }
    // Taking a kept flattening back must give exactly what flattening afresh gives, and the quick
    // turning test the same answer as the plain sum.
    cache.clear_paths();
    cache.flatten_paths(commands, 0.01f, 0.25f);
    cache.expand_stroke(width, aa, cap, join, miter, 0.25f);
    nimbra::PathCache fresh;
    fresh.flatten_paths(commands, 0.01f, 0.25f);
    fresh.expand_stroke(width, aa, cap, join, miter, 0.25f);
    if (!same_cache(cache, fresh)) {
        __builtin_trap();
    }
    for (const nimbra::NimbraPath& p : fresh.paths()) {
        if (p.convex != plainly_convex(fresh.points().data() + p.first, p.count)) {
            __builtin_trap();
        }
    }

    // The rasteriser refuses huge paths by design.
    const nimbra::CoverageMask mask = nimbra::rasterize_coverage(glyph, 0.25, 0.5);
    if (!mask.coverage.empty() &&
        mask.coverage.size() != static_cast<std::size_t>(mask.width) * mask.height) {
        __builtin_trap();
    }
    return 0;
}
