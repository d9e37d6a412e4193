// The benchmark's launcher-like frame (1,000 rounded rectangles with borders, a quarter of them with
// gradients, and 2,000 glyphs) and a rendering back end that does nothing, shared by the benchmark and
// by the tool that fingerprints what the back end receives.
#pragma once

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "geometry/affine.hpp"
#include "geometry/rounded_rect.hpp"
#include "null_rendering_backend.hpp"
#include "pictorel/scene_painter.hpp"

namespace launcher_bench {

using geometry::Affine2D;

struct LauncherScene {
    int width;
    int height;
    std::vector<geometry::RoundedRect> boxes;
    pictorel::Gradient gradient{pictorel::LinearGradient{{0, 0}, {0, 1}},
                                {{0, {0.2f, 0.3f, 0.9f, 1}}, {1, {0.1f, 0.1f, 0.3f, 1}}}};
    pictorel::FontData font;
    std::vector<std::vector<pictorel::PositionedGlyph>> runs;

    LauncherScene(int w, int h) : width(w), height(h) {
        const int columns = 40, rows = 25;
        const double cw = static_cast<double>(w) / columns, ch = static_cast<double>(h) / rows;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                boxes.push_back({{c * cw + 1, r * ch + 1, (c + 1) * cw - 1, (r + 1) * ch - 1},
                                 geometry::RoundedRectRadii::uniform(std::min(cw, ch) * 0.25)});
            }
        }
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        font.data = support::SharedBytes(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
        for (int run = 0; run < 40; ++run) {
            std::vector<pictorel::PositionedGlyph> glyphs;
            for (int i = 0; i < 50; ++i) {
                glyphs.push_back({static_cast<float>(4 + (i * 7) % (w - 8)),
                                  static_cast<float>(12 + (run * h / 40) % (h - 4)),
                                  static_cast<std::uint16_t>(36 + (run * 50 + i) % 60)});
            }
            runs.push_back(std::move(glyphs));
        }
    }

    // `clipped`: the frame inside a rounded panel, each box's fill and border inside the box's own
    // outline, so that every fragment is drawn under one or two shaped clips.
    void paint(pictorel::ScenePainter& p, bool clipped = false) const {
        pictorel::StrokeStyle border;
        border.width = 1;
        const geometry::RoundedRect panel{{0, 0, static_cast<double>(width), static_cast<double>(height)},
                                          geometry::RoundedRectRadii::uniform(24)};
        if (clipped) {
            p.push_clip_layer(Affine2D::identity(), panel);
        }
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const auto& box = boxes[i];
            if (clipped) {
                p.push_clip_layer(Affine2D::identity(), box);
            }
            if (i % 4 == 0) {
                const Affine2D place{{1, 0, 0, box.rect.height(), box.rect.x0, box.rect.y0}};
                p.fill(pictorel::FillRule::NonZero, Affine2D::identity(), std::cref(gradient), place, box);
            } else {
                p.fill(pictorel::FillRule::NonZero, Affine2D::identity(),
                       pictorel::RgbaColor{0.1f, 0.12f, 0.2f, 1}, std::nullopt, box);
            }
            p.stroke(border, Affine2D::identity(), pictorel::RgbaColor{0.4f, 0.5f, 0.8f, 1}, std::nullopt,
                     box);
            if (clipped) {
                p.pop_layer();
            }
        }
        for (const auto& run : runs) {
            p.draw_glyphs(font, 12, false, {}, pictorel::GlyphStyle::Fill, pictorel::RgbaColor{1, 1, 1, 1}, 1,
                          Affine2D::identity(), std::nullopt, run);
        }
        if (clipped) {
            p.pop_layer();
        }
    }
};

// A rendering back end that does nothing: what remains is our own work, tessellation and recording.
using NullBackend = zindle_test::NullRenderingBackend;

}  // namespace launcher_bench
