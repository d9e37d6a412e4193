/*
 * Turns CSS grid templates and item placements into track lists and concrete cell ranges.
 * expand_template flattens repetitions into a GridAxisShape; place_items then adds template areas
 * to it, resolves each item per axis through AxisResolver, and finds room for auto-placed items
 * with Occupancy. In between, lines are signed coordinates where 0 is the first explicit line and
 * negatives lie before it; results are shifted so that the first implicit line becomes 0.
 * absolute_lines reads the implicit counts that place_items stores in the shape, so it has to run
 * after it.
 */
#include "grid_placement.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace box_layout::detail {

namespace {

// Bounds line coordinates on both sides of zero, and also ends the placement searches, which would
// otherwise have no upper stop on a crowded grid.
constexpr std::int32_t coord_limit = max_grid_tracks;

// Takes 64 bits so that callers can add a line and a span or count first and clamp afterwards,
// without the sum overflowing 32 bits.
std::int32_t clamp_coord(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -coord_limit, coord_limit));
}

void append_names(LineNames& to, const LineNames& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// The size a repeated track counts for when working out how many repetitions fit.
std::optional<float> fixed_size(const TrackSizing& t, float basis, const ResolveLength& resolve) {
    // The maximum wins over the minimum when both are fixed; a track with a fixed minimum and a
    // flexible maximum counts as its minimum. With neither fixed there is no size to divide by,
    // and the result is empty.
    if (t.max.kind == MaxTrackSizing::Kind::Fixed)
        return resolve(t.max.fixed, basis);
    if (t.min.kind == MinTrackSizing::Kind::Fixed)
        return resolve(t.min.fixed, basis);
    return std::nullopt;
}

}  // namespace

// Builds tracks, from_auto_fit and names in step: one from_auto_fit flag per track, and always one
// more names entry than tracks, since a line lies on each side of every track. The rest of the
// code indexes names by line and depends on this.
GridAxisShape expand_template(const std::vector<GridTemplateComponent>& components,
                              const std::vector<LineNames>& line_names, std::optional<float> fill_space,
                              float gap, const ResolveLength& resolve) {
    GridAxisShape shape;
    auto outer_names = [&](std::size_t line) -> LineNames {
        return line < line_names.size() ? line_names[line] : LineNames{};
    };
    // How many times an auto repetition fits: every other track counts for its fixed size.
    std::int32_t auto_count = 1;
    for (const GridTemplateComponent& c : components) {
        const auto* rep = std::get_if<GridRepetition>(&c);
        // Only an auto repetition with a known space to fill and at least one track needs
        // counting; otherwise auto_count stays 1.
        if (!rep || rep->kind == GridRepetition::Kind::Count || !fill_space || rep->tracks.empty())
            continue;
        float space = *fill_space;
        float others = 0;
        std::int32_t other_count = 0;
        for (const GridTemplateComponent& o : components) {
            if (const auto* t = std::get_if<TrackSizing>(&o)) {
                others += fixed_size(*t, space, resolve).value_or(0);
                ++other_count;
            }
        }
        float per = 0;
        bool all_fixed = true;
        for (const TrackSizing& t : rep->tracks) {
            std::optional<float> f = fixed_size(t, space, resolve);
            if (!f)
                all_fixed = false;
            // Negative sizes count as zero so that they can't shrink the unit and inflate the
            // repetition count.
            per += std::max(f.value_or(0), 0.0f);
        }
        auto k = static_cast<float>(rep->tracks.size());
        // Each repetition brings as many gaps as tracks. A unit of zero or less, or a track
        // without a fixed size, leaves the count at 1, which also keeps the division below
        // meaningful.
        float unit = per + gap * k;
        if (!all_fixed || unit <= 0)
            break;
        // N tracks have only N - 1 gaps, so one gap is given back. With space 500, gap 10, one
        // other track of 100 and a repeated track of 90: room is 500 - 100 - 10 + 10 = 400, the
        // unit is 100, and 4 repetitions fill exactly 100 + 360 + 40 = 500.
        float room = space - others - gap * static_cast<float>(other_count) + gap;
        float n = std::floor(room / unit);
        std::int32_t limit = max_grid_tracks / static_cast<std::int32_t>(rep->tracks.size());
        // The minimum is taken while still in float, so a huge quotient from a tiny unit is cut
        // down before the conversion to an integer.
        auto_count = n >= 1 ? static_cast<std::int32_t>(std::min<float>(n, static_cast<float>(limit))) : 1;
        break;
    }

    shape.names.push_back(outer_names(0));
    for (std::size_t ci = 0; ci < components.size(); ++ci) {
        const GridTemplateComponent& c = components[ci];
        if (const auto* t = std::get_if<TrackSizing>(&c)) {
            if (shape.explicit_count() >= max_grid_tracks)
                break;
            shape.tracks.push_back(*t);
            shape.from_auto_fit.push_back(false);
            shape.names.push_back(outer_names(ci + 1));
            continue;
        }
        const auto& rep = std::get<GridRepetition>(c);
        std::int32_t times =
            rep.kind == GridRepetition::Kind::Count ? std::max<std::int32_t>(rep.count, 1) : auto_count;
        bool fit = rep.kind == GridRepetition::Kind::AutoFit;
        auto rep_names = [&](std::size_t line) -> LineNames {
            return line < rep.line_names.size() ? rep.line_names[line] : LineNames{};
        };
        for (std::int32_t n = 0; n < times && shape.explicit_count() < max_grid_tracks; ++n) {
            // The last line of one repetition is also the first line of the next, so names are
            // merged into the back entry instead of opening a new one. Two repetitions of one
            // track with names a before and b after give the lines [a], [b a], [b].
            append_names(shape.names.back(), rep_names(0));
            for (std::size_t ti = 0; ti < rep.tracks.size() && shape.explicit_count() < max_grid_tracks;
                 ++ti) {
                shape.tracks.push_back(rep.tracks[ti]);
                shape.from_auto_fit.push_back(fit);
                shape.names.push_back(rep_names(ti + 1));
            }
        }
        // The line after the repetition is its own last line, which thus carries both the inner
        // trailing names and the outer ones.
        append_names(shape.names.back(), outer_names(ci + 1));
    }
    return shape;
}

