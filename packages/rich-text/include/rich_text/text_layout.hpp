// A laid-out paragraph: text shaped into runs, broken into lines and aligned, with inline boxes
// (placeholders for atomic inline content) placed among the glyphs. All lengths are in layout
// units: CSS pixels times the scale the layout was built with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <rich_text/font_data.hpp>
#include <rich_text/geometry.hpp>
#include <rich_text/text_style.hpp>

namespace rich_text {

enum class InlineBoxKind : std::uint8_t { InFlow, OutOfFlow, Floated };

// A placeholder in the text: `index` is the byte position it stands at. In-flow and floated boxes
// take room in the line where they stand; out-of-flow boxes are placed at their static position
// without taking any.
struct InlineBox {
    std::uint64_t id = 0;
    std::size_t index = 0;
    float width = 0;
    float height = 0;
    InlineBoxKind kind = InlineBoxKind::InFlow;
    // How far below the box's top its baseline lies, which is aligned with the line's; without one
    // the box's bottom edge stands on the line's baseline.
    std::optional<float> baseline{};
};

struct Glyph {
    std::uint32_t id = 0;
    float x = 0;  // pen position in layout coordinates
    float y = 0;  // baseline position in layout coordinates
};

// Decoration metrics of a run, offsets positive above the baseline.
struct RunMetrics {
    float ascent = 0;
    float descent = 0;
    float leading = 0;
    float underline_offset = 0;
    float underline_size = 0;
    float strikethrough_offset = 0;
    float strikethrough_size = 0;
};

// What the renderer must fake because no face had it: a slant in degrees, a bolder stroke.
struct Synthesis {
    std::int8_t skew_degrees = 0;
    bool embolden = false;
    friend bool operator==(const Synthesis&, const Synthesis&) = default;
};

struct GlyphRun {
    FontData font;
    float font_size = 0;
    Synthesis synthesis;
    std::vector<std::int16_t> normalized_coords;  // 2.14 fixed point, one per font axis
    float offset = 0;                             // x of the run's left edge
    float baseline = 0;
    float advance = 0;
    RunMetrics metrics;
    std::vector<Glyph> glyphs;  // in visual order
    std::uint32_t style_index = 0;
    std::uint64_t brush = 0;
    std::size_t text_start = 0;
    std::size_t text_end = 0;
    std::uint8_t bidi_level = 0;
    bool is_rtl() const { return bidi_level & 1; }
};

struct PositionedInlineBox {
    std::uint64_t id = 0;
    std::size_t index = 0;
    float x = 0;
    float y = 0;  // top
    float width = 0;
    float height = 0;
    InlineBoxKind kind = InlineBoxKind::InFlow;
};

using LineItem = std::variant<GlyphRun, PositionedInlineBox>;

enum class BreakReason : std::uint8_t { None, Regular, Explicit, Emergency };

struct LineMetrics {
    float ascent = 0;       // above the baseline
    float descent = 0;      // below the baseline
    float leading = 0;      // the part of the line height outside ascent + descent
    float line_height = 0;  // max_coord - min_coord
    float baseline = 0;     // from the layout top
    float offset = 0;       // x where the line's content starts, after indent and alignment
    float advance = 0;      // width of the content without trailing white space
    float trailing_whitespace = 0;
    float min_coord = 0;  // top of the line box
    float max_coord = 0;  // bottom of the line box
};

struct Line {
    LineMetrics metrics;
    std::size_t text_start = 0;
    std::size_t text_end = 0;
    BreakReason break_reason = BreakReason::None;
    bool right_to_left = false;   // the direction of the paragraph the line belongs to
    std::vector<LineItem> items;  // visual order, left to right
};

enum class Alignment : std::uint8_t { Start, End, Left, Right, Center, Justify };

struct ContentWidths {
    float min = 0;
    float max = 0;
};

// What a break at some width would give, for measuring without laying the lines out.
struct LineMeasure {
    float height = 0;
    std::optional<float> first_baseline;  // none without lines
    std::optional<float> last_baseline;
    std::size_t line_count = 0;
};

enum class Side : std::uint8_t { Left, Right };
// Which character a caret offset sticks to where that matters: where a soft wrap puts the same
// offset at the end of one line and the start of the next, and where a direction change puts it
// at two places on one line. Downstream sticks to the character after the offset, upstream to
// the one before.
enum class Affinity : std::uint8_t { Downstream, Upstream };

struct Caret {
    std::size_t offset = 0;
    Affinity affinity = Affinity::Downstream;
    friend bool operator==(const Caret&, const Caret&) = default;
};

// A cluster found at a point.
struct ClusterHit {
    std::size_t line = 0;
    std::size_t run_text_start = 0;  // text position of the run the cluster belongs to
    std::size_t cluster_offset = 0;  // cluster start relative to the run
    std::size_t cluster_length = 0;  // bytes
    bool rtl = false;
    Side side = Side::Left;
    std::optional<std::uint32_t> style_index;  // none for clusters without glyphs
    bool last_of_hard_broken_line = false;
    bool is_inline_box = false;
    // The caret offset the point stands for: before or after the cluster by side and direction,
    // never behind a hard line break.
    std::size_t caret_offset() const;
};

struct ResolvedStyleInfo {
    std::uint64_t brush = 0;
    float font_size = 0;  // layout units
    bool underline = false;
    bool strikethrough = false;
};

class TextLayout {
  public:
    TextLayout();
    TextLayout(const TextLayout&);
    TextLayout(TextLayout&&) noexcept;
    TextLayout& operator=(const TextLayout&);
    TextLayout& operator=(TextLayout&&) noexcept;
    ~TextLayout();

