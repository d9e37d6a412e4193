#include "pixel_compare.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "decoders/image.hpp"
#include "pixel_images.hpp"
#include "support/path_text.hpp"

namespace paint_test {
namespace {

using pixel_test::channel_distance;

void set(Image& image, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
}

// How far `p` lies outside the range of `image`'s colours within a pixel of (x, y), widened on each
// side by `widen` times that range, in the worst channel (0 or less: inside).
int outside_neighbourhood(const Image& image, int x, int y, const std::uint8_t* p, int widen) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
        int low = 255;
        int high = 0;
        for (int ny = std::max(0, y - 1); ny <= std::min(image.height - 1, y + 1); ++ny) {
            for (int nx = std::max(0, x - 1); nx <= std::min(image.width - 1, x + 1); ++nx) {
                low = std::min<int>(low, image.at(nx, ny)[c]);
                high = std::max<int>(high, image.at(nx, ny)[c]);
            }
        }
        const int margin = (high - low) * widen;
        worst = std::max({worst, low - margin - p[c], p[c] - high - margin});
    }
    return worst;
}

struct PixelBox {
    int x0, y0, x1, y1;
};

// The whole pixels a device-pixel rectangle touches, grown by `grow` and kept within the frame.
PixelBox pixels_of(const geometry::Rect& r, int grow, int w, int h) {
    return {std::max(0, static_cast<int>(std::floor(r.x0)) - grow),
            std::max(0, static_cast<int>(std::floor(r.y0)) - grow),
            std::min(w, static_cast<int>(std::ceil(r.x1)) + grow),
            std::min(h, static_cast<int>(std::ceil(r.y1)) + grow)};
}

// How much of `color` over `background` the pixel shows (0 to 1), or nothing when it holds some
// other colour too (a glyph's, say).
std::optional<double> coverage_of(const std::uint8_t* p, const std::array<int, 3>& background,
                                  const std::array<int, 3>& toward) {
    double dot = 0;
    double norm = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        dot += (p[c] - background[c]) * toward[c];
        norm += toward[c] * toward[c];
    }
    const double alpha = std::clamp(dot / norm, 0.0, 1.0);
    for (std::size_t c = 0; c < 3; ++c) {
        if (std::abs(p[c] - background[c] - alpha * toward[c]) > 12) {
            return std::nullopt;
        }
    }
    return alpha;
}

// The share of the band's columns clear of other ink in the reference that show the line in one
// frame only; nothing when no column is clear. Disagreeing columns are marked in `diff`.
std::optional<double> judge_decoration(const Image& drawn, const Image& reference, const Decoration& d,
                                       Image& diff) {
    const PixelBox b = pixels_of(d.band, 0, reference.width, reference.height);
    std::map<std::uint32_t, int> counts;
    for (int y = b.y0; y < b.y1; ++y) {
        for (int x = b.x0; x < b.x1; ++x) {
            const std::uint8_t* p = reference.at(x, y);
            ++counts[(static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) |
                     p[2]];
        }
    }
    if (counts.empty()) {
        return std::nullopt;
    }
    // Text lies on its background: the band's most common colour.
    const std::uint32_t most =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& c) {
            return a.second < c.second;
        })->first;
    const std::array<int, 3> background{static_cast<int>(most >> 16), static_cast<int>((most >> 8) & 255),
                                        static_cast<int>(most & 255)};
    std::array<int, 3> toward{};
    for (std::size_t c = 0; c < 3; ++c) {
        toward[c] = d.color[c] - background[c];
    }
    if (std::max({std::abs(toward[0]), std::abs(toward[1]), std::abs(toward[2])}) < 16) {
        return std::nullopt;  // a line the colour of its background shows nowhere
    }
    int judged = 0;
    int differing = 0;
    for (int x = b.x0; x < b.x1; ++x) {
        double shown_drawn = 0;
        double shown_reference = 0;
        bool clear = true;
        for (int y = b.y0; y < b.y1 && clear; ++y) {
            const std::optional<double> r = coverage_of(reference.at(x, y), background, toward);
            clear = r.has_value();
            shown_reference = std::max(shown_reference, r.value_or(0));
            // Where the drawn frame has other colours, they show nothing of the line.
            shown_drawn = std::max(shown_drawn, coverage_of(drawn.at(x, y), background, toward).value_or(0));
        }
        if (!clear) {
            continue;
        }
        ++judged;
        // A thin line may be drawn faintly, but it must be drawn.
        if ((shown_drawn >= 0.2) != (shown_reference >= 0.2)) {
            ++differing;
            for (int y = b.y0; y < b.y1; ++y) {
                set(diff, x, y, 255, 0, 255);
            }
        }
    }
    if (judged == 0) {
        return std::nullopt;
    }
    return static_cast<double>(differing) / judged;
}

}  // namespace

