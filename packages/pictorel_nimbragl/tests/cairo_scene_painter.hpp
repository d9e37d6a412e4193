// The scene-painting interface over Cairo: an independent rasteriser that draws the same scenes as the
// vector renderer, as the reference for pixel tests and benchmarks. Not anti-aliased by default, so
// that edges fall on the same pixels as an aliased GL frame except where the two rules of pixel
// centres differ.
#pragma once

#include <cairo-ft.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "pictorel/scene_painter.hpp"
#include "rich_text/text_layout.hpp"

namespace pixel_test {

// Fills, strokes and glyph runs each save the Cairo state, paint and restore, so none leaks
// settings into the next. Only layers stay open between calls: a push leaves a save and a group
// for the matching pop to close. The painter neither references nor destroys the context, so the
// caller must keep it alive.
class CairoScenePainter final : public pictorel::ScenePainter {
  public:
    explicit CairoScenePainter(cairo_t* cr, cairo_antialias_t antialias = CAIRO_ANTIALIAS_NONE)
        : cr_(cr), antialias_(antialias) {
        FT_Init_FreeType(&library_);
    }
    ~CairoScenePainter() override {
        for (auto& [key, face] : faces_) {
            cairo_font_face_destroy(face.cairo);
            FT_Done_Face(face.ft);
        }
        FT_Done_FreeType(library_);
    }

    // Layers clip to the bounds of their clip shape, as the vector renderer does; alpha applies to
    // the group as a whole, which equals per-draw alpha when the layer's draws do not overlap.
    void push_layer(pictorel::BlendMode, float alpha, const geometry::Affine2D& transform,
                    pictorel::ShapeRef clip) override {
        // The clip is set inside the save but outside the group, so it bounds the group and still
        // applies when pop_layer paints it. The alpha waits on the stack until then.
        cairo_save(cr_);
        clip_to_bounds(transform, clip);
        cairo_push_group(cr_);
        alphas_.push_back(alpha);
    }
    void push_clip_layer(const geometry::Affine2D& transform, pictorel::ShapeRef clip) override {
        cairo_save(cr_);
        clip_to_bounds(transform, clip);
        cairo_push_group(cr_);
        // An alpha of 1 lets pop_layer treat both kinds of layer alike. With a clip layer inside a
        // 0.5 layer, the first pop paints with 1 and the second with 0.5.
        alphas_.push_back(1.0f);
    }
    void pop_layer() override {
        // A pop without a push is ignored, because ending a group that was never opened puts the
        // Cairo context into an error state.
        if (alphas_.empty()) {
            return;
        }
        cairo_pop_group_to_source(cr_);
        cairo_paint_with_alpha(cr_, alphas_.back());
        alphas_.pop_back();
        // Pairs with the save in the push, and removes both the layer's clip and the group left as
        // the source.
        cairo_restore(cr_);
    }
    void fill(pictorel::FillRule rule, const geometry::Affine2D& transform, pictorel::BrushRef brush,
              const std::optional<geometry::Affine2D>& brush_transform, pictorel::ShapeRef shape) override {
        cairo_save(cr_);
        // The matrix comes first because Cairo converts path points as they are added, and ties a
        // pattern to the user space in force when it becomes the source.
        set_matrix(transform);
        shape_path(shape);
        set_source(brush, brush_transform);
        cairo_set_antialias(cr_, antialias_);
        cairo_set_fill_rule(
            cr_, rule == pictorel::FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr_);
        cairo_restore(cr_);
    }
    void stroke(const pictorel::StrokeStyle& style, const geometry::Affine2D& transform,
                pictorel::BrushRef brush, const std::optional<geometry::Affine2D>& brush_transform,
                pictorel::ShapeRef shape) override {
        cairo_save(cr_);
        set_matrix(transform);
        shape_path(shape);
        set_source(brush, brush_transform);
        cairo_set_antialias(cr_, antialias_);
        cairo_set_line_width(cr_, style.width);
        cairo_set_miter_limit(cr_, style.miter_limit);
        cairo_set_line_join(cr_, style.join == pictorel::Join::Round   ? CAIRO_LINE_JOIN_ROUND
                                 : style.join == pictorel::Join::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                       : CAIRO_LINE_JOIN_MITER);
        // Cairo has one cap setting for both ends of a line, so the start cap decides both.
        cairo_set_line_cap(cr_, style.start_cap == pictorel::Cap::Round    ? CAIRO_LINE_CAP_ROUND
                                : style.start_cap == pictorel::Cap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                           : CAIRO_LINE_CAP_BUTT);
        // The path is already stored in device coordinates and the source is already fixed, so
        // this reset changes only the pen. Under a scale of 2, a line of width 3 follows a shape
        // twice as large but stays 3 pixels wide.
        cairo_identity_matrix(cr_);  // the width is in device pixels after the transform's scale
        cairo_stroke(cr_);
        cairo_restore(cr_);
    }
    void draw_glyphs(const pictorel::FontData& font, float font_size, bool, std::span<const float>,
                     pictorel::GlyphStyle, pictorel::BrushRef brush, float,
                     const geometry::Affine2D& transform, const std::optional<geometry::Affine2D>&,
                     pictorel::GlyphsRef glyphs) override {
        // A font that FreeType cannot open draws nothing. The return comes before cairo_save, so
        // there is no state to undo.
        cairo_font_face_t* face = face_for(font);
        if (!face) {
            return;
        }
        cairo_save(cr_);
        set_matrix(transform);
        cairo_set_font_face(cr_, face);
        cairo_set_font_size(cr_, font_size);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        // Glyphs are gray antialiased whatever antialias_ says, so text has soft edges even where
        // fills and strokes are aliased.
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_set_font_options(cr_, options);
        cairo_font_options_destroy(options);
        set_source(brush, std::nullopt);
        // Glyphs come from a run, which may be null, and from a list. Both go into one array, the
        // run first, and are shown in a single call.
        std::vector<cairo_glyph_t> run;
        if (glyphs.run() != nullptr) {
            for (const auto& g : glyphs.run()->glyphs) {
                run.push_back({g.id, g.x, g.y});
            }
        }
        for (const auto& g : glyphs.list()) {
            run.push_back({g.id, g.x, g.y});
        }
        cairo_show_glyphs(cr_, run.data(), static_cast<int>(run.size()));
        cairo_restore(cr_);
    }
    void draw_box_shadow(const geometry::Affine2D&, const geometry::Rect&, pictorel::RgbaColor, double,
                         double) override {}

