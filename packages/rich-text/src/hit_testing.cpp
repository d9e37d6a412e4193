// Point-to-cluster lookups, caret rectangles and selection rectangles.
#include <algorithm>
#include <cmath>
#include <limits>

#include <rich_text/text_layout.hpp>

#include "layout_data.hpp"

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
    std::uint8_t level = c.item != detail::kNoItem ? d.items[c.item].level : r.base_level;
    hit.rtl = level & 1;
    hit.is_inline_box = c.box >= 0;
    if (c.glyph_count > 0) {
        hit.style_index = c.style;
    }
    hit.last_of_hard_broken_line = d.lines[line].break_reason == BreakReason::Explicit && ci + 1 == r.cluster_end;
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

Rect TextLayout::cursor_rect(std::size_t offset, Affinity affinity, float width) const {
    const Data& d = *data_;
    if (d.lines.empty()) {
        float h = d.strut.ascent + d.strut.descent;
        return Rect{0, 0, width, h};
    }
    std::size_t l = line_of(offset, affinity);
    const Line& line = d.lines[l];
    const auto& r = d.line_ranges[l];
    float x = line.metrics.offset;
    bool found = false;
    auto level_of = [&](const Cluster& c) {
        return c.item != detail::kNoItem ? d.items[c.item].level : r.base_level;
    };
    for (std::uint32_t i = r.cluster_start; i < r.cluster_end && !found; ++i) {
        const Cluster& c = d.clusters[i];
        if (c.text_start == offset) {
            x = (level_of(c) & 1) ? d.cluster_x[i] + d.cluster_advance(c) : d.cluster_x[i];
            found = true;
        }
    }
    for (std::uint32_t i = r.cluster_end; i-- > r.cluster_start && !found;) {
        const Cluster& c = d.clusters[i];
        if (c.text_end == offset || (c.text_start < offset && offset < c.text_end)) {
            x = (level_of(c) & 1) ? d.cluster_x[i] : d.cluster_x[i] + d.cluster_advance(c);
            found = true;
        }
    }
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
        float lo = std::numeric_limits<float>::infinity(), hi = -lo;
        for (std::uint32_t i = r.cluster_start; i < r.cluster_end; ++i) {
            const Cluster& c = d.clusters[i];
            bool inside = c.text_start < end && start < c.text_end;
            bool box_inside = c.box >= 0 && start <= c.text_start && c.text_start < end;
            if (inside || box_inside) {
                lo = std::min(lo, d.cluster_x[i]);
                hi = std::max(hi, d.cluster_x[i] + d.cluster_advance(c));
            }
        }
        if (lo > hi) {
            lo = hi = line.metrics.offset;
        }
        out.push_back(Rect{lo, line.metrics.min_coord, hi, line.metrics.max_coord});
    }
    return out;
}

}  // namespace rich_text
