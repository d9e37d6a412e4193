#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "css_engine/restyle.hpp"
#include "support/profile.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/style/style_node.hpp"

namespace vantor_dom {

void BaseDocument::run_style_recalc(double time) {
    support::ProfileScope scope("BaseDocument::run_style_recalc");
    ++style_stats_.recalcs;
    style_stats_.visited = 0;
    style_stats_.styled = 0;
    style_stats_.shared = 0;
    style_stats_.matched = 0;
    // The document's own lock, never one reached through a node: any node may be removed.
    std::shared_lock sheets(*style_lock_);
    DocumentStyleTree tree(*this);
    if (tree.root_element() == css_engine::kNoElement) {
        clear_snapshots();
        child_list_changes_.clear();
        return;
    }
    // Changed child lists reach ancestors only through :has(); the parents themselves are marked.
    std::sort(child_list_changes_.begin(), child_list_changes_.end());
    child_list_changes_.erase(std::unique(child_list_changes_.begin(), child_list_changes_.end()),
                              child_list_changes_.end());
    for (NodeId parent : child_list_changes_) {
        const Node* n = nodes_->get(parent);
        if (n && n->kind == NodeKind::Element && n->in_document()) {
            css_engine::invalidate_child_list_change(stylist_, tree, element_id_of(parent));
        }
    }
    child_list_changes_.clear();
    std::unique_lock animations(animations_->lock);
    // Pending animations start and ended ones finish; what moves (or just ended) is restyled.
    animations_->set.tick(time);
    css_engine::mark_animating_elements(animations_->set, tree);
    // The traversal reads changed sheets, turns snapshots into restyle hints and walks only the
    // dirty paths; with nothing to do it returns without walking.
    css_engine::RestyleStats stats = css_engine::restyle(stylist_, tree, &animations_->set, time);
    clear_snapshots();
    // Finished transitions and animations that fill nothing leave the set here, so that an idle
    // document stops restyling them every frame.
    animations_->set.cleanup();
    animations_running = animations_->set.any_active();
    if (stats.visited > 0) {
        ++style_stats_.traversals;
    }
    style_stats_.visited = stats.visited;
    style_stats_.styled = stats.styled;
    style_stats_.shared = stats.shared;
    style_stats_.matched = stats.matched;
    style_stats_.from_sibling = stats.from_sibling;
}

}  // namespace vantor_dom
