// SVG text: characters with their positions from x, y, dx and dy, white space collapsed, runs of
// one style shaped with HarfBuzz against the tree's font database, chunks aligned by
// text-anchor, and the same glyphs as outlines for painters that need paths.
#include <algorithm>
#include <cmath>
#include <map>

#include <hb-ot.h>
#include <hb.h>

#include "converter.hpp"
#include "path_data.hpp"
#include "support/utf8.hpp"

namespace svg_tree::detail {
namespace {

// A character and the explicit position given for it. Unset is different from 0: a set x or y
// starts a new chunk, and an unset value can still be filled by an outer element. The style is an
// index, not a pointer, because the vector of styles may reallocate while characters are being
// collected.
struct Char {
    char32_t code = 0;
    std::size_t style = 0;
    std::optional<float> x, y;
    std::optional<float> dx, dy;
};

// A null font marks a face that could not be loaded or has no glyphs; Fonts::shaped then returns
// null instead of the entry.
struct Shaped {
    hb_font_t* font = nullptr;
    unsigned upem = 1000;
};

// The lead byte's high bits give the sequence length n, and the mask 0xFF >> (n + 1) keeps its
// payload. For E2 82 AC, n is 3, the mask 0x0F leaves 2, and two steps of six bits each give
// U+20AC. A byte that cannot lead, or a sequence cut off by the end of the text, becomes U+FFFD.
std::vector<char32_t> decode_utf8(std::string_view text) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + static_cast<std::size_t>(n) > text.size()) {
            out.push_back(0xFFFD);
            // Only one byte is skipped, so decoding resumes at the very next byte and the loop
            // still advances on each pass.
            ++i;
            continue;
        }
        char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        for (int k = 1; k < n; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

// Resolves a list of lengths along one axis, 0 for x and dx, 1 for y and dy. The first token that
// is not a length ends the list but keeps what came before: "10 20 oops 30" gives two values. An
// absent attribute reads as empty text and gives an empty list.
std::vector<float> number_list(std::string_view text, Converter& converter, int axis, const Style& style) {
    std::vector<float> out;
    while (true) {
        skip_separators(text);
        if (text.empty()) {
            break;
        }
        std::size_t end = 0;
        while (end < text.size() && text[end] != ' ' && text[end] != ',' && text[end] != '\t' &&
               text[end] != '\n') {
            ++end;
        }
        const auto l = parse_length(text.substr(0, end));
        if (!l) {
            break;
        }
        out.push_back(converter.resolve(*l, axis, style));
        text.remove_prefix(end);
    }
    return out;
}

// Outline sink for HarfBuzz: segments in font units, mapped by the glyph's transform.
struct OutlineSink {
    PathData* path;
    Transform transform;
    // Control points that a kind does not use arrive as 0, 0 and are mapped like the rest;
    // PathData::bounds reads only the points that belong to the kind.
    void add(PathSegment::Kind kind, float x1, float y1, float x2, float y2, float x, float y) {
        transform.apply(x1, y1);
        transform.apply(x2, y2);
        transform.apply(x, y);
        path->segments.push_back({kind, x1, y1, x2, y2, x, y});
    }
};

// The table is built on the first call and then shared, which is why it is made immutable and not
// destroyed. The lambdas capture nothing: the glyph's OutlineSink reaches them through the data
// pointer given to hb_font_get_glyph_shape.
hb_draw_funcs_t* outline_funcs() {
    static hb_draw_funcs_t* funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(
            f,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
                static_cast<OutlineSink*>(data)->add(PathSegment::Kind::MoveTo, 0, 0, 0, 0, x, y);
            },
            nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(
            f,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
                static_cast<OutlineSink*>(data)->add(PathSegment::Kind::LineTo, 0, 0, 0, 0, x, y);
            },
            nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(
            f,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
                static_cast<OutlineSink*>(data)->add(PathSegment::Kind::QuadTo, cx, cy, 0, 0, x, y);
            },
            nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(
            f,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y,
               float x, float y, void*) {
                static_cast<OutlineSink*>(data)->add(PathSegment::Kind::CubicTo, c1x, c1y, c2x, c2y, x, y);
            },
            nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(
            f,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t* st, void*) {
                // A close segment carries the start of its subpath as its end point, the same form
                // that parsed path data has.
                static_cast<OutlineSink*>(data)->add(PathSegment::Kind::Close, 0, 0, 0, 0, st->path_start_x,
                                                     st->path_start_y);
            },
            nullptr, nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

// Picks faces and caches their HarfBuzz fonts for the length of one convert_text call. Copying is
// disabled because the destructor releases the fonts. Its body runs before the members are
// destroyed, so the fonts go while keep_ still holds their bytes.
class Fonts {
  public:
    explicit Fonts(const FontDatabase& db) : db_(db) {}
    Fonts(const Fonts&) = delete;
    ~Fonts() {
        for (auto& [id, shaped] : fonts_) {
            if (shaped.font) {
                hb_font_destroy(shaped.font);
            }
        }
    }
    // Tries the style's families in order, then the default family, then simply the first face in
    // the database. The result is empty only when the database has no faces.
    std::optional<FaceId> face_for(const Style& style, const std::string& default_family) const {
        for (const std::string& name : style.font_family) {
            if (auto id = db_.match(db_.resolve_family(name), style.font_weight, style.italic)) {
                return id;
            }
        }
        if (auto id = db_.match(db_.resolve_family(default_family), style.font_weight, style.italic)) {
            return id;
        }
        if (db_.face_count() > 0) {
            return FaceId{0};
        }
        return std::nullopt;
    }
    // Failures are cached as well, so a face that does not load is not tried again. The returned
    // pointer stays valid while further faces are added, since std::map does not move its entries.
    const Shaped* shaped(FaceId id) {
        auto found = fonts_.find(id);
        if (found == fonts_.end()) {
            Shaped s;
            if (auto data = db_.load(id)) {
                // With HB_MEMORY_MODE_READONLY and no destroy callback, the blob borrows the bytes
                // instead of copying or owning them. Something has to hold them for as long as the
                // font lives, and that is keep_.
                keep_.push_back(data->data);
                hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data->data.data()),
                                                 static_cast<unsigned>(data->data.size()),
                                                 HB_MEMORY_MODE_READONLY, nullptr, nullptr);
                hb_face_t* face = hb_face_create(blob, data->index);
                hb_blob_destroy(blob);
                // hb_face_create does not return null for bytes it cannot read; it gives a face
                // without glyphs, so the glyph count is the test.
                if (hb_face_get_glyph_count(face) > 0) {
                    s.upem = std::max(1u, hb_face_get_upem(face));
                    // A new font's scale equals the face's units per em, so the advances, offsets
                    // and metrics read from it below are in font units and need the factor
                    // font_size / upem.
                    s.font = hb_font_create(face);
                }
                // This drops only the local reference; the font keeps the face alive, and the face
                // keeps the blob.
                hb_face_destroy(face);
            }
            found = fonts_.emplace(id, s).first;
        }
        return found->second.font ? &found->second : nullptr;
    }

  private:
    const FontDatabase& db_;
    std::map<FaceId, Shaped> fonts_;
    std::vector<support::SharedBytes> keep_;
};

}  // namespace

