/*
 * Puts a separately laid-out piece in place of part of a laid-out text, editing the arrays of the
 * existing layout. Both entry points first check that the splice can be exact, then locate the old
 * slice in each array, rebase the piece's positions and indices to that place, shift what follows
 * by the change in size, and swap the slices. One replaces whole hard lines and moves later lines
 * vertically; the other replaces clusters inside a single line and moves the rest of it sideways.
 * Slice bounds are taken from the old arrays, so they have to be computed before the first
 * replacement.
 */
#include "hard_line_splice.hpp"

#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <iterator>
#include <variant>

namespace rich_text::detail {

namespace {

// Overwrites the part both sides have in common, then inserts or erases just the difference, so
// the tail moves at most once. Putting 5 elements in place of 3 moves three over and inserts two
// at `end`; equal counts erase an empty range. Needs begin <= end <= into.size().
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

// Binary search, so clusters must be sorted by text_start. A position inside a cluster yields the
// one after it, and a position past the last start yields the cluster count; callers that need an
// exact cut have to compare the start themselves.
std::size_t first_cluster_at(const TextLayout::Data& d, std::size_t text_pos) {
    auto it = std::lower_bound(d.clusters.begin(), d.clusters.end(), text_pos,
                               [](const Cluster& c, std::size_t pos) { return c.text_start < pos; });
    return std::size_t(it - d.clusters.begin());
}

// Where the glyphs of cluster `index` and later begin: line feeds carry none and keep a start of 0.
std::uint32_t glyphs_before(const TextLayout::Data& d, std::size_t index) {
    // The nearest earlier cluster with glyphs ends where the next glyphs begin. With two glyphs at
    // 0, then a line feed, index 2 gives 2; reading the line feed's own start would give 0.
    for (std::size_t i = index; i-- > 0;) {
        const Cluster& c = d.clusters[i];
        if (c.glyph_count > 0) {
            return c.glyph_start + c.glyph_count;
        }
    }
    return 0;
}

// A line feed's glyph_start has to stay 0: adding a shift of -3 to it would wrap to a huge
// unsigned index.
bool shifts_glyphs(const Cluster& c) {
    return !(c.flags & kNewline);
}

// Moves a line down by dy and along the text by dtext, both of which may be negative. Glyphs store
// their own y, so they move along with the metrics and the run's baseline; x positions stay.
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

// Finds the slot with the same data and variation coordinates, or appends one. Existing slots keep
// their places, so the font indices already held by the layout's items remain valid.
std::int32_t font_index(TextLayout::Data& d, const FontSlot& slot) {
    for (std::size_t i = 0; i < d.fonts.size(); ++i) {
        if (d.fonts[i].data == slot.data && d.fonts[i].coords == slot.coords) {
            return std::int32_t(i);
        }
    }
    d.fonts.push_back(slot);
    return std::int32_t(d.fonts.size() - 1);
}

// The script an item was shaped in: that of its first character with a script of its own.
UScriptCode item_script(const std::string& text, std::size_t start, std::size_t end) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // Digits, spaces and combining marks are passed over, so "12 ab" yields Latin. Malformed bytes
    // make U8_NEXT return a negative value and are looked up as U+FFFD, which is itself a common
    // character. Text with nothing else yields USCRIPT_COMMON.
    for (std::int32_t i = std::int32_t(start); i < std::int32_t(end);) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, std::int32_t(end), c);
        UErrorCode err = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c < 0 ? 0xFFFD : c, &err);
        if (script != USCRIPT_COMMON && script != USCRIPT_INHERITED) {
            return script;
        }
    }
    return USCRIPT_COMMON;
}

