#include "hard_line_splice.hpp"

#include <algorithm>
#include <iterator>
#include <variant>

namespace rich_text::detail {

namespace {

template <typename T>
void replace_slice(std::vector<T>& into, std::size_t begin, std::size_t end, std::vector<T>&& with) {
    const std::size_t old_count = end - begin;
    const std::size_t common = std::min(old_count, with.size());
    std::move(with.begin(), with.begin() + std::ptrdiff_t(common), into.begin() + std::ptrdiff_t(begin));
    if (with.size() > old_count) {
        into.insert(into.begin() + std::ptrdiff_t(end),
                    std::make_move_iterator(with.begin() + std::ptrdiff_t(common)),
                    std::make_move_iterator(with.end()));
    } else {
        into.erase(into.begin() + std::ptrdiff_t(begin + common), into.begin() + std::ptrdiff_t(end));
    }
}

std::size_t first_cluster_at(const TextLayout::Data& d, std::size_t text_pos) {
    auto it = std::lower_bound(d.clusters.begin(), d.clusters.end(), text_pos,
                               [](const Cluster& c, std::size_t pos) { return c.text_start < pos; });
    return std::size_t(it - d.clusters.begin());
}

// Where the glyphs of cluster `index` and later begin: line feeds carry none and keep a start of 0.
std::uint32_t glyphs_before(const TextLayout::Data& d, std::size_t index) {
    for (std::size_t i = index; i-- > 0;) {
        const Cluster& c = d.clusters[i];
        if (c.glyph_count > 0) {
            return c.glyph_start + c.glyph_count;
        }
    }
    return 0;
}

bool shifts_glyphs(const Cluster& c) {
    return !(c.flags & kNewline);
}

void move_line(Line& line, float dy, std::ptrdiff_t dtext) {
    line.metrics.min_coord += dy;
    line.metrics.max_coord += dy;
    line.metrics.baseline += dy;
    line.text_start = std::size_t(std::ptrdiff_t(line.text_start) + dtext);
    line.text_end = std::size_t(std::ptrdiff_t(line.text_end) + dtext);
    for (auto& item : line.items) {
        if (auto* run = std::get_if<GlyphRun>(&item)) {
            run->baseline += dy;
            run->text_start = std::size_t(std::ptrdiff_t(run->text_start) + dtext);
            run->text_end = std::size_t(std::ptrdiff_t(run->text_end) + dtext);
            for (Glyph& g : run->glyphs) {
                g.y += dy;
            }
        }
    }
}

std::int32_t font_index(TextLayout::Data& d, const FontSlot& slot) {
    for (std::size_t i = 0; i < d.fonts.size(); ++i) {
        if (d.fonts[i].data == slot.data && d.fonts[i].coords == slot.coords) {
            return std::int32_t(i);
        }
    }
    d.fonts.push_back(slot);
    return std::int32_t(d.fonts.size() - 1);
}

}  // namespace

bool splice_hard_lines(TextLayout::Data& d, std::size_t from, std::size_t old_to, TextLayout::Data&& p) {
    if (!d.boxes.empty() || !p.boxes.empty() || d.indent != 0 || p.indent != 0 || d.styles.size() != 1 ||
        p.styles.size() != 1 || d.clusters.empty() || from > old_to || old_to > d.text.size() ||
        d.scale != p.scale) {
        return false;
    }
    const bool reaches_end = old_to == d.text.size();
    const std::size_t new_to = from + p.text.size();
    const std::ptrdiff_t dtext = std::ptrdiff_t(new_to) - std::ptrdiff_t(old_to);

    const std::size_t c_begin = first_cluster_at(d, from);
    const std::size_t c_end = reaches_end ? d.clusters.size() : first_cluster_at(d, old_to);
    const std::uint32_t g_begin = glyphs_before(d, c_begin);
    const std::uint32_t g_end = glyphs_before(d, c_end);
    auto item_at = [&](std::size_t pos) {
        return std::size_t(
            std::lower_bound(d.items.begin(), d.items.end(), pos,
                             [](const Item& it, std::size_t at) { return it.text_start < at; }) -
            d.items.begin());
    };
    const std::size_t i_begin = item_at(from);
    const std::size_t i_end = reaches_end ? d.items.size() : item_at(old_to);
    auto line_at = [&](std::size_t cluster) {
        return std::size_t(
            std::lower_bound(d.line_ranges.begin(), d.line_ranges.end(), cluster,
                             [](const LineRange& r, std::size_t c) { return r.cluster_start < c; }) -
            d.line_ranges.begin());
    };
    const std::size_t l_begin = line_at(c_begin);
    const std::size_t l_end = reaches_end ? d.lines.size() : line_at(c_end);
    if (l_begin > l_end || d.lines.size() != d.line_ranges.size()) {
        return false;
    }
    const float y_begin = l_begin < d.lines.size() ? d.lines[l_begin].metrics.min_coord : d.height;
    const float y_end = l_end < d.lines.size() ? d.lines[l_end].metrics.min_coord : d.height;
    // Where the hard lines kept their heights, what follows stays exactly where it was.
    float old_height = 0;
    for (std::size_t l = l_begin; l < l_end; ++l) {
        old_height += d.lines[l].metrics.line_height;
    }
    const float dy = old_height == p.height ? 0.0f : p.height - (y_end - y_begin);

    const std::ptrdiff_t dclusters = std::ptrdiff_t(p.clusters.size()) - std::ptrdiff_t(c_end - c_begin);
    const std::ptrdiff_t dglyphs = std::ptrdiff_t(p.glyphs.size()) - std::ptrdiff_t(g_end - g_begin);
    const std::ptrdiff_t ditems = std::ptrdiff_t(p.items.size()) - std::ptrdiff_t(i_end - i_begin);

    // Bidi paragraphs: the piece's own, and the level that held at the old end carried on after it.
    {
        const std::uint8_t level_after = d.paragraph_level(old_to);
        const bool entry_at_end = std::any_of(d.paragraphs.begin(), d.paragraphs.end(),
                                              [&](const Paragraph& q) { return q.text_start == old_to; });
        std::vector<Paragraph> kept;
        kept.reserve(d.paragraphs.size() + p.paragraphs.size() + 1);
        for (const Paragraph& q : d.paragraphs) {
            if (q.text_start < from) {
                kept.push_back(q);
            }
        }
        for (Paragraph q : p.paragraphs) {
            q.text_start += from;
            kept.push_back(q);
        }
        if (!reaches_end && !entry_at_end) {
            kept.push_back({new_to, level_after});
        }
        for (Paragraph q : d.paragraphs) {
            if (q.text_start >= old_to && !(reaches_end && q.text_start >= from)) {
                q.text_start = std::size_t(std::ptrdiff_t(q.text_start) + dtext);
                kept.push_back(q);
            }
        }
        d.paragraphs = std::move(kept);
    }

    // Tab stops name clusters by index.
    {
        std::vector<std::pair<std::uint32_t, float>> tabs;
        for (const auto& t : d.tabs) {
            if (t.first < c_begin) {
                tabs.push_back(t);
            }
        }
        for (const auto& t : p.tabs) {
            tabs.emplace_back(std::uint32_t(t.first + c_begin), t.second);
        }
        for (const auto& t : d.tabs) {
            if (t.first >= c_end) {
                tabs.emplace_back(std::uint32_t(std::ptrdiff_t(t.first) + dclusters), t.second);
            }
        }
        d.tabs = std::move(tabs);
    }

    std::vector<std::int32_t> font_of(p.fonts.size());
    for (std::size_t f = 0; f < p.fonts.size(); ++f) {
        font_of[f] = font_index(d, p.fonts[f]);
    }
    for (Item& it : p.items) {
        it.text_start += from;
        it.text_end += from;
        if (it.font >= 0) {
            it.font = font_of[std::size_t(it.font)];
        }
    }
    for (std::size_t i = i_end; i < d.items.size(); ++i) {
        d.items[i].text_start = std::size_t(std::ptrdiff_t(d.items[i].text_start) + dtext);
        d.items[i].text_end = std::size_t(std::ptrdiff_t(d.items[i].text_end) + dtext);
    }
    replace_slice(d.items, i_begin, i_end, std::move(p.items));

    for (Cluster& c : p.clusters) {
        c.text_start += std::uint32_t(from);
        c.text_end += std::uint32_t(from);
        if (shifts_glyphs(c)) {
            c.glyph_start += g_begin;
        }
        if (c.item != kNoItem) {
            c.item += std::uint32_t(i_begin);
        }
    }
    // Alone, the piece's first cluster starts the text; here it follows a line feed, after which a
    // line may always start unless the text does not wrap.
    if (from > 0 && !p.clusters.empty() && d.styles[0].style.text_wrap_mode != TextWrapMode::NoWrap) {
        p.clusters.front().flags |= kSoftBreakBefore;
    }
    for (std::size_t i = c_end; i < d.clusters.size(); ++i) {
        Cluster& c = d.clusters[i];
        c.text_start = std::uint32_t(std::ptrdiff_t(c.text_start) + dtext);
        c.text_end = std::uint32_t(std::ptrdiff_t(c.text_end) + dtext);
        if (shifts_glyphs(c)) {
            c.glyph_start = std::uint32_t(std::ptrdiff_t(c.glyph_start) + dglyphs);
        }
        if (c.item != kNoItem) {
            c.item = std::uint32_t(std::ptrdiff_t(c.item) + ditems);
        }
    }
    replace_slice(d.clusters, c_begin, c_end, std::move(p.clusters));
    replace_slice(d.glyphs, g_begin, g_end, std::move(p.glyphs));
    replace_slice(d.cluster_x, c_begin, c_end, std::move(p.cluster_x));
    replace_slice(d.cluster_level, c_begin, c_end, std::move(p.cluster_level));
    for (std::uint32_t& v : p.visual_order) {
        v += std::uint32_t(c_begin);
    }
    const std::size_t after_piece = c_begin + p.visual_order.size();
    replace_slice(d.visual_order, c_begin, c_end, std::move(p.visual_order));
    for (std::size_t i = after_piece; i < d.visual_order.size(); ++i) {
        d.visual_order[i] = std::uint32_t(std::ptrdiff_t(d.visual_order[i]) + dclusters);
    }

    for (LineRange& r : p.line_ranges) {
        r.cluster_start += std::uint32_t(c_begin);
        r.cluster_end += std::uint32_t(c_begin);
    }
    for (std::size_t l = l_end; l < d.line_ranges.size(); ++l) {
        d.line_ranges[l].cluster_start =
            std::uint32_t(std::ptrdiff_t(d.line_ranges[l].cluster_start) + dclusters);
        d.line_ranges[l].cluster_end =
            std::uint32_t(std::ptrdiff_t(d.line_ranges[l].cluster_end) + dclusters);
        move_line(d.lines[l], dy, dtext);
    }
    for (Line& line : p.lines) {
        move_line(line, y_begin, std::ptrdiff_t(from));
    }
    replace_slice(d.line_ranges, l_begin, l_end, std::move(p.line_ranges));
    replace_slice(d.lines, l_begin, l_end, std::move(p.lines));

    d.text.replace(from, old_to - from, p.text);
    d.height += dy;
    d.has_rtl =
        std::any_of(d.cluster_level.begin(), d.cluster_level.end(), [](std::uint8_t v) { return v & 1; });
    d.width = 0;
    for (const Line& line : d.lines) {
        d.width = std::max(d.width, line.metrics.advance);
    }
    return true;
}

}  // namespace rich_text::detail
