// What a parent asks of a child's layout, and what the child answers.
#pragma once

#include <cstdint>
#include <optional>

#include "box_layout/geometry.hpp"

namespace box_layout {

// The space a box may take on one axis: a definite length, or a measure of its content.
class AvailableSpace {
  public:
    enum class Kind : std::uint8_t { Definite, MinContent, MaxContent };

    constexpr AvailableSpace() = default;  // max-content

    static constexpr AvailableSpace definite(float value) { return {Kind::Definite, value}; }
    static constexpr AvailableSpace min_content() { return {Kind::MinContent, 0}; }
    static constexpr AvailableSpace max_content() { return {Kind::MaxContent, 0}; }

    constexpr Kind kind() const { return kind_; }
    constexpr bool is_definite() const { return kind_ == Kind::Definite; }
    constexpr bool is_min_content() const { return kind_ == Kind::MinContent; }
    constexpr bool is_max_content() const { return kind_ == Kind::MaxContent; }
    // The length of a definite space; absent for the content measures.
    constexpr std::optional<float> value() const {
        return is_definite() ? std::optional<float>(value_) : std::nullopt;
    }
    // The same kind with a definite length reduced by `amount` (content measures stay as they are).
    constexpr AvailableSpace minus(float amount) const {
        return is_definite() ? definite(value_ - amount) : *this;
    }
    // The definite length, or `fallback` for a content measure.
    constexpr float value_or(float fallback) const { return is_definite() ? value_ : fallback; }
    constexpr bool operator==(const AvailableSpace&) const = default;

  private:
    constexpr AvailableSpace(Kind kind, float value) : kind_(kind), value_(value) {}
    Kind kind_ = Kind::MaxContent;
    float value_ = 0;
};

// Content size ignores the box's own size properties; inherent size honours them.
enum class SizingMode : std::uint8_t { ContentSize, InherentSize };
// Hidden layout gives every box in the subtree a zero layout.
enum class RunMode : std::uint8_t { PerformLayout, ComputeSize, PerformHiddenLayout };
enum class RequestedAxis : std::uint8_t { Horizontal, Vertical, Both };

struct LayoutRequest {
    OptionalSize known_dimensions;  // border-box sizes the parent has already decided
    OptionalSize parent_size;       // the containing block, for percentages
    Size<AvailableSpace> available_space{AvailableSpace::max_content(), AvailableSpace::max_content()};
    Line<bool> vertical_margins_are_collapsible{false, false};
    SizingMode sizing_mode = SizingMode::InherentSize;
    RunMode run_mode = RunMode::PerformLayout;
    RequestedAxis axis = RequestedAxis::Both;
    // Nesting depth of this request below the root; a child's request carries the parent's plus one,
    // so that hostile nesting stays bounded (see max_layout_depth).
    std::uint32_t depth = 0;
};

// Boxes nested deeper than this are laid out as empty boxes.
inline constexpr std::uint32_t max_layout_depth = 400;

// The positive and negative parts of a set of adjoining vertical margins.
struct MarginSet {
    float positive = 0;
    float negative = 0;

    static MarginSet from(float margin) { return margin >= 0 ? MarginSet{margin, 0} : MarginSet{0, -margin}; }
    MarginSet collapse_with(MarginSet other) const {
        return {positive > other.positive ? positive : other.positive,
                negative > other.negative ? negative : other.negative};
    }
    MarginSet collapse_with(float margin) const { return collapse_with(from(margin)); }
    float resolve() const { return positive - negative; }
    bool operator==(const MarginSet&) const = default;
};

struct LayoutResult {
    // From the border box's origin. Flex and grid items line up on their first baselines, an inline
    // block in a line on its last.
    Point<std::optional<float>> first_baselines;
    Point<std::optional<float>> last_baselines;
    Size<float> size;  // border box
    Size<float> content_size;
    // Margins of descendants that collapse through this box's top and bottom edges (the box's
    // own margins are its parent's to resolve).
    MarginSet top_margin;
    MarginSet bottom_margin;
    bool margins_can_collapse_through = false;
    // Absolutely positioned boxes in this subtree wait for a containing block above this box.
    bool absolutes_pending = false;

    static LayoutResult from_size(Size<float> size) {
        LayoutResult r;
        r.size = size;
        return r;
    }
};

// The request a parent makes of one of its children, one level deeper.
inline LayoutRequest child_request(const LayoutRequest& parent) {
    LayoutRequest r;
    r.depth = parent.depth + 1;
    r.run_mode = parent.run_mode;
    return r;
}

}  // namespace box_layout