// Compares text range, advance, flags and glyphs, with text_shift added to cb's positions to bring
// them into a's text. Floats must be equal exactly. The three line-breaking flags are masked out,
// since they can depend on text outside the piece even where the shaping agrees.
bool same_shaping(const TextLayout::Data& a, const Cluster& ca, const TextLayout::Data& b, const Cluster& cb,
                  std::ptrdiff_t text_shift) {
    if (std::ptrdiff_t(ca.text_start) != std::ptrdiff_t(cb.text_start) + text_shift ||
        std::ptrdiff_t(ca.text_end) != std::ptrdiff_t(cb.text_end) + text_shift ||
        ca.glyph_count != cb.glyph_count || ca.advance != cb.advance ||
        (ca.flags & ~kSoftBreakBefore & ~kEmergencyBefore & ~kAnywhereBefore) !=
            (cb.flags & ~kSoftBreakBefore & ~kEmergencyBefore & ~kAnywhereBefore)) {
        return false;
    }
    for (std::uint32_t g = 0; g < ca.glyph_count; ++g) {
        const ClusterGlyph& ga = a.glyphs[ca.glyph_start + g];
        const ClusterGlyph& gb = b.glyphs[cb.glyph_start + g];
        if (ga.id != gb.id || ga.x_offset != gb.x_offset || ga.y_offset != gb.y_offset ||
            ga.advance != gb.advance) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool splice_hard_lines(TextLayout::Data& d, std::size_t from, std::size_t old_to, TextLayout::Data&& p) {
    // Both refusals come before the first write to `d`, which is what leaves the layout untouched
    // on false.
    if (!d.boxes.empty() || !p.boxes.empty() || d.indent != 0 || p.indent != 0 || d.styles.size() != 1 ||
        p.styles.size() != 1 || d.clusters.empty() || from > old_to || old_to > d.text.size() ||
        d.scale != p.scale) {
        return false;
    }
    // When the end of the text is replaced, the slices run to the ends of the arrays instead of
    // being searched for. A last line without clusters starts at the cluster count, so a search
    // would stop in front of it and leave it behind.
    const bool reaches_end = old_to == d.text.size();
    const std::size_t new_to = from + p.text.size();
    // Replacing [4, 9) with 7 bytes gives new_to = 11 and dtext = 2. The shift is signed, because
    // the new text may be shorter.
    const std::ptrdiff_t dtext = std::ptrdiff_t(new_to) - std::ptrdiff_t(old_to);

    const std::size_t c_begin = first_cluster_at(d, from);
    const std::size_t c_end = reaches_end ? d.clusters.size() : first_cluster_at(d, old_to);
    // Clusters carry glyph positions and text positions separately, so the glyph slice is derived
    // from the cluster slice.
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
    // Lines are found by their first cluster, which needs line_ranges sorted by cluster_start and
    // parallel to `lines`; the size check below covers the latter.
    const std::size_t l_begin = line_at(c_begin);
    const std::size_t l_end = reaches_end ? d.lines.size() : line_at(c_end);
    if (l_begin > l_end || d.lines.size() != d.line_ranges.size()) {
        return false;
    }
    // Without a line at the index, the position is the bottom of the layout.
    const float y_begin = l_begin < d.lines.size() ? d.lines[l_begin].metrics.min_coord : d.height;
    const float y_end = l_end < d.lines.size() ? d.lines[l_end].metrics.min_coord : d.height;
    // Where the hard lines kept their heights, what follows stays exactly where it was.
    float old_height = 0;
    for (std::size_t l = l_begin; l < l_end; ++l) {
        old_height += d.lines[l].metrics.line_height;
    }
    // The heights are compared as a sum because y_end - y_begin is a difference of coordinates and
    // may carry rounding, which would nudge the lines below. Otherwise, lines spanning 40 to 80
    // replaced by a piece 60 high give dy = 20.
    const float dy = old_height == p.height ? 0.0f : p.height - (y_end - y_begin);

    // Taken now, while the piece's vectors still hold their elements; they are moved from further
    // down.
    const std::ptrdiff_t dclusters = std::ptrdiff_t(p.clusters.size()) - std::ptrdiff_t(c_end - c_begin);
    const std::ptrdiff_t dglyphs = std::ptrdiff_t(p.glyphs.size()) - std::ptrdiff_t(g_end - g_begin);
    const std::ptrdiff_t ditems = std::ptrdiff_t(p.items.size()) - std::ptrdiff_t(i_end - i_begin);

    // Bidi paragraphs: the piece's own, and the level that held at the old end carried on after it.
    {
        // Read before the list is rebuilt. If no entry starts at old_to, the text there inherits
        // its level from an earlier entry, possibly one inside the replaced part, so an entry at
        // new_to has to restore it. Without that, the piece's last level would run on into the
        // following text.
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
            // Where the piece reaches the end, old entries from old_to on are dropped as well,
            // since no old text follows it.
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
        // Three passes keep the list in cluster order: stops before the slice, the piece's moved
        // by c_begin, then later ones moved by dclusters. Stops inside the old slice drop out.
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

    // Translates the piece's font slots into the layout's: if the piece's slot 0 matches the
    // layout's slot 2, its items go from font 0 to 2. Negative indices are left as they are.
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
    // The tail is shifted before the slices are swapped, while i_end still points at the first
    // item to keep.
    for (std::size_t i = i_end; i < d.items.size(); ++i) {
        d.items[i].text_start = std::size_t(std::ptrdiff_t(d.items[i].text_start) + dtext);
        d.items[i].text_end = std::size_t(std::ptrdiff_t(d.items[i].text_end) + dtext);
    }
    replace_slice(d.items, i_begin, i_end, std::move(p.items));

    // The piece was laid out as a text of its own, so its text, glyph and item positions start
    // from 0 and are moved to where the slice begins.
    for (Cluster& c : p.clusters) {
        c.text_start += std::uint32_t(from);
        c.text_end += std::uint32_t(from);
        if (shifts_glyphs(c)) {
            c.glyph_start += g_begin;
        }
        // kNoItem is a marker, not an index; adding to it would turn it into a reference to some
        // item.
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
    // clusters, cluster_x, cluster_level and visual_order are indexed alike, so they take the same
    // slice bounds; glyphs have their own. The x positions need no shift, as the piece was aligned
    // in the same container width.
    replace_slice(d.clusters, c_begin, c_end, std::move(p.clusters));
    replace_slice(d.glyphs, g_begin, g_end, std::move(p.glyphs));
    replace_slice(d.cluster_x, c_begin, c_end, std::move(p.cluster_x));
    replace_slice(d.cluster_level, c_begin, c_end, std::move(p.cluster_level));
    // The entries are themselves cluster indices, so the values need rebasing as well as the slots
    // they sit in.
    for (std::uint32_t& v : p.visual_order) {
        v += std::uint32_t(c_begin);
    }
    // The size has to be read before the vector is moved from. Here the tail is shifted after the
    // swap, hence its start is counted in new positions.
    const std::size_t after_piece = c_begin + p.visual_order.size();
    replace_slice(d.visual_order, c_begin, c_end, std::move(p.visual_order));
    for (std::size_t i = after_piece; i < d.visual_order.size(); ++i) {
        d.visual_order[i] = std::uint32_t(std::ptrdiff_t(d.visual_order[i]) + dclusters);
    }

    for (LineRange& r : p.line_ranges) {
        r.cluster_start += std::uint32_t(c_begin);
        r.cluster_end += std::uint32_t(c_begin);
    }
    // One index serves both arrays, whose equal sizes were checked above. Later lines move by the
    // change in height and length, and the clusters they name by dclusters.
    for (std::size_t l = l_end; l < d.line_ranges.size(); ++l) {
        d.line_ranges[l].cluster_start =
            std::uint32_t(std::ptrdiff_t(d.line_ranges[l].cluster_start) + dclusters);
        d.line_ranges[l].cluster_end =
            std::uint32_t(std::ptrdiff_t(d.line_ranges[l].cluster_end) + dclusters);
        move_line(d.lines[l], dy, dtext);
    }
    // The piece's lines are stacked from y = 0, so y_begin brings them down to where the old ones
    // began.
    for (Line& line : p.lines) {
        move_line(line, y_begin, std::ptrdiff_t(from));
    }
    replace_slice(d.line_ranges, l_begin, l_end, std::move(p.line_ranges));
    replace_slice(d.lines, l_begin, l_end, std::move(p.lines));

    d.text.replace(from, old_to - from, p.text);
    d.height += dy;
    // An odd level is right-to-left. The replaced part may have held the last such cluster, so the
    // flag is worked out afresh; the width below likewise, in case the widest line is gone.
    d.has_rtl =
        std::any_of(d.cluster_level.begin(), d.cluster_level.end(), [](std::uint8_t v) { return v & 1; });
    d.width = 0;
    for (const Line& line : d.lines) {
        d.width = std::max(d.width, line.metrics.advance);
    }
    return true;
}

// Works on clusters inside one line: the checks run first, then new glyphs are placed with a pen
// starting at the old slice's x, and the rest of the line moves by the difference in advance. The
// line's height and baseline stay, so later lines change only in text and cluster positions.
bool splice_within_line(TextLayout::Data& d, std::size_t from, std::size_t old_to, std::size_t left_kept,
                        std::size_t right_kept, TextLayout::Data&& p) {
    // Kept ends that together exceed the piece are refused, which also keeps p.text.size() -
    // right_kept below from wrapping.
    if (!d.boxes.empty() || !p.boxes.empty() || d.indent != 0 || d.styles.size() != 1 ||
        p.styles.size() != 1 || d.scale != p.scale || from >= old_to || old_to > d.text.size() ||
        p.items.size() != 1 || p.items[0].font < 0 || p.items[0].level != 0 || !p.tabs.empty() ||
        p.clusters.empty() || left_kept + right_kept > p.text.size() ||
        d.lines.size() != d.line_ranges.size()) {
        return false;
    }
    const std::size_t c_begin = first_cluster_at(d, from);
    const std::size_t c_end = first_cluster_at(d, old_to);
    // The search skips to the next cluster when `from` falls inside one, such as a ligature, so
    // the start is compared to make sure the cut is on a cluster edge.
    if (c_begin >= d.clusters.size() || d.clusters[c_begin].text_start != from ||
        (c_end < d.clusters.size() && d.clusters[c_end].text_start != old_to)) {
        return false;
    }
    // The line: one whole hard line, not wrapped, left to right.
    auto line_it = std::upper_bound(d.line_ranges.begin(), d.line_ranges.end(), std::uint32_t(c_begin),
                                    [](std::uint32_t c, const LineRange& r) { return c < r.cluster_start; });
    if (line_it == d.line_ranges.begin()) {
        return false;
    }
    // The search gives the first line that starts after c_begin, so the line before it holds the
    // cluster. With lines starting at clusters 0, 5 and 9, cluster 6 finds the third and gives l =
    // 1.
    const std::size_t l = std::size_t(line_it - d.line_ranges.begin()) - 1;
    LineRange& range = d.line_ranges[l];
    Line& line = d.lines[l];
    const std::size_t line_start = line.text_start;
    const bool line_ends_in_feed =
        range.cluster_end > range.cluster_start && (d.clusters[range.cluster_end - 1].flags & kNewline);
    // A closing line feed belongs to the line's clusters but must stay outside the replaced range,
    // so the end is taken in front of it.
    const std::size_t line_end =
        line_ends_in_feed ? d.clusters[range.cluster_end - 1].text_start : line.text_end;
    // The break reason rules out a line that wraps onward, and the line feed required before
    // line_start rules out one that continues a wrapped line. Offset, indent and justification
    // must be zero because a new width would otherwise change more than the positions after the
    // edit.
    if (c_end > range.cluster_end || old_to > line_end || range.base_level != 0 || line.right_to_left ||
        range.indent != 0 || range.justify_extra != 0 || line.metrics.offset != 0 ||
        (line.break_reason != BreakReason::Explicit && line.break_reason != BreakReason::None) ||
        (line_start > 0 && d.text[line_start - 1] != '\n')) {
        return false;
    }
    // Cuts where the old shaping allowed them, inside one item the piece continues.
    if ((from > line_start && (d.clusters[c_begin].flags & kUnsafeBreakBefore)) ||
        (old_to < line_end && (d.clusters[c_end].flags & kUnsafeBreakBefore))) {
        return false;
    }
    const std::uint32_t item_index = d.clusters[c_begin].item;
    if (item_index == kNoItem) {
        return false;
    }
    Item& item = d.items[item_index];
    const Item& piece_item = p.items[0];
    // Fonts are compared by data and coordinates, since the two indices refer to different lists.
    // The script is derived from the text on both sides: the same font shaped under another script
    // could give other glyphs.
    if (item.text_start > from || item.text_end < old_to || item.level != 0 || item.font < 0 ||
        !(item.synthesis == piece_item.synthesis) || item.style != piece_item.style ||
        !(d.fonts[std::size_t(item.font)].data == p.fonts[std::size_t(piece_item.font)].data) ||
        d.fonts[std::size_t(item.font)].coords != p.fonts[std::size_t(piece_item.font)].coords ||
        item_script(d.text, item.text_start, item.text_end) != item_script(p.text, 0, p.text.size())) {
        return false;
    }
    // Tabs elsewhere do no harm; those in later lines are renumbered below.
    for (const auto& t : d.tabs) {
        if (t.first >= range.cluster_start && t.first < range.cluster_end) {
            return false;
        }
    }
    // A left-to-right line can still hold embedded right-to-left clusters. With level 0
    // throughout, screen order equals text order, which the shift by dx and the sequential visual
    // order below depend on.
    for (std::size_t c = range.cluster_start; c < range.cluster_end; ++c) {
        if (d.cluster_level[c] != 0) {
            return false;
        }
    }
    const std::ptrdiff_t dtext = std::ptrdiff_t(from + p.text.size()) - std::ptrdiff_t(old_to);
    // The unchanged words at the piece's ends must come out as they were.
    std::size_t left_count = 0;
    // Walks forward over clusters that start in the kept prefix. Piece positions count from 0, so
    // adding `from` gives their place in the old text.
    while (left_count < p.clusters.size() && p.clusters[left_count].text_start < left_kept) {
        if (c_begin + left_count >= c_end || !same_shaping(d, d.clusters[c_begin + left_count], p,
                                                           p.clusters[left_count], std::ptrdiff_t(from))) {
            return false;
        }
        ++left_count;
    }
    std::size_t right_count = 0;
    // The same from the back, where old and new positions also differ by dtext. With from = 10,
    // old_to = 20 and a 12-byte piece, dtext is 2, and the piece's byte 11 is compared with old
    // byte 11 + 10 - 2 = 19.
    while (right_count < p.clusters.size() &&
           p.clusters[p.clusters.size() - 1 - right_count].text_start >= p.text.size() - right_kept) {
        if (right_count >= c_end - c_begin ||
            !same_shaping(d, d.clusters[c_end - 1 - right_count], p,
                          p.clusters[p.clusters.size() - 1 - right_count], std::ptrdiff_t(from) - dtext)) {
            return false;
        }
        ++right_count;
    }
    if (left_count + right_count > p.clusters.size()) {
        return false;
    }

    const std::uint32_t g_begin = glyphs_before(d, c_begin);
    const std::uint32_t g_end = glyphs_before(d, c_end);
    const std::ptrdiff_t dclusters = std::ptrdiff_t(p.clusters.size()) - std::ptrdiff_t(c_end - c_begin);
    const std::ptrdiff_t dglyphs = std::ptrdiff_t(p.glyphs.size()) - std::ptrdiff_t(g_end - g_begin);

    // Placement of the new clusters from where the old ones began; what follows moves by dx.
    const float x_begin = d.cluster_x[c_begin];
    // Summed from the clusters, because the old slice may end at the line's end, where no
    // following cluster_x marks its edge.
    float old_advance = 0;
    for (std::size_t c = c_begin; c < c_end; ++c) {
        old_advance += d.clusters[c].advance;
    }
    std::vector<float> piece_x(p.clusters.size());
    std::vector<Glyph> piece_glyphs;
    piece_glyphs.reserve(p.glyphs.size());
    float x = x_begin;
    for (std::size_t k = 0; k < p.clusters.size(); ++k) {
        const Cluster& c = p.clusters[k];
        piece_x[k] = x;
        // The pen advances glyph by glyph within the cluster, while x advances by the cluster's
        // own advance. y_offset is subtracted because y grows downwards here.
        float pen = x;
        for (std::uint32_t g = 0; g < c.glyph_count; ++g) {
            const ClusterGlyph& cg = p.glyphs[c.glyph_start + g];
            piece_glyphs.push_back({cg.id, pen + cg.x_offset, line.metrics.baseline - cg.y_offset});
            pen += cg.advance;
        }
        x += c.advance;
    }
    // New width minus old: clusters that took 50 and now take 62.5 give dx = 12.5.
    const float dx = (x - x_begin) - old_advance;

    // The run that shows the item on this line.
    GlyphRun* run = nullptr;
    std::size_t run_index = 0;
    for (; run_index < line.items.size(); ++run_index) {
        auto* r = std::get_if<GlyphRun>(&line.items[run_index]);
        // The run must cover the whole replaced range, because its glyph list is edited in one
        // place.
        if (r && r->text_start <= from && old_to <= r->text_end) {
            run = r;
            break;
        }
    }
    if (!run) {
        return false;
    }
    // A run numbers its glyphs from its own start. If the run begins at layout glyph 30, the
    // layout's glyphs [34, 37) are the run's [4, 7).
    const std::uint32_t run_glyphs_before = glyphs_before(d, first_cluster_at(d, run->text_start));
    const std::size_t in_run_begin = g_begin - run_glyphs_before;
    const std::size_t in_run_end = g_end - run_glyphs_before;
    if (in_run_end > run->glyphs.size()) {
        return false;
    }

    // Nothing is refused past this point.
    for (std::size_t g = in_run_end; g < run->glyphs.size(); ++g) {
        run->glyphs[g].x += dx;
    }
    replace_slice(run->glyphs, in_run_begin, in_run_end, std::move(piece_glyphs));
    run->advance += dx;
    run->text_end = std::size_t(std::ptrdiff_t(run->text_end) + dtext);
    // Later runs move as a whole, so their offset changes too; the edited run keeps its offset, as
    // its left edge stays put.
    for (std::size_t i = run_index + 1; i < line.items.size(); ++i) {
        if (auto* r = std::get_if<GlyphRun>(&line.items[i])) {
            r->offset += dx;
            r->text_start = std::size_t(std::ptrdiff_t(r->text_start) + dtext);
            r->text_end = std::size_t(std::ptrdiff_t(r->text_end) + dtext);
            for (Glyph& g : r->glyphs) {
                g.x += dx;
            }
        }
    }
    // Stops at the line's end, since clusters of later lines keep their x.
    for (std::size_t c = c_end; c < range.cluster_end; ++c) {
        d.cluster_x[c] += dx;
    }

    // The unchanged words keep the flags the whole text gave them: line breaking before the
    // first one looks further back than the piece.
    for (std::size_t k = 0; k < left_count; ++k) {
        p.clusters[k].flags = d.clusters[c_begin + k].flags;
    }
    if (left_count == 0 && from > 0 && d.styles[0].style.text_wrap_mode != TextWrapMode::NoWrap) {
        p.clusters.front().flags |= kSoftBreakBefore;  // as after any line feed
    }
    for (Cluster& c : p.clusters) {
        c.text_start += std::uint32_t(from);
        c.text_end += std::uint32_t(from);
        c.glyph_start += g_begin;
        // The piece's single item is absorbed by the existing one, so no item or font is added and
        // the item indices of later clusters stay right.
        c.item = item_index;
    }
    for (std::size_t i = c_end; i < d.clusters.size(); ++i) {
        Cluster& c = d.clusters[i];
        c.text_start = std::uint32_t(std::ptrdiff_t(c.text_start) + dtext);
        c.text_end = std::uint32_t(std::ptrdiff_t(c.text_end) + dtext);
        if (shifts_glyphs(c)) {
            c.glyph_start = std::uint32_t(std::ptrdiff_t(c.glyph_start) + dglyphs);
        }
    }
    // The surrounding item stretches or shrinks in place; items after it just shift.
    item.text_end = std::size_t(std::ptrdiff_t(item.text_end) + dtext);
    for (std::size_t i = item_index + 1; i < d.items.size(); ++i) {
        d.items[i].text_start = std::size_t(std::ptrdiff_t(d.items[i].text_start) + dtext);
        d.items[i].text_end = std::size_t(std::ptrdiff_t(d.items[i].text_end) + dtext);
    }
    for (Paragraph& q : d.paragraphs) {
        // An entry exactly at `from` stays, as it now starts at the new text.
        if (q.text_start > from) {
            q.text_start = std::size_t(std::ptrdiff_t(q.text_start) + dtext);
        }
    }
    for (auto& t : d.tabs) {
        if (t.first >= c_end) {
            t.first = std::uint32_t(std::ptrdiff_t(t.first) + dclusters);
        }
    }
    // Saved because p.clusters is empty of use once moved from, while the levels and visual order
    // still need the count.
    const std::size_t piece_clusters = p.clusters.size();
    replace_slice(d.clusters, c_begin, c_end, std::move(p.clusters));
    replace_slice(d.glyphs, g_begin, g_end, std::move(p.glyphs));
    replace_slice(d.cluster_x, c_begin, c_end, std::move(piece_x));
    replace_slice(d.cluster_level, c_begin, c_end, std::vector<std::uint8_t>(piece_clusters, 0));
    std::vector<std::uint32_t> order(piece_clusters);
    for (std::size_t k = 0; k < piece_clusters; ++k) {
        // Level 0 means plain text order: three clusters at c_begin = 5 give 5, 6, 7.
        order[k] = std::uint32_t(c_begin + k);
    }
    replace_slice(d.visual_order, c_begin, c_end, std::move(order));
    for (std::size_t i = c_begin + piece_clusters; i < d.visual_order.size(); ++i) {
        d.visual_order[i] = std::uint32_t(std::ptrdiff_t(d.visual_order[i]) + dclusters);
    }
    // `range` and `line` refer into vectors that are not resized in this function, so the
    // references still hold after the swaps above.
    range.cluster_end = std::uint32_t(std::ptrdiff_t(range.cluster_end) + dclusters);
    line.text_end = std::size_t(std::ptrdiff_t(line.text_end) + dtext);
    for (std::size_t k = l + 1; k < d.line_ranges.size(); ++k) {
        d.line_ranges[k].cluster_start =
            std::uint32_t(std::ptrdiff_t(d.line_ranges[k].cluster_start) + dclusters);
        d.line_ranges[k].cluster_end =
            std::uint32_t(std::ptrdiff_t(d.line_ranges[k].cluster_end) + dclusters);
        move_line(d.lines[k], 0.0f, dtext);
    }
    d.text.replace(from, old_to - from, p.text);

    // The line's advance ends at its last cluster that is not white space.
    const float total = line.metrics.advance + line.metrics.trailing_whitespace + dx;
    float solid = 0;
    // Searched from the back over the updated range. If nothing but white space is found, the
    // advance is 0 and the full width counts as trailing.
    for (std::size_t c = range.cluster_end; c-- > range.cluster_start;) {
        const Cluster& cl = d.clusters[c];
        if (!(cl.flags & (kWhitespace | kNewline))) {
            solid = d.cluster_x[c] + cl.advance - line.metrics.offset;
            break;
        }
    }
    line.metrics.advance = solid;
    line.metrics.trailing_whitespace = total - solid;
    // Scans the lines again, because the edited one may have been the widest and become narrower.
    d.width = 0;
    for (const Line& each : d.lines) {
        d.width = std::max(d.width, each.metrics.advance);
    }
    return true;
}

}  // namespace rich_text::detail