  private:
    struct Face {
        FT_Face ft = nullptr;
        cairo_font_face_t* cairo = nullptr;
    };

    // Loads a face on first use and then finds it again by its data id. A failed load returns null
    // and is not stored, so it is tried again at the next call. The painter owns the returned
    // face, and callers must not destroy it.
    cairo_font_face_t* face_for(const pictorel::FontData& font) {
        auto found = faces_.find(font.data.id());
        if (found != faces_.end()) {
            return found->second.cairo;
        }
        Face face;
        if (FT_New_Memory_Face(library_, font.data.data(), static_cast<FT_Long>(font.data.size()),
                               static_cast<FT_Long>(font.index), &face.ft) != 0) {
            return nullptr;
        }
        face.cairo = cairo_ft_font_face_create_for_ft_face(face.ft, FT_LOAD_NO_HINTING);
        faces_[font.data.id()] = face;
        fonts_.push_back(font.data);  // keeps the bytes alive for FreeType
        return face.cairo;
    }

    // Multiplies onto the current matrix instead of replacing it, so a transform already on the
    // context still applies. With coefficients 2, 0, 0, 2, 10, 0 the point (1, 1) maps to (12, 2).
    void set_matrix(const geometry::Affine2D& t) {
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.c[0], t.c[1], t.c[2], t.c[3], t.c[4], t.c[5]);
        cairo_transform(cr_, &m);
    }

