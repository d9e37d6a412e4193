// The inside of a TextLayout: shaped clusters in text order, the items (runs of one font, style,
// script and bidi level) they belong to, and the lines once broken. Lines are rebuilt from the
// clusters by breaking and alignment without shaping again.
#pragma once

#include <hb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <rich_text/font_reader.hpp>
#include <rich_text/text_layout.hpp>

namespace rich_text {

namespace detail {

constexpr std::uint32_t kNoItem = 0xFFFFFFFFu;

struct ResolvedStyle {
    TextStyle style;
    float font_size = 0;  // layout units
    float letter_spacing = 0;
    float word_spacing = 0;
};

struct FontSlot {
    FontData data;
    float upem = 1000;
    FontMetrics unit_metrics;
    std::vector<std::int16_t> coords;
};

struct Item {
    std::size_t text_start = 0;
    std::size_t text_end = 0;
    std::uint32_t style = 0;
    std::int32_t font = -1;  // index into fonts; -1 when no font could be found
    std::uint8_t level = 0;
    Synthesis synthesis;
    RunMetrics metrics;  // at the item's size
};

struct ClusterGlyph {
    std::uint32_t id = 0;
    float x_offset = 0;
    float y_offset = 0;
    float advance = 0;
};

enum ClusterFlags : std::uint8_t {
    kWhitespace = 1,           // hangs at a line end and takes no part in fitting
    kNewline = 2,              // a hard break: the line ends after it
    kWordSeparator = 4,        // takes justification space
    kSoftBreakBefore = 8,      // a line may start here
    kEmergencyBefore = 16,     // overflow-wrap lets a line start here when nothing else fits
    kAnywhereBefore = 32,      // as emergency, and counts for min-content (overflow-wrap: anywhere)
    kTab = 64,                 // advances to the next tab stop
    kUnsafeBreakBefore = 128,  // text cut here and shaped in two parts may not shape as it did whole
};

struct Cluster {
    std::uint32_t text_start = 0;
    std::uint32_t text_end = 0;
    std::uint32_t glyph_start = 0;
    std::uint32_t glyph_count = 0;
    float advance = 0;
    std::uint32_t item = kNoItem;
    std::int32_t box = -1;  // inline box index
    std::uint32_t style = 0;
    std::uint8_t flags = 0;
};

struct LineRange {
    std::uint32_t cluster_start = 0;
    std::uint32_t cluster_end = 0;
    float indent = 0;
    float justify_extra = 0;  // per word separator
    std::uint8_t base_level = 0;
};

// Floated boxes stand in the line where they occur, like in-flow ones; only out-of-flow boxes are
// placed at their static position without taking room.
inline bool takes_room(InlineBoxKind kind) {
    return kind != InlineBoxKind::OutOfFlow;
}

struct Paragraph {
    std::size_t text_start = 0;
    std::uint8_t level = 0;
};

}  // namespace detail

struct TextLayout::Data {
    std::string text;
    float scale = 1.0f;
    std::vector<detail::ResolvedStyle> styles;
    std::vector<ResolvedStyleInfo> style_infos;
    std::vector<detail::FontSlot> fonts;
    std::vector<detail::Item> items;
    std::vector<detail::Cluster> clusters;
    std::vector<detail::ClusterGlyph> glyphs;
    std::vector<InlineBox> boxes;
    std::vector<detail::Paragraph> paragraphs;
    RunMetrics strut;  // the root style's metrics, for empty lines

    // Editors need a line to show the caret on after a final line feed; documents do not give a
    // final forced break a line of its own.
    bool line_after_final_break = false;

    float indent = 0;  // CSS px
    bool indent_hanging = false;
    bool indent_each_line = false;

    // Tab clusters and the interval between their stops; the advances follow the stops once the
    // inline boxes before them have their sizes.
    std::vector<std::pair<std::uint32_t, float>> tabs;

    std::vector<detail::LineRange> line_ranges;
    std::vector<Line> lines;
    std::vector<float> cluster_x;  // left edge of each cluster after alignment
    // Per line, the line's cluster indices left to right; the slice of line l is that line's
    // cluster range, so visual_order[r.cluster_start + k] is its k-th cluster on screen.
    std::vector<std::uint32_t> visual_order;
    std::vector<std::uint8_t> cluster_level;  // bidi level as placed (trailing space at the base)
    bool has_rtl = false;                     // any cluster placed at an odd level
    float width = 0;
    float height = 0;

    float cluster_advance(const detail::Cluster& c) const {
        if (c.box >= 0) {
            const auto& b = boxes[std::size_t(c.box)];
            return detail::takes_room(b.kind) ? b.width : 0.0f;
        }
        return c.advance;
    }
    void update_tab_stops();
    std::uint8_t paragraph_level(std::size_t text_pos) const;
    float indent_for_line(std::size_t line_index, bool after_hard_break) const;

    // Line breaking: sink(range, reason) for each line at the maximum advance, in order.
    template <class Sink>
    void for_each_line(std::optional<float> max_advance, Sink&& sink) const;
    // Breaks into line_ranges and lines, then lays the lines out.
    void break_lines(std::optional<float> max_advance, std::optional<float> container_width,
                     Alignment alignment);
    // The line box of a range around its baseline: the strut, every run's half-leading box, and
    // in-flow inline boxes.
    struct LineExtent {
        float above = 0;
        float below = 0;
        float max_ascent = 0;
        float max_descent = 0;
    };
    float strut_height() const;
    LineExtent line_extent(const detail::LineRange& r, float strut_height) const;

    // Line layout: metrics and items from line_ranges (alignment decides offsets).
    void build_lines(std::optional<float> container_width, Alignment alignment);
};

}  // namespace rich_text