// Read as the document's own images are, so a reference keeps its exact straight-alpha values.
Image read_png(const std::string& path) {
    std::ifstream in(support::utf8_path(path), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    auto decoded = decoders::decode_image_as(decoders::ImageFormat::Png, bytes);
    Image out;
    if (decoded) {
        out.width = static_cast<int>(decoded->width);
        out.height = static_cast<int>(decoded->height);
        out.rgba = std::move(decoded->pixels);
    }
    return out;
}

void write_png(const std::string& path, const Image& image) {
    pixel_test::write_png(path, image.width, image.height, image.rgba, pixel_test::PngAlpha::Drop);
}

std::string write_frames_beside(const std::string& reference_path, const Image& drawn, const Comparison& c) {
    const std::string base = reference_path.substr(0, reference_path.size() - std::string(".png").size());
    write_png(base + "-ours.png", drawn);
    write_png(base + "-diff.png", c.diff);
    return base + "-ours.png and " + base + "-diff.png beside " + reference_path;
}

Comparison compare_frames(const Image& drawn, const Image& reference,
                          const std::vector<geometry::Rect>& glyph_boxes, const Thresholds& t,
                          const std::vector<Decoration>& decorations) {
    Comparison out;
    const int w = reference.width;
    const int h = reference.height;
    out.diff = Image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    if (drawn.width != w || drawn.height != h) {
        out.interior_mismatches = w * h;
        return out;
    }
    // Glyph and decoration pixels are judged by rules of their own, not pixel by pixel. A line's
    // ink includes its decorations: rasterisers move glyphs up to a pixel apart, so the rows left
    // without the decoration bands hold too little of a small line's glyphs to measure them by.
    enum : char { Plain, Glyph, Decorated };
    std::vector<char> kind(static_cast<std::size_t>(w) * h, Plain);
    for (const Decoration& d : decorations) {
        const PixelBox b = pixels_of(d.band, 0, w, h);
        for (int y = b.y0; y < b.y1; ++y) {
            std::fill(kind.begin() + static_cast<std::ptrdiff_t>(y) * w + b.x0,
                      kind.begin() + static_cast<std::ptrdiff_t>(y) * w + std::max(b.x0, b.x1), Decorated);
        }
    }
    for (const geometry::Rect& r : glyph_boxes) {
        // Rasterisers place glyph edges up to a pixel apart: the boxes grow by one pixel.
        const auto [x0, y0, x1, y1] = pixels_of(r, 1, w, h);
        if (x0 >= x1 || y0 >= y1) {
            continue;
        }
        const std::uint8_t* background = reference.at(x0, y0);
        double ink_drawn = 0;
        double ink_reference = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                char& k = kind[static_cast<std::size_t>(y) * w + x];
                if (k == Plain) {
                    k = Glyph;
                }
                ink_drawn += channel_distance(drawn.at(x, y), background);
                ink_reference += channel_distance(reference.at(x, y), background);
            }
        }
        if (ink_reference > 0 && std::abs(ink_drawn - ink_reference) / ink_reference > out.worst_ink) {
            out.worst_ink = std::abs(ink_drawn - ink_reference) / ink_reference;
            out.worst_ink_box = r;
        }
    }
    const int edge_tolerance = t.edge.value_or(t.interior);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* r = reference.at(x, y);
            const std::uint8_t* d = drawn.at(x, y);
            set(out.diff, x, y, r[0] / 4, r[1] / 4, r[2] / 4);
            if (kind[static_cast<std::size_t>(y) * w + x] != Plain) {
                continue;
            }
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy) {
                for (int dx = -1; dx <= 1 && !edge; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    edge = nx >= 0 && ny >= 0 && nx < w && ny < h &&
                           channel_distance(reference.at(nx, ny), r) > t.edge_contrast;
                }
            }
            const int difference = channel_distance(d, r);
            if (edge) {
                ++out.edge_pixels;
                if (difference > edge_tolerance) {
                    ++out.edge_mismatches;
                    // Each frame's colour must be found within a pixel of it in the other frame,
                    // or be a blend of colours found there, or go past them by no more than they
                    // span: one rasteriser shows a thin line's colour whole where the other spreads
                    // it over two pixels.
                    const int excess = std::max(outside_neighbourhood(drawn, x, y, r, 1),
                                                outside_neighbourhood(reference, x, y, d, 1));
                    out.worst_edge_excess = std::max(out.worst_edge_excess, excess);
                    if (excess > edge_tolerance) {
                        ++out.edges_unexplained;
                        set(out.diff, x, y, 255, 0, 0);
                    } else {
                        set(out.diff, x, y, 255, 220, 0);
                    }
                }
            } else {
                out.worst_interior = std::max(out.worst_interior, difference);
                if (difference > t.interior) {
                    ++out.interior_mismatches;
                    set(out.diff, x, y, 255, 0, 0);
                }
            }
        }
    }
    for (const Decoration& d : decorations) {
        if (const std::optional<double> share = judge_decoration(drawn, reference, d, out.diff)) {
            out.worst_decoration = std::max(out.worst_decoration, *share);
        } else {
            ++out.decorations_unjudged;
        }
    }
    return out;
}

}  // namespace paint_test
