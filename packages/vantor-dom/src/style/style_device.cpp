#include <shared_mutex>

#include "vantor_dom/document.hpp"
#include "vantor_dom/style/style_node.hpp"

namespace vantor_dom {

void BaseDocument::set_stylist_device(css_engine::Device device) {
    const css_engine::Device& old = stylist_.device();
    bool resized =
        old.viewport_width != device.viewport_width || old.viewport_height != device.viewport_height;
    std::shared_lock lock(*style_lock_);
    // Origins whose media queries now answer differently are marked for rebuilding; the next
    // recalculation restyles with their new rules.
    stylist_.set_device(std::move(device));
    if (!resized) {
        return;
    }
    // Lengths in viewport units are computed to pixels: a new size changes them without any
    // media query noticing.
    bool viewport_units = stylist_.dependencies().uses_viewport_units;
    if (!viewport_units) {
        nodes_->for_each([&](const Node& n) {
            const ElementData* element = n.element_data();
            viewport_units = viewport_units || (element && element->style_attribute && n.in_document() &&
                                                css_engine::uses_viewport_units(*element->style_attribute));
        });
    }
    DocumentStyleTree tree(*this);
    css_engine::ElementId root = tree.root_element();
    if (viewport_units && root != css_engine::kNoElement) {
        Node& root_node = node(node_id_of(root));
        root_node.mark_restyle(restyle_hint::kSubtree);
        root_node.mark_dirty_ancestors();
    }
}

}  // namespace vantor_dom