    // The box has already been through the transform, so it is used without set_matrix. A circle
    // of radius 5 at (10, 10) under the identity clips to 5..15 on both axes. cairo_clip
    // intersects with the clip in force, so a nested layer can only narrow it. The rectangle joins
    // the current path, which must therefore be empty here.
    void clip_to_bounds(const geometry::Affine2D& transform, pictorel::ShapeRef clip) {
        const geometry::Rect box =
            clip.visit([](const auto& s) { return s.bounding_box(); }).transformed_bounds(transform);
        cairo_rectangle(cr_, box.x0, box.y0, box.width(), box.height());
        cairo_clip(cr_);
    }

    void path(const geometry::BezierPath& p) {
        for (const auto& e : p.elements()) {
            switch (e.kind) {
                case geometry::PathElement::Kind::MoveTo:
                    cairo_move_to(cr_, e.points[0].x, e.points[0].y);
                    break;
                case geometry::PathElement::Kind::LineTo:
                    cairo_line_to(cr_, e.points[0].x, e.points[0].y);
                    break;
                case geometry::PathElement::Kind::QuadTo: {
                    double x, y;
                    // Cairo has no quadratic segment, so the curve becomes an equal cubic whose
                    // control points lie two thirds of the way from each end to the quadratic's
                    // one. From (0, 0) with control (3, 6) and end (6, 0) they are (2, 4) and (4,
                    // 4). The element does not hold its start, so that is read back from Cairo.
                    cairo_get_current_point(cr_, &x, &y);
                    const auto& c = e.points[0];
                    const auto& q = e.points[1];
                    cairo_curve_to(cr_, x + (c.x - x) * 2 / 3, y + (c.y - y) * 2 / 3,
                                   q.x + (c.x - q.x) * 2 / 3, q.y + (c.y - q.y) * 2 / 3, q.x, q.y);
                    break;
                }
                case geometry::PathElement::Kind::CurveTo:
                    cairo_curve_to(cr_, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y,
                                   e.points[2].x, e.points[2].y);
                    break;
                case geometry::PathElement::Kind::ClosePath:
                    cairo_close_path(cr_);
                    break;
            }
        }
    }