    std::string_view text() const;
    float scale() const;
    bool is_empty() const;

    std::span<InlineBox> inline_boxes();
    std::span<const InlineBox> inline_boxes() const;
    std::span<const ResolvedStyleInfo> styles() const;

    // Indent of the first line (or, hanging, of every other line; with each_line also of every
    // line after a hard break). The amount is in CSS px.
    void set_text_indent(float amount, bool hanging, bool each_line);

    // Narrowest width without overflow from unbreakable content, and the width of the longest
    // line when nothing wraps. Reads the current inline box sizes.
    ContentWidths calculate_content_widths() const;
    // Breaks every line at the maximum advance (no limit when absent).
    void break_all_lines(std::optional<float> max_advance);
    // Aligns the lines within the container width (the widest line when absent).
    void align(std::optional<float> container_width, Alignment alignment);
    // break_all_lines and align at once, the lines laid out once.
    void break_and_align(std::optional<float> max_advance, std::optional<float> container_width,
                         Alignment alignment);
    // The height and first baseline the lines would have if broken at the maximum advance; the
    // layout's own lines stay as they are. Reads the current inline box sizes and indent.
    LineMeasure measure_lines(std::optional<float> max_advance);

    float width() const;  // widest line, trailing white space excluded
    float height() const;
    std::span<const Line> lines() const;

    // Exact lookup: the cluster under the point, when the point lies on one.
    std::optional<ClusterHit> cluster_at_point(float x, float y) const;
    // Nearest lookup: the line by y, then the cluster holding x or the line's first or last one.
    std::optional<ClusterHit> nearest_cluster_at_point(float x, float y) const;
    // The caret offset nearest to the point (0 for an empty layout).
    std::size_t text_offset_at_point(float x, float y) const;
    // The same offset with the affinity that shows the caret on the point's line and side: after
    // the last cluster of a soft-wrapped line, or where directions change.
    Caret caret_at_point(float x, float y) const;

    // The caret at a byte offset, `width` wide and as tall as its line.
    Rect cursor_rect(std::size_t offset, Affinity affinity, float width) const;
    // The rectangles that cover the byte range: one per line it touches, or, where mixed directions
    // split the range on screen, one per piece that is contiguous on screen. Empty for an empty range.
    std::vector<Rect> selection_rects(std::size_t start, std::size_t end) const;
    // The caret one cluster further to the left or right on screen. At a line's edge it goes to
    // the facing edge of the neighbouring line (the next one when moving in the paragraph's
    // direction); at the edge of the text it stays.
    Caret caret_moved_visually(Caret from, Side direction) const;
    // Whether any text is placed right to left; with none, screen order is text order.
    bool has_right_to_left() const;
    // The line holding a caret offset.
    std::size_t line_of(std::size_t offset, Affinity affinity) const;

    struct Data;
    Data& data() { return *data_; }
    const Data& data() const { return *data_; }

  private:
    std::unique_ptr<Data> data_;
};

}  // namespace rich_text
