/*
 * Opens a font held in memory with FreeType and reads glyph outlines, colour layers and the first
 * palette from it. parse() gathers the bytes, library and face in one Handles object that the
 * FontFile then owns, so the three share one lifetime. For an outline, FreeType walks the contours
 * and calls small callbacks, which scale each point and hand it to a GlyphPathPen. Loading a glyph
 * or selecting a palette changes state inside the face, even though the methods here are const.
 */
#include "font_file.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_COLOR_H
#include FT_OUTLINE_H

#include "glyph_path_pen.hpp"

namespace nimbra {

struct FontFile::Handles {
    std::vector<std::uint8_t> bytes;  // FreeType reads from these for the face's whole life
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    // The face must go before the library it was made from. The bytes are a member, so they are
    // freed only after this body has run. The null checks let a parse() that stopped halfway clean
    // up here too.
    ~Handles() {
        if (face) {
            FT_Done_Face(face);
        }
        if (library) {
            FT_Done_FreeType(library);
        }
    }
};

FontFile::FontFile(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
FontFile::~FontFile() = default;

std::unique_ptr<FontFile> FontFile::parse(std::vector<std::uint8_t> bytes) {
    auto handles = std::make_unique<Handles>();
    handles->bytes = std::move(bytes);
    if (handles->bytes.empty() || FT_Init_FreeType(&handles->library) != 0) {
        return nullptr;
    }
    if (FT_New_Memory_Face(handles->library, handles->bytes.data(),
                           static_cast<FT_Long>(handles->bytes.size()), 0, &handles->face) != 0) {
        return nullptr;
    }
    // A collection opens as its first face; it is still not one font.
    if (handles->face->num_faces != 1 || !FT_IS_SCALABLE(handles->face)) {
        return nullptr;
    }
    return std::unique_ptr<FontFile>(new FontFile(std::move(handles)));
}

namespace {

struct DecomposeTarget {
    GlyphPathPen* pen;
    double scale;
};

double ux(const FT_Vector* v, double scale) {
    return static_cast<double>(v->x) * scale;
}
double uy(const FT_Vector* v, double scale) {
    return static_cast<double>(v->y) * scale;
}

// FreeType stops the walk at the first non-zero return, so each callback returns 0 to go on.
int on_move(const FT_Vector* to, void* user) {
    auto* t = static_cast<DecomposeTarget*>(user);
    t->pen->move_to(ux(to, t->scale), uy(to, t->scale));
    return 0;
}
int on_line(const FT_Vector* to, void* user) {
    auto* t = static_cast<DecomposeTarget*>(user);
    t->pen->line_to(ux(to, t->scale), uy(to, t->scale));
    return 0;
}
int on_conic(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* t = static_cast<DecomposeTarget*>(user);
    t->pen->quad_to(ux(control, t->scale), uy(control, t->scale), ux(to, t->scale), uy(to, t->scale));
    return 0;
}
int on_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* t = static_cast<DecomposeTarget*>(user);
    t->pen->curve_to(ux(c1, t->scale), uy(c1, t->scale), ux(c2, t->scale), uy(c2, t->scale), ux(to, t->scale),
                     uy(to, t->scale));
    return 0;
}

}  // namespace

std::optional<geometry::BezierPath> FontFile::outline(std::uint32_t glyph, float pixel_size) const {
    FT_Face face = handles_->face;
    // Unscaled, unhinted outlines in font units, scaled here in floating point so sub-pixel
    // positions are kept exactly.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE ||
        face->units_per_EM == 0) {
        return std::nullopt;
    }
    GlyphPathPen pen;
    // Font units to pixels: at 16 pixels and 2048 units per em the scale is 0.0078125, so 1024
    // units become 8 pixels.
    DecomposeTarget target{&pen, static_cast<double>(pixel_size) / face->units_per_EM};
    // Zeroed shift and delta fields make FreeType pass the coordinates on unchanged.
    FT_Outline_Funcs funcs{};
    funcs.move_to = on_move;
    funcs.line_to = on_line;
    funcs.conic_to = on_conic;
    funcs.cubic_to = on_cubic;
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &target) != 0) {
        return std::nullopt;
    }
    return pen.finish();
}

std::optional<std::vector<ColorLayer>> FontFile::color_layers(std::uint32_t glyph) const {
    // A zeroed iterator tells FreeType to begin with the glyph's first layer; each call then moves
    // it on.
    FT_LayerIterator iterator{};
    FT_UInt layer_glyph = 0;
    FT_UInt color_index = 0;
    std::vector<ColorLayer> layers;
    while (FT_Get_Color_Glyph_Layer(handles_->face, glyph, &layer_glyph, &color_index, &iterator)) {
        layers.push_back({layer_glyph, 1.0f, static_cast<std::uint16_t>(color_index)});
    }
    if (layers.empty()) {
        return std::nullopt;
    }
    return layers;
}

std::optional<std::vector<PaletteColor>> FontFile::first_palette() const {
    FT_Palette_Data data{};
    if (FT_Palette_Data_Get(handles_->face, &data) != 0 || data.num_palettes == 0) {
        return std::nullopt;
    }
    FT_Color* colors = nullptr;
    if (FT_Palette_Select(handles_->face, 0, &colors) != 0 || colors == nullptr) {
        return std::nullopt;
    }
    // Copied out because the colour array belongs to the face and changes with the next palette
    // selection.
    std::vector<PaletteColor> palette;
    palette.reserve(data.num_palette_entries);
    for (FT_UShort i = 0; i < data.num_palette_entries; ++i) {
        palette.push_back({colors[i].blue, colors[i].green, colors[i].red, colors[i].alpha});
    }
    return palette;
}

}  // namespace nimbra
