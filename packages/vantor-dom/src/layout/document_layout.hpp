// The document as the layout engine's tree: children are layout children, styles are layout
// styles, and every node's layout goes through its cache and the dispatcher that picks its
// algorithm. Private to the resolve pipeline.
#pragma once

#include <optional>
#include <vector>

#include "box_layout/changed_rounding.hpp"
#include "box_layout/layout.hpp"
#include "vantor_dom/document.hpp"

namespace vantor_dom::layout {

class DocumentLayoutTree final : public box_layout::LayoutTree, public box_layout::MarkedRoundingTree {
  public:
    explicit DocumentLayoutTree(BaseDocument& doc) : doc_(doc) {}

    std::size_t child_count(box_layout::NodeId node) override;
    box_layout::NodeId child_id(box_layout::NodeId node, std::size_t index) override;
    const box_layout::LayoutStyle& style(box_layout::NodeId node) override;
    box_layout::LayoutResult compute_child_layout(box_layout::NodeId node,
                                                  const box_layout::LayoutRequest& request) override;
    box_layout::LayoutResult lay_out_while_measuring(box_layout::NodeId node,
                                                     const box_layout::LayoutRequest& request) override;
    void store_unrounded_layout(box_layout::NodeId node, const box_layout::NodeLayout& layout) override;
    void clear_cache(box_layout::NodeId node) override;
    float resolve_calc_value(box_layout::CalcRef calc, float basis) override;
    bool keeps_static_positions() override { return true; }
    void store_static_position(box_layout::NodeId node,
                               const std::optional<box_layout::StaticPosition>& position) override;
    std::optional<box_layout::StaticPosition> static_position(box_layout::NodeId node) override;
    bool absolutes_pending_below(box_layout::NodeId node) override;
    box_layout::NodeLayout stored_layout(box_layout::NodeId node) override;
    void store_absolute_extent(box_layout::NodeId node, box_layout::Size<float> extent) override;

    const box_layout::NodeLayout& unrounded_layout(box_layout::NodeId node) override;
    void store_final_layout(box_layout::NodeId node, const box_layout::NodeLayout& layout) override;
    box_layout::RoundingMarks rounding_marks(box_layout::NodeId node) override;

    BaseDocument& document() { return doc_; }
    // The scrolled boxes whose final layout was stored through this tree, for their offsets to be
    // kept inside the new scroll range. Whoever sets an offset keeps it inside the range of the
    // layout at hand, so an offset needs a look only when its box changes.
    const std::vector<box_layout::NodeId>& scrolled_boxes_changed() const { return scrolled_boxes_changed_; }

  private:
    BaseDocument& doc_;
    std::vector<box_layout::NodeId> scrolled_boxes_changed_;
};

// Length helpers over layout styles: percentages of an unknown basis are 0 for edges and unknown
// for sizes; calc() values resolve through the computed style they point into.
float resolve_or_zero(const box_layout::LengthPercentage& v, std::optional<float> basis);
std::optional<float> resolve_size(const box_layout::Dimension& v, std::optional<float> basis);
box_layout::Edges<float> resolve_edges(const box_layout::Edges<box_layout::LengthPercentage>& e,
                                       std::optional<float> basis);
// Margins with auto as 0.
box_layout::Edges<float> resolve_margins(const box_layout::Edges<box_layout::Dimension>& e,
                                         std::optional<float> basis);

// The sizes an inline root's style gives its border box for one request: size, min and max per
// axis, each known or not, completed by the aspect ratio and adjusted for content-box sizing.
struct StyleSizes {
    box_layout::OptionalSize size;
    box_layout::OptionalSize min;
    box_layout::OptionalSize max;
};
StyleSizes resolve_style_sizes(const box_layout::LayoutStyle& style, const box_layout::LayoutRequest& request,
                               box_layout::Size<float> padding_border);

}  // namespace vantor_dom::layout
