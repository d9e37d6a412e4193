// A box whose content the tree measures: the engine supplies the box model around it.
#include "box_model.hpp"

namespace box_layout {

using namespace detail;

LayoutResult layout_leaf(LayoutTree& tree, NodeId node, const LayoutRequest& request,
                         const MeasureContent& measure) {
    if (too_deep(tree, node, request) || request.run_mode == RunMode::PerformHiddenLayout)
        return {};
    const LayoutStyle& style = tree.style(node);
    BoxMetrics box = resolve_box(tree, style, request.parent_size, request.sizing_mode);
    OptionalSize size = initial_size(box, request);
    // With both sides settled, a size request needs no measuring. A full layout still measures,
    // because content_size comes from the measured content.
    if (request.run_mode == RunMode::ComputeSize && size.width && size.height) {
        return LayoutResult::from_size({*size.width, *size.height});
    }
    Size<float> inset = box.content_box_inset();
    OptionalSize content_known;
    // The size includes the inset but measure gets the content box: a width of 100 with an inset
    // of 24 leaves 76, and a width of 10 leaves 0, not a negative.
    if (size.width)
        content_known.width = max0(*size.width - inset.width);
    if (size.height)
        content_known.height = max0(*size.height - inset.height);
    Size<AvailableSpace> available{
        request.available_space.width.minus(horizontal_sum(box.margin) + inset.width),
        request.available_space.height.minus(vertical_sum(box.margin) + inset.height)};
    Size<float> measured = measure(content_known, available);

    if (!size.width) {
        float w = measured.width + inset.width;
        if (box.aspect_ratio && size.height)
            w = box.width_from_height(*size.height);
        // The padding and border floor comes after the clamp, so it beats the maximum: a maximum
        // of 20 with 24 of padding and border gives 24.
        size.width =
            std::max(clamp_size(w, box.min_size.width, box.max_size.width), box.padding_border.width);
    }
    if (!size.height) {
        float h = measured.height + inset.height;
        // The width is settled by now, so the height follows its clamped value, not the measured
        // one.
        if (box.aspect_ratio)
            h = box.height_from_width(*size.width);
        size.height =
            std::max(clamp_size(h, box.min_size.height, box.max_size.height), box.padding_border.height);
    }
    LayoutResult r;
    r.size = {*size.width, *size.height};
    r.content_size = {measured.width + box.padding_border.width, measured.height + box.padding_border.height};
    return r;
}

}  // namespace box_layout
