// Point-to-cluster lookups, caret rectangles and selection rectangles.
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include <rich_text/text_layout.hpp>

#include "layout_data.hpp"
#include "text_boundaries.hpp"

namespace rich_text {

using detail::Cluster;

std::size_t ClusterHit::caret_offset() const {
    std::size_t start = run_text_start + cluster_offset;
    bool after = rtl ? side == Side::Left : side == Side::Right;
    if (after && last_of_hard_broken_line) {
        after = false;
    }
    return after ? start + cluster_length : start;
}

namespace {

std::optional<std::size_t> line_for_y(const TextLayout::Data& d, float y) {
    if (d.lines.empty()) {
        return std::nullopt;
    }
    if (y < 0) {
        return 0;
    }
    for (std::size_t l = 0; l < d.lines.size(); ++l) {
        if (y < d.lines[l].metrics.max_coord) {
            return l;
        }
    }
    return d.lines.size() - 1;
}

ClusterHit make_hit(const TextLayout::Data& d, std::size_t line, std::uint32_t ci, float x) {
    const Cluster& c = d.clusters[ci];
    const auto& r = d.line_ranges[line];
    ClusterHit hit;
    hit.line = line;
    float adv = d.cluster_advance(c);
    hit.side = x < d.cluster_x[ci] + adv / 2 ? Side::Left : Side::Right;
    hit.rtl = d.cluster_level[ci] & 1;  // as placed: trailing white space sits at the paragraph's level
    hit.is_inline_box = c.box >= 0;
    if (c.glyph_count > 0) {
        hit.style_index = c.style;
    }
    hit.last_of_hard_broken_line =
        d.lines[line].break_reason == BreakReason::Explicit && ci + 1 == r.cluster_end;
    hit.run_text_start = c.text_start;
    for (const auto& item : d.lines[line].items) {
        if (const auto* run = std::get_if<GlyphRun>(&item)) {
            if (run->text_start <= c.text_start && c.text_end <= run->text_end) {
                hit.run_text_start = run->text_start;
                break;
            }
        }
    }
    hit.cluster_offset = c.text_start - hit.run_text_start;
    hit.cluster_length = c.text_end - c.text_start;
    return hit;
}

}  // namespace

std::optional<ClusterHit> TextLayout::cluster_at_point(float x, float y) const {
    const Data& d = *data_;
    auto line = line_for_y(d, y);
    if (!line) {
        return std::nullopt;
    }
    const auto& r = d.line_ranges[*line];
    for (std::uint32_t i = r.cluster_start; i < r.cluster_end; ++i) {
        float adv = d.cluster_advance(d.clusters[i]);
        if (adv > 0 && x >= d.cluster_x[i] && x < d.cluster_x[i] + adv) {
            return make_hit(d, *line, i, x);
        }
    }
    return std::nullopt;
}

std::optional<ClusterHit> TextLayout::nearest_cluster_at_point(float x, float y) const {
    const Data& d = *data_;
    auto line = line_for_y(d, y);
    if (!line) {
        return std::nullopt;
    }
    const auto& r = d.line_ranges[*line];
    std::optional<std::uint32_t> best;
    float best_distance = std::numeric_limits<float>::infinity();
    bool best_has_width = false;
    for (std::uint32_t i = r.cluster_start; i < r.cluster_end; ++i) {
        float left = d.cluster_x[i];
        float adv = d.cluster_advance(d.clusters[i]);
        float distance = x < left ? left - x : (x > left + adv ? x - (left + adv) : 0.0f);
        bool has_width = adv > 0;
        if (distance < best_distance || (distance == best_distance && has_width && !best_has_width)) {
            best = i;
            best_distance = distance;
            best_has_width = has_width;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return make_hit(d, *line, *best, x);
}

std::size_t TextLayout::text_offset_at_point(float x, float y) const {
    auto hit = nearest_cluster_at_point(x, y);
    if (!hit) {
        return data_->lines.empty() ? 0 : data_->lines[line_for_y(*data_, y).value_or(0)].text_start;
    }
    return hit->caret_offset();
}

std::size_t TextLayout::line_of(std::size_t offset, Affinity affinity) const {
    const Data& d = *data_;
    for (std::size_t l = 0; l < d.lines.size(); ++l) {
        const Line& line = d.lines[l];
        if (offset < line.text_end || l + 1 == d.lines.size()) {
            if (affinity == Affinity::Upstream && l > 0 && offset == line.text_start &&
                d.lines[l - 1].break_reason != BreakReason::Explicit) {
                return l - 1;
            }
            return l;
        }
    }
    return 0;
}

namespace {

// The line's clusters left to right, without its line break: the break sits at the line's end in
// the paragraph's direction and is no place a caret can step over.
std::span<const std::uint32_t> visual_clusters(const TextLayout::Data& d, std::size_t line) {
    const auto& r = d.line_ranges[line];
    std::span<const std::uint32_t> all(d.visual_order.data() + r.cluster_start,
                                       r.cluster_end - r.cluster_start);
    if (d.lines[line].break_reason == BreakReason::Explicit && !all.empty()) {
        return (r.base_level & 1) ? all.subspan(1) : all.first(all.size() - 1);
    }
    return all;
}

bool is_rtl(const TextLayout::Data& d, std::uint32_t cluster) {
    return d.cluster_level[cluster] & 1;
}

// Where a caret stands on its line: x, and the stop, the number of the line's clusters (line
// break excluded) to its left.
struct CaretSpot {
    std::size_t line = 0;
    std::size_t stop = 0;
    float x = 0;
    // The cluster holding the caret between two of its characters (a ligature), if so.
    std::optional<std::uint32_t> inside;
};

CaretSpot caret_spot(const TextLayout::Data& d, std::size_t line, Caret caret) {
    const auto& r = d.line_ranges[line];
    const std::size_t offset = caret.offset;
    // The cluster the caret sticks to, and whether the caret stands before it in text order.
    std::optional<std::uint32_t> cluster;
    bool before = true;
    bool inside = false;
    auto find_after = [&] {
        for (std::uint32_t i = r.cluster_start; i < r.cluster_end; ++i) {
            const Cluster& c = d.clusters[i];
            if (c.text_start == offset && (c.text_end > offset || c.box >= 0)) {
                cluster = i;
                before = true;
                return;
            }
        }
    };
    auto find_before = [&] {
        for (std::uint32_t i = r.cluster_end; i-- > r.cluster_start;) {
            const Cluster& c = d.clusters[i];
            if (c.text_end == offset && (c.text_start < offset || c.box >= 0)) {
                cluster = i;
                before = false;
                return;
            }
        }
    };
    if (caret.affinity == Affinity::Upstream) {
        find_before();
        if (!cluster) {
            find_after();
        }
    } else {
        find_after();
        if (!cluster) {
            find_before();
        }
    }
    if (!cluster) {
        for (std::uint32_t i = r.cluster_start; i < r.cluster_end && !cluster; ++i) {
            const Cluster& c = d.clusters[i];
            if (c.text_start < offset && offset < c.text_end) {
                cluster = i;
                inside = true;
            }
        }
    }
    CaretSpot spot;
    spot.line = line;
    spot.x = d.lines[line].metrics.offset;
    if (!cluster) {
        return spot;
    }
    const Cluster& c = d.clusters[*cluster];
    bool rtl = is_rtl(d, *cluster);
    if (inside) {
        // Characters share the cluster's width in proportion to their bytes.
        float part = float(offset - c.text_start) / float(c.text_end - c.text_start) * d.cluster_advance(c);
        spot.x = rtl ? d.cluster_x[*cluster] + d.cluster_advance(c) - part : d.cluster_x[*cluster] + part;
        spot.inside = *cluster;
        auto visual = visual_clusters(d, line);
        auto at = std::find(visual.begin(), visual.end(), *cluster);
        spot.stop = std::min(std::size_t(at - visual.begin()), visual.size());
        return spot;
    }
    bool left_edge = before != rtl;
    spot.x = left_edge ? d.cluster_x[*cluster] : d.cluster_x[*cluster] + d.cluster_advance(c);
    auto visual = visual_clusters(d, line);
    if (c.flags & detail::kNewline) {
        spot.stop = (r.base_level & 1) ? 0 : visual.size();
        return spot;
    }
    auto at = std::find(visual.begin(), visual.end(), *cluster);
    spot.stop = std::min(std::size_t(at - visual.begin()) + (left_edge ? 0 : 1), visual.size());
    return spot;
}

// The caret at a cluster's left or right edge on screen.
Caret edge_caret(const TextLayout::Data& d, std::uint32_t cluster, Side edge) {
    const Cluster& c = d.clusters[cluster];
    bool at_text_end = (edge == Side::Right) != is_rtl(d, cluster);
    return at_text_end ? Caret{c.text_end, Affinity::Upstream} : Caret{c.text_start, Affinity::Downstream};
}

// One character further in a direction from `from`, a position at an edge of or inside the
// cluster: the next character boundary inside it, or else its far edge.
Caret step_through(const TextLayout::Data& d, std::uint32_t cluster, std::size_t from, Side direction) {
    const Cluster& c = d.clusters[cluster];
    bool forward = (direction == Side::Right) != is_rtl(d, cluster);
    if (c.text_end - c.text_start > 1) {
        std::size_t next =
            forward ? detail::next_grapheme(d.text, from) : detail::previous_grapheme(d.text, from);
        if (next > c.text_start && next < c.text_end) {
            return Caret{next, Affinity::Downstream};
        }
    }
    return edge_caret(d, cluster, direction);
}

// Into the cluster on one side of a caret that stands at its edge.
Caret step_over(const TextLayout::Data& d, std::uint32_t cluster, Side direction) {
    const Cluster& c = d.clusters[cluster];
    bool forward = (direction == Side::Right) != is_rtl(d, cluster);
    return step_through(d, cluster, forward ? c.text_start : c.text_end, direction);
}

// Downstream wherever it shows the caret at the same place, so plain left-to-right text keeps
// downstream carets.
Caret same_place_downstream(const TextLayout& layout, const TextLayout::Data& d, Caret caret) {
    if (caret.affinity == Affinity::Downstream) {
        return caret;
    }
    std::size_t line = layout.line_of(caret.offset, Affinity::Upstream);
    Caret down{caret.offset, Affinity::Downstream};
    if (layout.line_of(caret.offset, Affinity::Downstream) != line) {
        return caret;
    }
    // The same place: no cluster between the two on screen (a justified space's gap may be).
    CaretSpot a = caret_spot(d, line, down), b = caret_spot(d, line, caret);
    return a.stop == b.stop || a.x == b.x ? down : caret;
}

// As above; and a move that steps over the last cluster of a soft-wrapped line goes on to the
// next line's start, the same text position, when that is where the next line begins on screen.
Caret normalized(const TextLayout& layout, const TextLayout::Data& d, Caret caret) {
    caret = same_place_downstream(layout, d, caret);
    if (caret.affinity == Affinity::Downstream) {
        return caret;
    }
    std::size_t line = layout.line_of(caret.offset, Affinity::Upstream);
    CaretSpot up = caret_spot(d, line, caret);
    Caret down{caret.offset, Affinity::Downstream};
    std::size_t down_line = layout.line_of(caret.offset, Affinity::Downstream);
    const Line& l = d.lines[line];
    bool soft = l.break_reason == BreakReason::Regular || l.break_reason == BreakReason::Emergency;
    if (!soft || caret.offset != l.text_end || down_line == line) {
        return caret;
    }
    auto edge_stop = [&](std::size_t at, bool far) {
        bool rtl = d.line_ranges[at].base_level & 1;
        return rtl == far ? 0 : visual_clusters(d, at).size();
    };
    bool at_line_end = up.stop == edge_stop(line, true);
    bool at_next_start = caret_spot(d, down_line, down).stop == edge_stop(down_line, false);
    return at_line_end && at_next_start ? down : caret;
}

}  // namespace

bool TextLayout::has_right_to_left() const {
    return data_->has_rtl;
}

Caret TextLayout::caret_at_point(float x, float y) const {
    auto hit = nearest_cluster_at_point(x, y);
    if (!hit) {
        return Caret{text_offset_at_point(x, y), Affinity::Downstream};
    }
    bool after =
        (hit->rtl ? hit->side == Side::Left : hit->side == Side::Right) && !hit->last_of_hard_broken_line;
    Caret caret{hit->caret_offset(), after ? Affinity::Upstream : Affinity::Downstream};
    if (line_of(caret.offset, caret.affinity) != hit->line) {
        caret.affinity = after ? Affinity::Downstream : Affinity::Upstream;
    }
    return same_place_downstream(*this, *data_, caret);
}

Caret TextLayout::caret_moved_visually(Caret from, Side direction) const {
    const Data& d = *data_;
    if (d.lines.empty()) {
        return from;
    }
    std::size_t line = line_of(from.offset, from.affinity);
    CaretSpot spot = caret_spot(d, line, from);
    auto visual = visual_clusters(d, line);
    bool right = direction == Side::Right;
    if (spot.inside) {
        return normalized(*this, d, step_through(d, *spot.inside, from.offset, direction));
    }
    if (right && spot.stop < visual.size()) {
        return normalized(*this, d, step_over(d, visual[spot.stop], direction));
    }
    if (!right && spot.stop > 0) {
        return normalized(*this, d, step_over(d, visual[spot.stop - 1], direction));
    }
    // Off the line's edge: on to the facing edge of the line before or after it.
    bool rtl_paragraph = d.line_ranges[line].base_level & 1;
    bool to_next_line = right != rtl_paragraph;
    if (to_next_line ? line + 1 >= d.lines.size() : line == 0) {
        return from;
    }
    std::size_t next = to_next_line ? line + 1 : line - 1;
    auto next_visual = visual_clusters(d, next);
    if (next_visual.empty()) {
        return Caret{d.lines[next].text_start, Affinity::Downstream};
    }
    std::uint32_t edge_cluster = right ? next_visual.front() : next_visual.back();
    Side back = right ? Side::Left : Side::Right;
    Caret edge = edge_caret(d, edge_cluster, back);
    if (edge.offset == from.offset) {
        // A soft wrap: the facing edge is the text position the caret left, so step over the
        // first cluster there too.
        edge = step_over(d, edge_cluster, direction);
    }
    return normalized(*this, d, edge);
}

Rect TextLayout::cursor_rect(std::size_t offset, Affinity affinity, float width) const {
    const Data& d = *data_;
    if (d.lines.empty()) {
        float h = d.strut.ascent + d.strut.descent;
        return Rect{0, 0, width, h};
    }
    std::size_t l = line_of(offset, affinity);
    const Line& line = d.lines[l];
    float x = caret_spot(d, l, Caret{offset, affinity}).x;
    return Rect{x, line.metrics.min_coord, x + width, line.metrics.max_coord};
}

std::vector<Rect> TextLayout::selection_rects(std::size_t start, std::size_t end) const {
    const Data& d = *data_;
    std::vector<Rect> out;
    if (start > end) {
        std::swap(start, end);
    }
    if (start == end) {
        return out;
    }
    for (std::size_t l = 0; l < d.lines.size(); ++l) {
        const Line& line = d.lines[l];
        bool touches = line.text_start < end && start < std::max(line.text_end, line.text_start + 1);
        if (!touches) {
            continue;
        }
        const auto& r = d.line_ranges[l];
        std::size_t first_piece = out.size();
        bool open = false;
        // Left to right over the line: every run of selected clusters with nothing unselected
        // between them on screen is one rectangle (justification gaps between them included).
        for (std::uint32_t k = r.cluster_start; k < r.cluster_end; ++k) {
            std::uint32_t i = d.visual_order[k];
            const Cluster& c = d.clusters[i];
            bool inside = c.box >= 0 ? (start <= c.text_start && c.text_start < end)
                                     : (c.text_start < end && start < c.text_end);
            float x0 = d.cluster_x[i], x1 = x0 + d.cluster_advance(c);
            if (!inside) {
                // Something of zero width shows no gap and splits nothing.
                open = open && x1 <= x0;
                continue;
            }
            if (open) {
                out.back().x1 = std::max(out.back().x1, x1);
            } else {
                out.push_back(Rect{x0, line.metrics.min_coord, x1, line.metrics.max_coord});
            }
            open = true;
        }
        if (out.size() == first_piece) {
            out.push_back(Rect{line.metrics.offset, line.metrics.min_coord, line.metrics.offset,
                               line.metrics.max_coord});
        }
    }
    return out;
}

}  // namespace rich_text