    void shape_path(pictorel::ShapeRef shape) {
        // cairo_save does not cover the path, so without this a leftover path would be drawn
        // together with the new shape.
        cairo_new_path(cr_);
        shape.visit([&](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, geometry::Rect>) {
                cairo_rectangle(cr_, s.x0, s.y0, s.width(), s.height());
            } else if constexpr (std::is_same_v<T, geometry::Line>) {
                cairo_move_to(cr_, s.p0.x, s.p0.y);
                cairo_line_to(cr_, s.p1.x, s.p1.y);
            } else if constexpr (std::is_same_v<T, geometry::Circle>) {
                cairo_new_sub_path(cr_);
                cairo_arc(cr_, s.center.x, s.center.y, s.radius, 0, 2 * M_PI);
                cairo_close_path(cr_);
            } else if constexpr (std::is_same_v<T, geometry::BezierPath>) {
                path(s);
            } else {
                // Any other shape type only has to offer to_path, whose result is replayed element
                // by element.
                path(s.to_path(0.05));
            }
        });
    }

    // A plain colour returns early, so brush_transform matters only for gradients and images.
    // Kinds with no pattern here get a transparent source, which keeps an older source from being
    // used by mistake.
    void set_source(pictorel::BrushRef brush, const std::optional<geometry::Affine2D>& brush_transform) {
        if (const auto* color = std::get_if<pictorel::RgbaColor>(&brush)) {
            cairo_set_source_rgba(cr_, color->r, color->g, color->b, color->a);
            return;
        }
        cairo_pattern_t* pattern = nullptr;
        if (const auto* g = std::get_if<std::reference_wrapper<const pictorel::Gradient>>(&brush)) {
            const pictorel::Gradient& gradient = g->get();
            if (const auto* linear = std::get_if<pictorel::LinearGradient>(&gradient.kind)) {
                pattern = cairo_pattern_create_linear(linear->start.x, linear->start.y, linear->end.x,
                                                      linear->end.y);
            } else if (const auto* radial = std::get_if<pictorel::RadialGradient>(&gradient.kind)) {
                pattern = cairo_pattern_create_radial(radial->start_center.x, radial->start_center.y,
                                                      radial->start_radius, radial->end_center.x,
                                                      radial->end_center.y, radial->end_radius);
            } else {
                cairo_set_source_rgba(cr_, 0, 0, 0, 0);
                return;
            }
            for (const auto& stop : gradient.stops) {
                cairo_pattern_add_color_stop_rgba(pattern, stop.offset, stop.color.r, stop.color.g,
                                                  stop.color.b, stop.color.a);
            }
            cairo_pattern_set_extend(pattern, gradient.extend == pictorel::Extend::Repeat
                                                  ? CAIRO_EXTEND_REPEAT
                                                  : CAIRO_EXTEND_PAD);
        } else if (const auto* i = std::get_if<std::reference_wrapper<const pictorel::ImagePaint>>(&brush)) {
            const pictorel::ImagePaint& image = i->get();
            cairo_surface_t* surface = cairo_image_surface_create(
                CAIRO_FORMAT_ARGB32, static_cast<int>(image.width), static_cast<int>(image.height));
            unsigned char* data = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            const auto bytes = image.data.bytes();
            for (std::uint32_t y = 0; y < image.height; ++y) {
                for (std::uint32_t x = 0; x < image.width; ++x) {
                    const auto* p = &bytes[(y * image.width + x) * 4];
                    const unsigned a = p[3];
                    // The input is read as red, green, blue, alpha bytes with straight alpha,
                    // while ARGB32 holds premultiplied colour in one native 32-bit word with alpha
                    // on top. Adding 127 rounds the division: 200 at alpha 128 gives (25600 + 127)
                    // / 255 = 100. The stride counts bytes and may exceed width * 4, so it is
                    // added before the cast.
                    auto* out = reinterpret_cast<std::uint32_t*>(data + y * stride) + x;
                    *out = (a << 24) | ((p[0] * a + 127) / 255 << 16) | ((p[1] * a + 127) / 255 << 8) |
                           ((p[2] * a + 127) / 255);
                }
            }
            // The pixels were written directly, so Cairo must be told before it reads the surface.
            cairo_surface_mark_dirty(surface);
            pattern = cairo_pattern_create_for_surface(surface);
            // The pattern holds its own reference, so the surface lives on until the pattern is
            // gone.
            cairo_surface_destroy(surface);
            // Cairo repeats both axes or neither; the scenes ask for both or neither.
            cairo_pattern_set_extend(
                pattern, image.x_extend == pictorel::Extend::Repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(pattern, image.quality == pictorel::ImageQuality::Nearest
                                                  ? CAIRO_FILTER_NEAREST
                                                  : CAIRO_FILTER_BILINEAR);
        } else {
            cairo_set_source_rgba(cr_, 0, 0, 0, 0);
            return;
        }
        if (brush_transform) {
            cairo_matrix_t m;
            const auto& t = brush_transform->c;
            cairo_matrix_init(&m, t[0], t[1], t[2], t[3], t[4], t[5]);
            // A Cairo pattern matrix maps user space to pattern space, the reverse of a brush
            // transform. For a brush scaled by 2, x = 10 in the shape must read x = 5 in the
            // pattern.
            cairo_matrix_invert(&m);
            cairo_pattern_set_matrix(pattern, &m);
        }
        cairo_set_source(cr_, pattern);
        // The context took its own reference, so this one must be dropped or every gradient and
        // image draw would leak a pattern.
        cairo_pattern_destroy(pattern);
    }

    cairo_t* cr_;
    cairo_antialias_t antialias_;
    FT_Library library_ = nullptr;
    std::map<std::uint64_t, Face> faces_;
    // Members are destroyed after the destructor's body, so these entries still exist while the
    // faces are being closed there.
    std::vector<support::SharedBytes> fonts_;
    // One entry for each open layer, the innermost last.
    std::vector<float> alphas_;
};

}  // namespace pixel_test
