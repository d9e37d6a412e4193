// Line breaking, content widths, line metrics and alignment over the shaped clusters.
#include <rich_text/text_layout.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "layout_data.hpp"

namespace rich_text {

using detail::Cluster;
using detail::LineRange;

TextLayout::TextLayout() : data_(std::make_unique<Data>()) {}
TextLayout::TextLayout(const TextLayout& other) : data_(std::make_unique<Data>(*other.data_)) {}
// Moving leaves the source without a Data. The accessors dereference data_ unchecked, so a
// moved-from layout may only be destroyed or assigned to.
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(const TextLayout& other) {
    if (this != &other) {
        data_ = std::make_unique<Data>(*other.data_);
    }
    return *this;
}
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;
TextLayout::~TextLayout() = default;

std::string_view TextLayout::text() const {
    return data_->text;
}
float TextLayout::scale() const {
    return data_->scale;
}
bool TextLayout::is_empty() const {
    return data_->clusters.empty();
}
// Writable, so a caller can resize boxes before lines are broken. Positions already stored in
// lines() are copies and follow only when the lines are placed again.
std::span<InlineBox> TextLayout::inline_boxes() {
    return data_->boxes;
}
std::span<const InlineBox> TextLayout::inline_boxes() const {
    return data_->boxes;
}
std::span<const ResolvedStyleInfo> TextLayout::styles() const {
    return data_->style_infos;
}
// The widest line's indent plus advance, without its trailing white space, as of the last
// placement; not the container's width.
float TextLayout::width() const {
    return data_->width;
}
float TextLayout::height() const {
    return data_->height;
}
std::span<const Line> TextLayout::lines() const {
    return data_->lines;
}

// Only stores the values; indent_for_line applies the scale to the amount later. After a change
// the lines need breaking again, since align alone would move them but keep breaks fitted to the
// old indent.
void TextLayout::set_text_indent(float amount, bool hanging, bool each_line) {
    data_->indent = amount;
    data_->indent_hanging = hanging;
    data_->indent_each_line = each_line;
}

// Stops count from the start of each hard line, so preserved text that does not wrap lines up in
// columns; inline boxes count with their current sizes.
void TextLayout::Data::update_tab_stops() {
    if (tabs.empty()) {
        return;
    }
    float x = 0;
    std::size_t next_tab = 0;
    for (std::uint32_t i = 0; i < clusters.size(); ++i) {
        Cluster& c = clusters[i];
        if (c.flags & detail::kNewline) {
            x = 0;
            continue;
        }
        // The entries pair a cluster index with a stop interval. One cursor walks them beside the
        // clusters, so they have to be in cluster order.
        if (next_tab < tabs.size() && tabs[next_tab].first == i) {
            float interval = tabs[next_tab++].second;
            if (interval > 0) {
                // With stops every 40 and x at 130, the tab advances 30. At exactly 80 the
                // remainder is 0 and it advances the full 40, so a tab on a stop moves to the next
                // one.
                float to_stop = interval - std::fmod(x, interval);
                glyphs[c.glyph_start].advance = to_stop;
                c.advance = to_stop + styles[c.style].letter_spacing;
            }
        }
        x += cluster_advance(c);
    }
}

// Takes the last paragraph that starts at or before the position. The early exit relies on
// paragraphs being sorted by text_start; with none before the position the level is 0, left to
// right.
std::uint8_t TextLayout::Data::paragraph_level(std::size_t text_pos) const {
    std::uint8_t level = 0;
    for (const auto& p : paragraphs) {
        if (p.text_start > text_pos) {
            break;
        }
        level = p.level;
    }
    return level;
}

// The first line, and with each_line every line after a hard break, is indented; hanging swaps
// which lines are.
float TextLayout::Data::indent_for_line(std::size_t line_index, bool after_hard_break) const {
    // With hanging and each_line both set, a line after a hard break counts as first and stays
    // flush, while the wrapped lines that follow it are indented.
    bool first = line_index == 0 || (indent_each_line && after_hard_break);
    bool indented = indent_hanging ? !first : first;
    return indented ? indent * scale : 0.0f;
}

// Const covers only the pointer to Data: refreshing the tab stops rewrites cluster and glyph
// advances, so this call is not purely a read.
ContentWidths TextLayout::calculate_content_widths() const {
    data_->update_tab_stops();  // box sizes may have changed since the last look
    const Data& d = *data_;
    ContentWidths out;
    float line = d.indent_for_line(0, false);
    float line_solid = line;
    float segment = line;
    float segment_solid = line;
    for (const Cluster& c : d.clusters) {
        // The minimum is the widest piece between places a line may break, the maximum the widest
        // hard line. The solid variants lag behind at the last cluster that is not white space,
        // which keeps trailing spaces out of both.
        if (c.flags & (detail::kSoftBreakBefore | detail::kAnywhereBefore)) {
            out.min = std::max(out.min, segment_solid);
            segment = segment_solid = 0;
        }
        if (c.flags & detail::kNewline) {
            out.min = std::max(out.min, segment_solid);
            out.max = std::max(out.max, line_solid);
            line = line_solid = segment = segment_solid = d.indent_for_line(1, true);
            continue;
        }
        float a = d.cluster_advance(c);
        line += a;
        segment += a;
        if (!(c.flags & detail::kWhitespace)) {
            line_solid = line;
            segment_solid = segment;
        }
    }
    out.min = std::max(out.min, segment_solid);
    out.max = std::max(out.max, line_solid);
    // A negative indent can leave a later piece wider than its whole line: indent -10 with pieces
    // of 5 and 20 gives a line of 15 and a piece of 20, so the minimum is cut to 15.
    out.min = std::min(out.min, out.max);
    return out;
}

// Breaks greedily and hands each line to the sink in order, without changing Data. Measuring and
// real breaking both run through here, so they agree on where lines end. The ranges follow on from
// one another without gaps, and no clusters means no lines.
template <class Sink>
void TextLayout::Data::for_each_line(std::optional<float> max_advance, Sink&& sink) const {
    const auto& cs = clusters;
    std::size_t n = cs.size();
    if (n == 0) {
        return;
    }
    // Widths come from running sums, added in cluster order, so breaking is linear in the number
    // of clusters: x is the advance of every cluster before i, start_x and candidate_x the same at
    // the line's start and at the break candidate.
    float x = 0;
    float start_x = 0;
    float candidate_x = 0;
    float limit = max_advance.value_or(std::numeric_limits<float>::infinity());
    std::size_t start = 0;
    std::size_t line_count = 0;
    bool after_hard = false;
    std::size_t candidate = 0;  // where the line may break; none while not past the line's start
    bool has_solid = false;     // the current line holds a cluster that is not white space
    float available = limit - indent_for_line(0, false);  // the current line's room
    auto push_line = [&](std::size_t end, BreakReason reason) {
        LineRange r;
        r.cluster_start = std::uint32_t(start);
        r.cluster_end = std::uint32_t(end);
        sink(r, reason);
        ++line_count;
    };
    auto end_line = [&](std::size_t end, float end_x, BreakReason reason, bool hard) {
        push_line(end, reason);
        start = end;
        start_x = end_x;
        after_hard = hard;
        candidate = 0;
        has_solid = false;
        // push_line has just raised line_count, so it is now the index of the line that begins
        // here. Reading it before the push would give the new line its predecessor's indent.
        available = limit - indent_for_line(line_count, after_hard);
    };
    std::size_t i = 0;
    while (i < n) {
        const Cluster& c = cs[i];
        // Recorded before the width test, so a line can break right in front of the cluster that
        // overflows. A break at the line's own start is not a candidate, as it would leave an
        // empty line.
        if (i > start && (c.flags & detail::kSoftBreakBefore)) {
            candidate = i;
            candidate_x = x;
        }
        const float next_x = x + cluster_advance(c);
        if (c.flags & detail::kNewline) {
            // The newline cluster belongs to the line it ends, hence i + 1.
            end_line(i + 1, next_x, BreakReason::Explicit, true);
            ++i;
            x = next_x;
            continue;
        }
        if (c.flags & detail::kWhitespace) {
            ++i;  // white space hangs past the line end
            x = next_x;
            continue;
        }
        float width = next_x - start_x;
        // A line must already hold a solid cluster before it can break. A single cluster wider
        // than the room is therefore still placed, and the loop moves on instead of breaking at
        // the same spot again.
        if (width > available && i > start && has_solid) {
            if (candidate > start) {
                // Take "aaa bb cccc" with clusters 1 wide, room for 8 and a candidate at 7. The
                // second c reaches 9, so the line ends at 7 and start_x becomes 7. The same
                // cluster is then measured again in the new line, where it reaches 2.
                std::size_t at = candidate;
                end_line(at, candidate_x, BreakReason::Regular, false);
                // Re-examine the clusters after the break in the new line; none of them was a
                // break candidate, so only the solid-cluster marker needs restoring.
                for (std::size_t j = at; j < i; ++j) {
                    if (!(cs[j].flags & detail::kWhitespace)) {
                        has_solid = true;
                    }
                }
                continue;
            }
            // With no candidate and no emergency break allowed here, control falls through and the
            // cluster overflows the line.
            if (c.flags & detail::kEmergencyBefore) {
                end_line(i, x, BreakReason::Emergency, false);
                continue;
            }
        }
        has_solid = true;
        ++i;
        x = next_x;
    }
    bool final_break = cs[n - 1].flags & detail::kNewline;
    // Pushes what is left after the last break. For "a\n" nothing is left, and
    // line_after_final_break decides whether an empty range from 2 to 2 follows.
    if (start < n || line_count == 0 || (final_break && line_after_final_break)) {
        push_line(n, BreakReason::None);
    }
}

void TextLayout::Data::break_lines(std::optional<float> max_advance, std::optional<float> container_width,
                                   Alignment alignment) {
    // Tab advances feed the widths that breaking compares, so they are refreshed first.
    update_tab_stops();
    line_ranges.clear();
    lines.clear();
    for_each_line(max_advance, [&](const LineRange& r, BreakReason reason) {
        line_ranges.push_back(r);
        // The reason has to be stored before build_lines runs, which reads it to choose indents,
        // justification and the place of the line break.
        lines.emplace_back().break_reason = reason;
    });
    build_lines(container_width, alignment);
}

// Also places the lines, at the start side within the widest line, so the layout is usable without
// a call to align.
void TextLayout::break_all_lines(std::optional<float> max_advance) {
    data_->break_lines(max_advance, std::nullopt, Alignment::Start);
}

void TextLayout::break_and_align(std::optional<float> max_advance, std::optional<float> container_width,
                                 Alignment alignment) {
    data_->break_lines(max_advance, container_width, alignment);
}

// Gives the line count, height and baselines that breaking at this width would give, but leaves
// line_ranges and lines as they were; only tab advances are refreshed. An empty layout reports no
// lines, no baselines and height 0.
LineMeasure TextLayout::measure_lines(std::optional<float> max_advance) {
    Data& d = *data_;
    d.update_tab_stops();
    LineMeasure out;
    const float strut_height = d.strut_height();
    float y = 0;
    d.for_each_line(max_advance, [&](const LineRange& r, BreakReason) {
        ++out.line_count;
        Data::LineExtent e = d.line_extent(r, strut_height);
        if (!out.first_baseline) {
            out.first_baseline = y + e.above;
        }
        out.last_baseline = y + e.above;
        y += e.above + e.below;
    });
    out.height = y;
    return out;
}

// Reuses the ranges and break reasons of the last breaking, so the alignment or container can
// change without breaking again. Without a container width the lines align within the widest of
// them.
void TextLayout::align(std::optional<float> container_width, Alignment alignment) {
    data_->build_lines(container_width, alignment);
}

namespace {

// Only the absolute height is multiplied by scale here; the other kinds follow the font size or
// metrics passed in.
float line_height_for(const TextStyle& style, float font_size, float scale, const RunMetrics& m) {
    switch (style.line_height.kind) {
        case LineHeight::Kind::Absolute:
            return style.line_height.value * scale;
        case LineHeight::Kind::FontSizeRelative:
            return style.line_height.value * font_size;
        case LineHeight::Kind::MetricsRelative:
            return style.line_height.value * (m.ascent + m.descent + m.leading);
    }
    return m.ascent + m.descent;
}

}  // namespace

// The line height of the first style over the strut metrics, or 0 without styles. It is the same
// for every line, so callers work it out once and pass it to line_extent.
float TextLayout::Data::strut_height() const {
    return styles.empty() ? 0.0f : line_height_for(styles[0].style, styles[0].font_size, scale, strut);
}

TextLayout::Data::LineExtent TextLayout::Data::line_extent(const LineRange& r, float strut_height) const {
    // The difference between line height and font height is split evenly above and below. Ascent
    // 12, descent 4 and height 20 give 2 on each side, so 14 above and 6 below; height 10 gives
    // -3, so 9 and 1. Starting from the strut gives an empty line its height too.
    float half = (strut_height - (strut.ascent + strut.descent)) / 2;
    LineExtent e{strut.ascent + half, strut.descent + half, strut.ascent, strut.descent};
    std::uint32_t last_item = detail::kNoItem;
    for (std::uint32_t i = r.cluster_start; i < r.cluster_end; ++i) {
        const Cluster& c = clusters[i];
        if (c.box >= 0) {
            const auto& b = boxes[std::size_t(c.box)];
            if (detail::takes_room(b.kind)) {
                // A box without a baseline stands on the line's baseline with its bottom edge, so
                // nothing reaches below. With baseline 8 and height 10 it takes 8 above and 2
                // below.
                float box_above = b.baseline ? *b.baseline : b.height;
                e.above = std::max(e.above, box_above);
                e.below = std::max(e.below, b.height - box_above);
            }
            continue;
        }
        // Clusters of one item share its metrics, so a run of them is measured once.
        if (c.item == detail::kNoItem || c.item == last_item) {
            continue;
        }
        last_item = c.item;
        const detail::Item& it = items[c.item];
        const auto& rs = styles[it.style];
        float lh = line_height_for(rs.style, rs.font_size, scale, it.metrics);
        float h = (lh - (it.metrics.ascent + it.metrics.descent)) / 2;
        // Above and below are maximised separately, so a line can be taller than any of its runs:
        // 14 over 6 beside 12 over 9 gives 23.
        e.above = std::max(e.above, it.metrics.ascent + h);
        e.below = std::max(e.below, it.metrics.descent + h);
        e.max_ascent = std::max(e.max_ascent, it.metrics.ascent);
        e.max_descent = std::max(e.max_descent, it.metrics.descent);
    }
    return e;
}

// Places the lines already held in line_ranges, so breaking must come first. The per-cluster
// tables are reset and filled again on each call, which makes it repeatable with another
// alignment.
void TextLayout::Data::build_lines(std::optional<float> container_width, Alignment alignment) {
    const std::size_t count = line_ranges.size();
    // When the counts match, the entries stay and keep their break reasons, which aligning again
    // depends on.
    if (lines.size() != count) {
        lines.assign(count, Line{});
    }
    cluster_x.assign(clusters.size(), 0.0f);
    visual_order.assign(clusters.size(), 0);
    cluster_level.assign(clusters.size(), 0);
    has_rtl = false;
    width = height = 0;

    // Pass 1: advances and widths, which alignment needs before anything is placed.
    for (std::size_t l = 0; l < count; ++l) {
        auto& r = line_ranges[l];
        bool after_hard = l > 0 && lines[l - 1].break_reason == BreakReason::Explicit;
        r.indent = indent_for_line(l, after_hard);
        float total = 0, solid = 0;
        for (std::uint32_t i = r.cluster_start; i < r.cluster_end; ++i) {
            const Cluster& c = clusters[i];
            if (c.flags & detail::kNewline) {
                continue;
            }
            total += cluster_advance(c);
            // solid catches up with total at each cluster that is not white space. For "ab c" and
            // two spaces, all 1 wide, it ends at 4 with total 6: inner spaces count and the 2
            // trailing ones do not.
            if (!(c.flags & detail::kWhitespace)) {
                solid = total;
            }
        }
        lines[l].metrics.advance = solid;
        lines[l].metrics.trailing_whitespace = total - solid;
        width = std::max(width, r.indent + solid);
    }
    float container = container_width.value_or(width);

    const float strut_height = this->strut_height();
    float y = 0;
    std::vector<std::uint32_t> order;
    struct Segment {
        std::uint32_t start, end;  // cluster range, logical
        std::uint8_t level;
    };
    std::vector<Segment> segments;
    for (std::size_t l = 0; l < count; ++l) {
        auto& r = line_ranges[l];
        Line& line = lines[l];
        line.items.clear();
        // The empty line after a final break starts past the last cluster, so it takes the end of
        // the text.
        line.text_start =
            r.cluster_start < clusters.size() ? clusters[r.cluster_start].text_start : text.size();
        line.text_end =
            r.cluster_end > r.cluster_start ? clusters[r.cluster_end - 1].text_end : line.text_start;
        r.base_level = paragraph_level(line.text_start);
        bool rtl = r.base_level & 1;
        line.right_to_left = rtl;

        const LineExtent e = line_extent(r, strut_height);
        const float above = e.above, below = e.below, max_ascent = e.max_ascent, max_descent = e.max_descent;
        line.metrics.min_coord = y;
        line.metrics.baseline = y + above;
        line.metrics.max_coord = y + above + below;
        line.metrics.line_height = above + below;
        line.metrics.ascent = max_ascent;
        line.metrics.descent = max_descent;
        // Negative when the line height is smaller than the tallest ascent and descent together.
        line.metrics.leading = line.metrics.line_height - max_ascent - max_descent;
        y += above + below;

        // Horizontal placement.
        Alignment a = alignment;
        bool justify = false;
        if (a == Alignment::Justify) {
            // Only lines that wrapped are stretched; one ended by a hard break or by the end of
            // the text keeps start alignment.
            justify =
                line.break_reason == BreakReason::Regular || line.break_reason == BreakReason::Emergency;
            a = Alignment::Start;
        }
        // Start and End depend on the paragraph's direction; after this step only Left, Right and
        // Center remain.
        if (a == Alignment::Start) {
            a = rtl ? Alignment::Right : Alignment::Left;
        } else if (a == Alignment::End) {
            a = rtl ? Alignment::Left : Alignment::Right;
        }
        // The advance leaves out trailing white space, so hanging spaces take nothing from the
        // free room. The value is negative when the line overflows its container.
        float free = container - r.indent - line.metrics.advance;
        float offset = rtl ? 0 : r.indent;
        if (a == Alignment::Right) {
            offset += free;
        } else if (a == Alignment::Center) {
            offset += free / 2;
        }
        // Trailing white space (and the line break) sits at the paragraph's level and takes no
        // justification.
        std::uint32_t solid_end = r.cluster_start;
        for (std::uint32_t i = r.cluster_start; i < r.cluster_end; ++i) {
            if (!(clusters[i].flags & (detail::kWhitespace | detail::kNewline))) {
                solid_end = i + 1;
            }
        }
        r.justify_extra = 0;
        if (justify && free > 0) {
            // Free room of 30 over 3 separators adds 10 to each. With no separator justify_extra
            // stays 0 and the line is not stretched. The range counted here must match the test
            // used while placing clusters, or the shares would not add up to the free room.
            std::size_t separators = 0;
            for (std::uint32_t i = r.cluster_start; i < solid_end; ++i) {
                separators += (clusters[i].flags & detail::kWordSeparator) ? 1 : 0;
            }
            if (separators > 0) {
                r.justify_extra = free / float(separators);
            }
        }
        if (rtl && justify && r.justify_extra > 0) {
            offset = 0;
        } else if (justify && r.justify_extra > 0) {
            offset = r.indent;
        }
        line.metrics.offset = offset;

        segments.clear();
        for (std::uint32_t i = r.cluster_start; i < r.cluster_end; ++i) {
            const Cluster& c = clusters[i];
            std::uint8_t level =
                (i >= solid_end || c.item == detail::kNoItem) ? r.base_level : items[c.item].level;
            cluster_level[i] = level;
            has_rtl = has_rtl || (level & 1);
            // A segment grows only within one item and level, and a box stands alone, so each
            // segment becomes at most one glyph run or one box.
            if (!segments.empty() && segments.back().level == level &&
                (c.box < 0 && clusters[segments.back().end - 1].box < 0) &&
                clusters[segments.back().end - 1].item == c.item) {
                segments.back().end = i + 1;
            } else {
                segments.push_back({i, i + 1, level});
            }
        }
        // Visual order: reverse every maximal sequence at or above each odd level, highest first.
        order.resize(segments.size());
        for (std::uint32_t s = 0; s < segments.size(); ++s) {
            order[s] = s;
        }
        std::uint8_t max_level = 0, min_odd = 255;
        for (const auto& s : segments) {
            max_level = std::max(max_level, s.level);
            if (s.level & 1) {
                min_odd = std::min(min_odd, s.level);
            }
        }
        // Segments A to E at levels 0, 1, 2, 1, 0 first reverse C alone, then B to D, giving A D C
        // B E. Without an odd level min_odd stays 255 and nothing is reversed.
        for (int lv = max_level; lv >= int(min_odd) && lv > 0; --lv) {
            std::size_t s = 0;
            while (s < order.size()) {
                if (segments[order[s]].level >= lv) {
                    std::size_t e = s;
                    while (e < order.size() && segments[order[e]].level >= lv) {
                        ++e;
                    }
                    std::reverse(order.begin() + std::ptrdiff_t(s), order.begin() + std::ptrdiff_t(e));
                    s = e;
                } else {
                    ++s;
                }
            }
        }
        // The line break stands at the line's end in the paragraph's direction, even where other
        // paragraph separators (a carriage return) put text of another direction on the line.
        if (line.break_reason == BreakReason::Explicit && !order.empty()) {
            // The newline is the line's last cluster, so it lies in the logically last segment.
            // Rotating moves that segment to the left end for right-to-left and to the right end
            // otherwise, and keeps the others in order.
            std::uint32_t last = std::uint32_t(segments.size() - 1);
            auto at = std::find(order.begin(), order.end(), last);
            if (rtl) {
                std::rotate(order.begin(), at, at + 1);
            } else {
                std::rotate(at, at + 1, order.end());
            }
        }
        float x = offset;
        // Each line fills the slots of visual_order from its own cluster_start on, so lines do not
        // overlap there.
        std::uint32_t visual = r.cluster_start;
        line.items.reserve(order.size());
        for (std::uint32_t s : order) {
            const Segment& seg = segments[s];
            const Cluster& first = clusters[seg.start];
            bool seg_rtl = seg.level & 1;
            if (first.box >= 0) {
                const auto& b = boxes[std::size_t(first.box)];
                cluster_x[seg.start] = x;
                visual_order[visual++] = seg.start;
                PositionedInlineBox pb;
                pb.id = b.id;
                pb.index = b.index;
                pb.kind = b.kind;
                pb.x = x;
                if (detail::takes_room(b.kind)) {
                    pb.width = b.width;
                    pb.height = b.height;
                    pb.y = line.metrics.baseline - (b.baseline ? *b.baseline : b.height);
                    x += b.width;
                } else {
                    // A box that takes no room is pinned to the line's top at the current x and
                    // leaves x unchanged for what follows.
                    pb.y = line.metrics.min_coord;
                }
                line.items.emplace_back(pb);
                continue;
            }
            // Segments without a font still go through the loop below, because their clusters need
            // x positions and visual slots even though no run is stored.
            bool shaped = first.item != detail::kNoItem && items[first.item].font >= 0;
            GlyphRun run;
            if (first.item != detail::kNoItem) {
                const detail::Item& it = items[first.item];
                run.style_index = it.style;
                run.brush = style_infos[it.style].brush;
                run.font_size = styles[it.style].font_size;
                run.synthesis = it.synthesis;
                run.metrics = it.metrics;
                if (it.font >= 0) {
                    run.font = fonts[std::size_t(it.font)].data;
                    run.normalized_coords = fonts[std::size_t(it.font)].coords;
                }
            } else {
                run.style_index = first.style;
                run.brush = style_infos[first.style].brush;
            }
            run.bidi_level = seg.level;
            run.offset = x;
            run.baseline = line.metrics.baseline;
            run.text_start = clusters[seg.start].text_start;
            run.text_end = clusters[seg.end - 1].text_end;
            std::uint32_t glyph_total = 0;
            for (std::uint32_t ci = seg.start; ci < seg.end; ++ci) {
                glyph_total += clusters[ci].glyph_count;
            }
            run.glyphs.reserve(glyph_total);
            for (std::uint32_t k = 0; k < seg.end - seg.start; ++k) {
                // x grows rightwards, so a right-to-left segment is walked from its logical end.
                // Glyphs inside a cluster are taken in stored order in both directions.
                std::uint32_t ci = seg_rtl ? seg.end - 1 - k : seg.start + k;
                const Cluster& c = clusters[ci];
                cluster_x[ci] = x;
                visual_order[visual++] = ci;
                float pen = x;
                for (std::uint32_t g = 0; g < c.glyph_count; ++g) {
                    const auto& cg = glyphs[c.glyph_start + g];
                    // y grows downwards on the page, so a positive glyph offset is subtracted to
                    // raise the glyph.
                    run.glyphs.push_back({cg.id, pen + cg.x_offset, line.metrics.baseline - cg.y_offset});
                    pen += cg.advance;
                }
                // Moves on by the cluster's advance, not by the pen, since it may include letter
                // spacing that the glyph advances lack, as it does for tabs.
                x += c.advance;
                if (r.justify_extra > 0 && ci < solid_end && (c.flags & detail::kWordSeparator)) {
                    x += r.justify_extra;
                }
            }
            // Taken from the distance covered, so it includes the room added by justification.
            run.advance = x - run.offset;
            // Line breaks and runs without a font carry no glyphs; they stay out of the item list.
            if (shaped) {
                line.items.emplace_back(std::move(run));
            }
        }
    }
    height = y;
}

}  // namespace rich_text