namespace {

// Tells which edge a bare name stands for, and so whether "-start" or "-end" is tried first.
enum class Side { Start, End };

// Placement on one axis in line coordinates: 0 is the first explicit line.
class AxisResolver {
  public:
    // Keeps a reference to the shape, so the shape must outlive the resolver, and its tracks and
    // names must be complete before lines are resolved.
    explicit AxisResolver(const GridAxisShape& shape) : shape_(shape) {}

    std::int32_t explicit_lines() const { return shape_.explicit_count() + 1; }

    // The coordinate of a definite line placement, or absent for auto and spans.
    std::optional<std::int32_t> line(const GridPlacement& p, Side side) const {
        switch (p.kind) {
            case GridPlacement::Kind::Line:
                // Positive numbers count from 1 at the first explicit line. Negative ones count
                // back from the last: with 3 tracks there are 4 lines, so -1 gives 3, and -5 gives
                // -1, an implicit line before the grid.
                if (p.line > 0)
                    return clamp_coord(p.line - 1);
                if (p.line < 0)
                    return clamp_coord(static_cast<std::int64_t>(explicit_lines()) + p.line);
                return std::nullopt;  // line 0 is not a line: treat as auto
            case GridPlacement::Kind::NamedLine:
                return named_line(p.name, p.line, side);
            default:
                return std::nullopt;
        }
    }

    // Counts `n` lines named `name` from `from` towards `forward`; missing lines are implicit ones.
    std::int32_t named_span_end(const std::string& name, std::int32_t n, std::int32_t from,
                                bool forward) const {
        // A count below 1 is raised to 1, so the result moves at least one line away from `from`,
        // short of the clamp.
        n = std::max(n, 1);
        std::int32_t found = 0;
        std::int32_t lines = explicit_lines();
        if (forward) {
            // Starts past `from`, since the line the span begins on doesn't count even if it bears
            // the name.
            for (std::int32_t l = std::max(from + 1, 0); l < lines; ++l) {
                if (has_name(l, name) && ++found == n)
                    return l;
            }
            return clamp_coord(static_cast<std::int64_t>(std::max(from, lines - 1)) + (n - found));
        }
        for (std::int32_t l = std::min(from - 1, lines - 1); l >= 0; --l) {
            if (has_name(l, name) && ++found == n)
                return l;
        }
        return clamp_coord(static_cast<std::int64_t>(std::min(from, 0)) - (n - found));
    }

