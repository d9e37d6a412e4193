// Arbitrary paths through flattening, fill and stroke expansion and the coverage rasteriser: no
// crash, no vertex budget overrun (that stops the program), no out-of-bounds access.
#include <cmath>
#include <cstdint>
#include <cstring>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    const auto join = static_cast<nimbra::NimbraLineJoin>(in.byte() % 3);
    const auto cap = static_cast<nimbra::NimbraLineCap>(in.byte() % 3);
    const float width = static_cast<float>(in.byte()) / 2.0f;
    const float aa = (in.byte() & 1) ? 1.0f : 0.0f;
    const float miter = static_cast<float>(in.byte() % 20);

    std::vector<nimbra::PathCommand> commands;
    geometry::BezierPath path;
    while (!in.done() && commands.size() < 400) {
        switch (in.byte() % 5) {
            case 0: {
                const float x = in.coordinate(), y = in.coordinate();
                commands.push_back(nimbra::PathCommand::move_to(x, y));
                path.move_to({x, y});
                break;
            }
            case 1: {
                const float x = in.coordinate(), y = in.coordinate();
                commands.push_back(nimbra::PathCommand::line_to(x, y));
                path.line_to({x, y});
                break;
            }
            case 2: {
                const nimbra::Vec2f c1{in.coordinate(), in.coordinate()}, c2{in.coordinate(), in.coordinate()},
                    p{in.coordinate(), in.coordinate()};
                commands.push_back(nimbra::PathCommand::bezier_to(c1, c2, p));
                path.curve_to({c1.x, c1.y}, {c2.x, c2.y}, {p.x, p.y});
                break;
            }
            case 3:
                commands.push_back(nimbra::PathCommand::close());
                path.close_path();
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
    // Glyph-sized paths only: the rasteriser refuses huge ones by design.
    const nimbra::CoverageMask mask = nimbra::rasterize_coverage(path, 0.25, 0.5);
    if (!mask.coverage.empty() && mask.coverage.size() != static_cast<std::size_t>(mask.width) * mask.height) {
        __builtin_trap();
    }
    return 0;
}