std::optional<Built> Converter::convert_text(const pugi::xml_node& e, const Style& style,
                                             const Transform& rel, const Transform& parent_abs) {
    if (!options().fonts || options().fonts->face_count() == 0) {
        return std::nullopt;
    }
    std::vector<Style> styles{style};
    std::vector<Char> chars;
    // Collect the characters with the style of the element they sit in; positions from the
    // innermost element that gives one win, so each element fills only what is still open.
    struct Frame {
        pugi::xml_node node;
        std::size_t style;
        std::size_t first_char;
        bool entered;
    };
    // Each frame is seen twice: on entry it collects characters and pushes its children, and after
    // all of them are done it hands out its positions. The explicit stack keeps deeply nested
    // markup off the call stack.
    std::vector<Frame> stack{{e, 0, 0, false}};
    while (!stack.empty()) {
        if (!stack.back().entered) {
            stack.back().entered = true;
            stack.back().first_char = chars.size();
            const Frame f = stack.back();  // pushes below move the stack
            const std::vector<pugi::xml_node> kids(f.node.children().begin(), f.node.children().end());
            const std::size_t style_index = f.style;
            // Pushed in reverse so that they pop in document order, which is the order the
            // characters must have.
            for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
                const pugi::xml_node& c = *it;
                if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
                    stack.push_back({c, style_index, 0, false});
                } else if (c.type() == pugi::node_element &&
                           (local_name(c) == "tspan" || local_name(c) == "a" ||
                            local_name(c) == "textPath")) {
                    Style s = style_for(c, styles[style_index]);
                    // Skipping the element here leaves out its whole subtree, so its characters
                    // take up none of the positions listed on outer elements.
                    if (!s.display) {
                        continue;
                    }
                    styles.push_back(std::move(s));
                    stack.push_back({c, styles.size() - 1, 0, false});
                }
            }
            if (f.node.type() == pugi::node_pcdata || f.node.type() == pugi::node_cdata) {
                for (char32_t cp : decode_utf8(f.node.value())) {
                    if (cp == '\n' || cp == '\r') {
                        continue;
                    }
                    Char ch;
                    ch.code = cp == '\t' ? U' ' : cp;
                    ch.style = style_index;
                    chars.push_back(ch);
                }
            }
            continue;
        }
        const Frame done = stack.back();
        stack.pop_back();
        if (done.node.type() != pugi::node_element) {
            continue;
        }
        const Style& s = styles[done.style];
        const std::vector<float> xs = number_list(done.node.attribute("x").value(), *this, 0, s);
        const std::vector<float> ys = number_list(done.node.attribute("y").value(), *this, 1, s);
        const std::vector<float> dxs = number_list(done.node.attribute("dx").value(), *this, 0, s);
        const std::vector<float> dys = number_list(done.node.attribute("dy").value(), *this, 1, s);
        // Everything from first_char to the end came from this element or its descendants, and
        // inner elements have already had their turn. For <text x="0 10 20">A<tspan
        // x="50">B</tspan>C</text>, B takes 50 first; the outer list then gives A 0 and C 20, and
        // its 10 goes unused because k counts B too.
        for (std::size_t i = done.first_char, k = 0; i < chars.size(); ++i, ++k) {
            Char& ch = chars[i];
            if (k < xs.size() && !ch.x) {
                ch.x = xs[k];
            }
            if (k < ys.size() && !ch.y) {
                ch.y = ys[k];
            }
            if (k < dxs.size() && !ch.dx) {
                ch.dx = dxs[k];
            }
            if (k < dys.size() && !ch.dy) {
                ch.dy = dys[k];
            }
        }
    }
    // White space: runs collapse to one space, none at the start or the end.
    std::vector<Char> kept;
    // A dropped space hands its position on to the next character kept.
    Char carry;
    for (const Char& c : chars) {
        if (c.code == ' ' && (kept.empty() || kept.back().code == ' ')) {
            // With several dropped spaces in a row, the last one that gives a value wins,
            // separately for each coordinate.
            carry.x = c.x ? c.x : carry.x;
            carry.y = c.y ? c.y : carry.y;
            carry.dx = c.dx ? c.dx : carry.dx;
            carry.dy = c.dy ? c.dy : carry.dy;
            continue;
        }
        Char k = c;
        k.x = k.x ? k.x : carry.x;
        k.y = k.y ? k.y : carry.y;
        k.dx = k.dx ? k.dx : carry.dx;
        k.dy = k.dy ? k.dy : carry.dy;
        // Cleared after each kept character, so a handed-on position is used once.
        carry = Char{};
        kept.push_back(k);
    }
    while (!kept.empty() && kept.back().code == ' ') {
        kept.pop_back();
    }
    // The order matters: take_node() is asked only when some text is left after collapsing.
    if (kept.empty() || !take_node()) {
        return std::nullopt;
    }

    Fonts fonts(*options().fonts);
    struct Run {
        std::size_t style;
        std::optional<FaceId> face;
        std::vector<PositionedGlyph> glyphs;
        float start_x = 0, end_x = 0, baseline = 0;
        std::size_t chunk = 0;
    };
    std::vector<Run> runs;
    struct Chunk {
        float left = 0, right = 0;
        TextAnchor anchor = TextAnchor::Start;
    };
    std::vector<Chunk> chunks;
    float pen_x = 0, pen_y = 0;
    hb_buffer_t* buffer = hb_buffer_create();
    std::size_t i = 0;
    while (i < kept.size()) {
        // A run: one style, and no explicit position after its first character.
        std::size_t j = i + 1;
        // Shaping needs the whole run at once for ligatures and kerning, while an explicit
        // position has to fall on the first character of a run. A second character with its own dx
        // therefore ends the run even within one style.
        while (j < kept.size() && kept[j].style == kept[i].style && !kept[j].x && !kept[j].y && !kept[j].dx &&
               !kept[j].dy) {
            ++j;
        }
        const Style& s = styles[kept[i].style];
        // Only an absolute x or y opens a chunk; dx, dy and a change of style stay in the current
        // one and are aligned along with it. The first run opens one in any case, so chunks.back()
        // below is valid.
        const bool new_chunk = chunks.empty() || kept[i].x || kept[i].y;
        if (kept[i].x) {
            pen_x = *kept[i].x;
        }
        if (kept[i].y) {
            pen_y = *kept[i].y;
        }
        pen_x += kept[i].dx.value_or(0);
        pen_y += kept[i].dy.value_or(0);
        if (new_chunk) {
            // The chunk starts with no width at the pen, after dx and dy, and takes its anchor
            // from the style of its first character.
            chunks.push_back({pen_x, pen_x, styles[kept[i].style].text_anchor});
        }
        Run run;
        run.style = kept[i].style;
        run.face = fonts.face_for(s, options().default_font_family);
        run.start_x = pen_x;
        run.baseline = pen_y;
        run.chunk = chunks.size() - 1;
        const Shaped* shaped = run.face ? fonts.shaped(*run.face) : nullptr;
        if (shaped) {
            // This also unsets the script, direction and language of the previous run.
            // hb_buffer_guess_segment_properties fills in only what is unset, so without it a run
            // would keep the direction of the one before.
            hb_buffer_clear_contents(buffer);
            std::vector<std::uint32_t> codes;
            for (std::size_t k = i; k < j; ++k) {
                codes.push_back(static_cast<std::uint32_t>(kept[k].code));
            }
            hb_buffer_add_utf32(buffer, codes.data(), static_cast<int>(codes.size()), 0,
                                static_cast<int>(codes.size()));
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(shaped->font, buffer, nullptr, 0);
            unsigned count = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
            // Font units to user units: at size 20 with 1000 units per em the factor is 0.02, and
            // an advance of 600 moves the pen by 12.
            const float k = s.font_size / static_cast<float>(shaped->upem);
            for (unsigned g = 0; g < count; ++g) {
                PositionedGlyph glyph;
                glyph.face = *run.face;
                glyph.glyph = info[g].codepoint;
                const float gx = pen_x + static_cast<float>(pos[g].x_offset) * k;
                const float gy = pen_y - static_cast<float>(pos[g].y_offset) * k;
                // Fonts have y pointing up and SVG has it pointing down, hence the -k here and the
                // subtracted y offsets and advances.
                glyph.transform = Transform{k, 0, 0, -k, gx, gy};
                run.glyphs.push_back(glyph);
                pen_x += static_cast<float>(pos[g].x_advance) * k + s.letter_spacing;
                pen_y -= static_cast<float>(pos[g].y_advance) * k;
                // Glyphs of one cluster share its number, so word spacing is added once per
                // cluster, after its last glyph. The number is an index into codes, so adding i
                // finds the character in kept.
                const bool last_in_cluster = g + 1 == count || info[g + 1].cluster != info[g].cluster;
                if (last_in_cluster && kept[i + info[g].cluster].code == ' ') {
                    pen_x += s.word_spacing;
                }
            }
        }
        run.end_x = pen_x;
        // Both ends are tracked because a negative dx or letter spacing can move the pen back to
        // the left of where the chunk began.
        chunks.back().left = std::min(chunks.back().left, run.start_x);
        chunks.back().right = std::max(chunks.back().right, pen_x);
        runs.push_back(std::move(run));
        i = j;
    }
    // Nothing between the creation of the buffer and this line returns early, so it is released on
    // each path; a return added in the loop would have to release it as well.
    hb_buffer_destroy(buffer);

    // Anchors shift whole chunks.
    for (Run& run : runs) {
        // A middle chunk from 100 to 160 shifts by -30 and ends up from 70 to 130. Since the width
        // is known only once all runs of the chunk are laid out, this needs a pass of its own.
        const Chunk& chunk = chunks[run.chunk];
        const float width = chunk.right - chunk.left;
        const float shift = chunk.anchor == TextAnchor::Middle ? -width / 2
                            : chunk.anchor == TextAnchor::End  ? -width
                                                               : 0;
        if (shift != 0) {
            run.start_x += shift;
            run.end_x += shift;
            for (PositionedGlyph& g : run.glyphs) {
                g.transform.e += shift;
            }
        }
    }

    // Boxes from the font's ascent and descent along each run.
    Rect bbox;
    // The first box replaces the default Rect instead of being united with it, so the default's
    // values do not get into the result.
    bool any_box = false;
    std::vector<std::pair<float, float>> extents(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Style& s = styles[runs[r].style];
        float ascent = s.font_size * 0.8f, descent = s.font_size * 0.2f;
        if (runs[r].face) {
            if (const Shaped* shaped = fonts.shaped(*runs[r].face)) {
                hb_font_extents_t fe;
                if (hb_font_get_h_extents(shaped->font, &fe)) {
                    const float k = s.font_size / static_cast<float>(shaped->upem);
                    ascent = static_cast<float>(fe.ascender) * k;
                    // HarfBuzz gives the descender as a negative number below the baseline; the
                    // box needs it as a positive distance.
                    descent = -static_cast<float>(fe.descender) * k;
                }
            }
        }
        extents[r] = {ascent, descent};
        const Rect box{runs[r].start_x, runs[r].baseline - ascent, runs[r].end_x, runs[r].baseline + descent};
        bbox = any_box ? bbox.united(box) : box;
        any_box = true;
    }

    Text text;
    auto flattened = std::make_shared<Group>();
    float reach = 0;
    // A second pass over the runs, because make_fill and make_stroke take the box of the whole
    // text, which is complete only now.
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Run& run = runs[r];
        const Style& s = styles[run.style];
        TextSpan span;
        span.fill = make_fill(s, bbox);
        span.stroke = make_stroke(s, bbox);
        span.paint_order = s.paint_order;
        span.font_size = s.font_size;
        span.visible = s.visible;
        span.glyphs = run.glyphs;
        // Half of a stroke lies outside the outline it follows, so the widest one decides how far
        // the painted area grows.
        if (span.stroke) {
            reach = std::max(reach, span.stroke->width / 2);
        }
        const Shaped* shaped = run.face ? fonts.shaped(*run.face) : nullptr;
        // Offsets are up from the baseline; each line is a band of its thickness.
        auto metric = [&](hb_ot_metrics_tag_t tag, float fallback) {
            hb_position_t v = 0;
            // A metric of 0 counts as missing and gets the fallback, as does any metric when the
            // run has no font.
            if (shaped && hb_ot_metrics_get_position(shaped->font, tag, &v) && v != 0) {
                return static_cast<float>(v) * s.font_size / static_cast<float>(shaped->upem);
            }
            return fallback;
        };
        auto band = [&](float center_above_baseline, float thickness) {
            // For a baseline of 50, a centre of -2 and a thickness of 1, the band's top is 50 + 2
            // - 0.5 = 51.5, below the baseline.
            return rect_path(run.start_x, run.baseline - center_above_baseline - thickness / 2,
                             run.end_x - run.start_x, thickness, 0, 0);
        };
        const float thickness = std::abs(metric(HB_OT_METRICS_TAG_UNDERLINE_SIZE, s.font_size / 14));
        // The decorations are separate bits, 1 for underline, 2 for overline and 4 for
        // line-through, so a span can have several.
        if (s.text_decoration & 1) {
            span.underline = band(metric(HB_OT_METRICS_TAG_UNDERLINE_OFFSET, -s.font_size / 10), thickness);
        }
        if (s.text_decoration & 2) {
            // The centre sits half a thickness under the ascent, which puts the band's top edge
            // exactly on the ascent.
            span.overline = band(extents[r].first - thickness / 2, thickness);
        }
        if (s.text_decoration & 4) {
            span.line_through = band(metric(HB_OT_METRICS_TAG_STRIKEOUT_OFFSET, s.font_size * 0.3f),
                                     std::abs(metric(HB_OT_METRICS_TAG_STRIKEOUT_SIZE, thickness)));
        }
        // The outline form of the span: one path of all its glyphs, then its decorations.
        if (shaped) {
            Path outline;
            outline.visible = span.visible;
            outline.fill = span.fill;
            outline.stroke = span.stroke;
            outline.paint_order = span.paint_order;
            for (const PositionedGlyph& g : run.glyphs) {
                // The glyph transforms already include the anchor shift, so the outlines land
                // where the positioned glyphs do.
                OutlineSink sink{&outline.data, g.transform};
                hb_font_get_glyph_shape(shaped->font, g.glyph, outline_funcs(), &sink);
            }
            auto add_path = [&](Path p) {
                Node n;  // in the text's own coordinates: its transform stays the identity
                // The bounds must be read before the next statement moves the path away.
                n.bounding_box = p.data.bounds();
                n.kind = std::move(p);
                flattened->children.push_back(std::move(n));
            };
            // A run of spaces alone has glyphs but no segments, and gets no outline node.
            if (!outline.data.segments.empty()) {
                add_path(std::move(outline));
            }
            for (const std::optional<PathData>* line :
                 {&span.underline, &span.overline, &span.line_through}) {
                if (*line) {
                    Path p;
                    p.visible = span.visible;
                    p.fill = span.fill;
                    p.stroke = span.stroke;
                    p.data = **line;
                    add_path(std::move(p));
                }
            }
        }
        // The span is moved only here because the lines above still read its paints and
        // decorations.
        text.spans.push_back(std::move(span));
    }
    flattened->layer_bounding_box = expand_rect(bbox, reach);
    text.flattened = flattened;

    Built built;
    built.node.id = e.attribute("id").value();
    // The node takes the full transform down from the ancestors, while built.relative keeps only
    // the element's own part.
    built.node.transform = parent_abs * rel;
    built.node.bounding_box = bbox;
    built.relative = rel;
    built.painted = expand_rect(bbox, reach);
    built.node.kind = std::move(text);
    return built;
}

}  // namespace svg_tree::detail