  private:
    // Expects a line from 0 to the last explicit one; implicit lines have no names entry to index.
    bool has_name(std::int32_t line, const std::string& name) const {
        const LineNames& names = shape_.names[static_cast<std::size_t>(line)];
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    std::optional<std::int32_t> first_with(const std::string& name) const {
        for (std::int32_t l = 0; l < explicit_lines(); ++l) {
            if (has_name(l, name))
                return l;
        }
        return std::nullopt;
    }

    std::int32_t named_line(const std::string& name, std::int32_t n, Side side) const {
        if (n == 0) {
            // A bare name first means the edge of the area of that name.
            if (auto l = first_with(name + (side == Side::Start ? "-start" : "-end")))
                return *l;
            n = 1;
        }
        std::int32_t lines = explicit_lines();
        std::int32_t found = 0;
        if (n > 0) {
            for (std::int32_t l = 0; l < lines; ++l) {
                if (has_name(l, name) && ++found == n)
                    return l;
            }
            return clamp_coord(static_cast<std::int64_t>(lines - 1) + (n - found));
        }
        for (std::int32_t l = lines - 1; l >= 0; --l) {
            if (has_name(l, name) && ++found == -n)
                return l;
        }
        return clamp_coord(static_cast<std::int64_t>(0) - (-n - found));
    }

    const GridAxisShape& shape_;
};

std::int32_t span_count(const GridPlacement& p) {
    if (p.kind == GridPlacement::Kind::Span || p.kind == GridPlacement::Kind::NamedSpan) {
        return std::clamp<std::int32_t>(p.span, 1, coord_limit);  // span 0 is not a span: 1
    }
    return 1;
}

// A resolved axis: definite lines, or only the span an auto-placed item needs.
struct AxisPlacement {
    std::optional<Line<std::int32_t>> lines;
    std::int32_t span = 1;
};

// A definite edge fixes the other one, through its span or as a single track. Lines that come out
// of here have start below end, which the half-open loops in Occupancy rely on.
AxisPlacement resolve_axis(const Line<GridPlacement>& p, const AxisResolver& r) {
    std::optional<std::int32_t> start = r.line(p.start, Side::Start);
    std::optional<std::int32_t> end = r.line(p.end, Side::End);
    auto is_span = [](const GridPlacement& g) {
        return g.kind == GridPlacement::Kind::Span || g.kind == GridPlacement::Kind::NamedSpan;
    };
    AxisPlacement out;
    if (start && end) {
        // Two equal edges would enclose nothing, so the item gets the one track after that line;
        // reversed edges are put in order.
        if (*start == *end)
            *end = *start + 1;
        if (*start > *end)
            std::swap(*start, *end);
        out.lines = Line<std::int32_t>{*start, *end};
    } else if (start) {
        std::int32_t e = *start + 1;
        if (p.end.kind == GridPlacement::Kind::Span)
            e = clamp_coord(static_cast<std::int64_t>(*start) + span_count(p.end));
        if (p.end.kind == GridPlacement::Kind::NamedSpan)
            e = r.named_span_end(p.end.name, p.end.span, *start, true);
        // The span end is clamped, so a start at the coordinate limit could get an end equal to
        // itself; the maximum keeps at least one track.
        out.lines = Line<std::int32_t>{*start, std::max(e, *start + 1)};
    } else if (end) {
        std::int32_t s = *end - 1;
        if (p.start.kind == GridPlacement::Kind::Span)
            s = clamp_coord(static_cast<std::int64_t>(*end) - span_count(p.start));
        if (p.start.kind == GridPlacement::Kind::NamedSpan)
            s = r.named_span_end(p.start.name, p.start.span, *end, false);
        out.lines = Line<std::int32_t>{std::min(s, *end - 1), *end};
    } else {
        // Named spans count as span 1 when the item is placed automatically.
        if (p.start.kind == GridPlacement::Kind::Span) {
            out.span = span_count(p.start);
        } else if (is_span(p.end) && p.end.kind == GridPlacement::Kind::Span) {
            out.span = span_count(p.end);
        }
    }
    return out;
}

// Occupied cells as sorted intervals of minor-axis coordinates per major-axis line.
class Occupancy {
  public:
    bool free(Line<std::int32_t> major, Line<std::int32_t> minor) const {
        for (std::int32_t m = major.start; m < major.end; ++m) {
            auto row = rows_.find(m);
            if (row == rows_.end())
                continue;
            const auto& iv = row->second;
            auto it =
                std::lower_bound(iv.begin(), iv.end(), minor.start,
                                 [](const Line<std::int32_t>& a, std::int32_t v) { return a.end <= v; });
            // Intervals are half-open, so neighbours that touch don't collide. With [0, 2) taken,
            // asking for [2, 3) skips it because its end is not above 2, while [1, 2) hits it
            // since 0 < 2.
            if (it != iv.end() && it->start < minor.end)
                return false;
        }
        return true;
    }
    // Cells taken in one major line.
    std::int32_t taken(std::int32_t major) const {
        auto it = taken_.find(major);
        return it == taken_.end() ? 0 : it->second;
    }
    void mark(Line<std::int32_t> major, Line<std::int32_t> minor) {
        for (std::int32_t m = major.start; m < major.end; ++m) {
            // Overlapping items add the same cells again, so the count can exceed the cells really
            // covered; place_items tracks with counts_exact whether it may be trusted.
            taken_[m] += minor.end - minor.start;
            auto& iv = rows_[m];
            // Inserting at the lower bound keeps each line's intervals sorted by start, which the
            // binary searches need.
            auto it =
                std::lower_bound(iv.begin(), iv.end(), minor.start,
                                 [](const Line<std::int32_t>& a, std::int32_t v) { return a.start < v; });
            iv.insert(it, minor);
        }
    }

  private:
    std::map<std::int32_t, std::vector<Line<std::int32_t>>> rows_;
    std::map<std::int32_t, std::int32_t> taken_;
};

}  // namespace

// Resolves both axes for all items first, then places them in order of how much is fixed: both
// axes, major only, then the rest. Later steps fill around the earlier ones. The result has one
// area per item, in input order, and the implicit track counts are written back to `shape`.
std::vector<GridArea> place_items(const LayoutStyle& container, const std::vector<PlacementInput>& items,
                                  GridShape& shape) {
    // Template areas extend the explicit grid and name its lines.
    for (const GridTemplateArea& a : container.grid_template_areas) {
        auto grow = [](GridAxisShape& s, std::int32_t lines) {
            // Area edges are line numbers, one more than the tracks they need: an end of 3
            // requires 3 lines and thus 2 tracks.
            lines = std::min(lines, max_grid_tracks + 1);
            while (static_cast<std::int32_t>(s.names.size()) < lines) {
                if (s.names.empty()) {
                    // The very first line comes without a track; after that each added line brings
                    // one, which keeps names one longer than tracks.
                    s.names.emplace_back();
                    continue;
                }
                s.tracks.push_back(TrackSizing::auto_());
                s.from_auto_fit.push_back(false);
                s.names.emplace_back();
            }
        };
        if (a.row_end <= a.row_start || a.column_end <= a.column_start || a.row_start == 0 ||
            a.column_start == 0) {
            continue;
        }
        grow(shape.rows, a.row_end);
        grow(shape.columns, a.column_end);
        auto name_line = [](GridAxisShape& s, std::int32_t line, const std::string& name) {
            // An edge beyond the track cap has no line to carry its name, so it is left unnamed.
            if (line >= 1 && line <= static_cast<std::int32_t>(s.names.size())) {
                s.names[static_cast<std::size_t>(line - 1)].push_back(name);
            }
        };
        name_line(shape.rows, a.row_start, a.name + "-start");
        name_line(shape.rows, a.row_end, a.name + "-end");
        name_line(shape.columns, a.column_start, a.name + "-start");
        name_line(shape.columns, a.column_end, a.name + "-end");
    }
    if (shape.rows.names.empty())
        shape.rows.names.emplace_back();
    if (shape.columns.names.empty())
        shape.columns.names.emplace_back();

    const bool column_flow = container.grid_auto_flow == GridAutoFlow::Column ||
                             container.grid_auto_flow == GridAutoFlow::ColumnDense;
    const bool dense = container.grid_auto_flow == GridAutoFlow::RowDense ||
                       container.grid_auto_flow == GridAutoFlow::ColumnDense;
    // Work in major (the flow's growing axis: rows for row flow) and minor axes.
    GridAxisShape& major_shape = column_flow ? shape.columns : shape.rows;
    GridAxisShape& minor_shape = column_flow ? shape.rows : shape.columns;
    AxisResolver major_r(major_shape);
    AxisResolver minor_r(minor_shape);

    // `major` and `minor` hold what the item asked for, `major_lines` and `minor_lines` what it
    // got. The latter are only meaningful once `placed` is set.
    struct Work {
        AxisPlacement major, minor;
        Line<std::int32_t> major_lines, minor_lines;
        bool placed = false;
    };
    std::vector<Work> work(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PlacementInput& in = items[i];
        work[i].major = resolve_axis(column_flow ? in.column : in.row, major_r);
        work[i].minor = resolve_axis(column_flow ? in.row : in.column, minor_r);
    }

    Occupancy occupied;
    std::int32_t minor_start = 0;
    std::int32_t minor_end = minor_shape.explicit_count();
    std::int32_t major_start = 0;
    bool counts_exact = true;  // no two items share a cell, so a line's count tells whether it is full
    auto place = [&](Work& w, Line<std::int32_t> major, Line<std::int32_t> minor) {
        w.major_lines = major;
        w.minor_lines = minor;
        w.placed = true;
        // Must run before mark, or the item would collide with its own cells. Once an overlap is
        // seen the flag stays false: two items on the same 2 cells count as 4, which would make a
        // 3-cell line look full with one cell still open.
        if (counts_exact && !occupied.free(major, minor))
            counts_exact = false;
        occupied.mark(major, minor);
        minor_start = std::min(minor_start, minor.start);
        minor_end = std::max(minor_end, minor.end);
        major_start = std::min(major_start, major.start);
    };
    // 1. Items with both positions given.
    for (Work& w : work) {
        if (w.major.lines && w.minor.lines)
            place(w, *w.major.lines, *w.minor.lines);
    }
    // 2. Items locked to a major line: the first free minor position, after earlier ones (sparse).
    std::map<std::int32_t, std::int32_t> row_cursor;
    for (Work& w : work) {
        if (w.placed || !w.major.lines)
            continue;
        Line<std::int32_t> major = *w.major.lines;
        // Dense flow searches again from the start of the line for every item, while sparse flow
        // continues after the last item locked to the same starting line, leaving earlier holes
        // empty.
        std::int32_t c = dense ? minor_start : std::max(minor_start, row_cursor[major.start]);
        // The search may run past minor_end, and place then widens the minor axis. At the limit
        // the item is placed even if the cells are taken.
        while (!occupied.free(major, {c, c + w.minor.span}) && c < coord_limit)
            ++c;
        place(w, major, {c, c + w.minor.span});
        row_cursor[major.start] = c + w.minor.span;
    }
    // 3. The minor axis is as wide as the widest auto item needs.
    for (const Work& w : work) {
        // This has to be settled before step 4, which wraps at minor_end. After it, any span fits
        // when started at minor_start, so an empty major line always offers a place. With the
        // range 0 to 2 and a span of 3, minor_end becomes 3.
        if (!w.placed && !w.minor.lines)
            minor_end = std::max(minor_end, minor_start + w.minor.span);
        if (!w.placed && w.minor.lines) {
            minor_start = std::min(minor_start, w.minor.lines->start);
            minor_end = std::max(minor_end, w.minor.lines->end);
        }
    }
    // 4. Everything else, following a cursor through the grid.
    std::int32_t cur_major = major_start;
    std::int32_t cur_minor = minor_start;
    std::int32_t first_open = major_start;
    for (Work& w : work) {
        if (w.placed)
            continue;
        std::int32_t span_major = w.major.span;
        if (dense) {
            // Dense packing starts over from the first line that still has a free cell.
            while (counts_exact && first_open < coord_limit &&
                   occupied.taken(first_open) >= minor_end - minor_start) {
                ++first_open;
            }
            cur_major = std::max(major_start, first_open);
            cur_minor = minor_start;
        }
        if (w.minor.lines) {
            Line<std::int32_t> minor = *w.minor.lines;
            // The sparse cursor never goes back within a line: with the cursor at 2, an item fixed
            // to 0 moves on to the next major line.
            if (!dense && minor.start < cur_minor)
                ++cur_major;
            // The cursor stays at the item's start rather than its end; the next item's search
            // steps over the taken cells through free().
            cur_minor = minor.start;
            while (!occupied.free({cur_major, cur_major + span_major}, minor) && cur_major < coord_limit)
                ++cur_major;
            place(w, {cur_major, cur_major + span_major}, minor);
            continue;
        }
        std::int32_t span_minor = std::min(w.minor.span, minor_end - minor_start);
        for (;;) {
            bool found = false;
            // Tries the rest of the current line, then wraps. With a width of 3, the cursor at 2
            // and a span of 2, 2 + 2 exceeds 3, so the search goes on at the start of the next
            // line.
            for (; cur_minor + span_minor <= minor_end; ++cur_minor) {
                if (occupied.free({cur_major, cur_major + span_major}, {cur_minor, cur_minor + span_minor})) {
                    found = true;
                    break;
                }
            }
            if (found || cur_major >= coord_limit)
                break;
            ++cur_major;
            cur_minor = minor_start;
        }
        place(w, {cur_major, cur_major + span_major}, {cur_minor, cur_minor + span_minor});
    }

    // The implicit grid: tracks before and after the explicit ones.
    std::int32_t major_min = 0, major_max = major_shape.explicit_count();
    std::int32_t minor_min = 0, minor_max = minor_shape.explicit_count();
    for (const Work& w : work) {
        major_min = std::min(major_min, w.major_lines.start);
        major_max = std::max(major_max, w.major_lines.end);
        minor_min = std::min(minor_min, w.minor_lines.start);
        minor_max = std::max(minor_max, w.minor_lines.end);
    }
    // An item starting at -2 makes two implicit tracks in front of the explicit ones.
    major_shape.negative_implicit = -major_min;
    major_shape.positive_implicit = major_max - major_shape.explicit_count();
    minor_shape.negative_implicit = -minor_min;
    minor_shape.positive_implicit = minor_max - minor_shape.explicit_count();

    std::vector<GridArea> out(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Subtracting the minimum makes all lines non-negative: with a minimum of -2, the range -2
        // to 0 becomes 0 to 2, and the first explicit line sits at 2.
        Line<std::int32_t> major{work[i].major_lines.start - major_min, work[i].major_lines.end - major_min};
        Line<std::int32_t> minor{work[i].minor_lines.start - minor_min, work[i].minor_lines.end - minor_min};
        // Rows go first in GridArea, and they are the minor axis in column flow.
        out[i] = column_flow ? GridArea{minor, major} : GridArea{major, minor};
    }
    return out;
}

// Returns lines in the same shifted coordinates as place_items, with -1 for an edge that is auto,
// or nothing if neither edge names a line. A plain span opposite a definite edge is resolved;
// other kinds leave that edge at -1.
std::optional<Line<std::int32_t>> absolute_lines(const Line<GridPlacement>& placement,
                                                 const GridAxisShape& shape) {
    AxisResolver r(shape);
    std::optional<std::int32_t> start = r.line(placement.start, Side::Start);
    std::optional<std::int32_t> end = r.line(placement.end, Side::End);
    if (!start && !end)
        return std::nullopt;
    if (start && !end && placement.end.kind == GridPlacement::Kind::Span)
        end = *start + span_count(placement.end);
    if (end && !start && placement.start.kind == GridPlacement::Kind::Span)
        start = *end - span_count(placement.start);
    if (start && end && *start > *end)
        std::swap(*start, *end);
    std::int32_t shift = shape.negative_implicit;
    std::int32_t total = shape.negative_implicit + shape.explicit_count() + shape.positive_implicit;
    // Lines outside the grid are auto for an absolutely positioned box.
    auto in_grid = [&](std::optional<std::int32_t> v) -> std::int32_t {
        if (!v)
            return -1;
        std::int32_t l = *v + shift;
        // The last line equals the number of tracks, so `total` itself is still valid. With 1
        // implicit track before 3 explicit ones, coordinate 3 becomes 4 and is kept, while 4
        // becomes 5 and turns into -1.
        return (l < 0 || l > total) ? -1 : l;
    };
    return Line<std::int32_t>{in_grid(start), in_grid(end)};
}

}  // namespace box_layout::detail
