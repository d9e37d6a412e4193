#include "selection_ranges.hpp"

#include <algorithm>

namespace vantor_paint {

// Until the document answers for selections across inline roots, a selection within one inline
// root is read here directly.
std::vector<SelectionRange> selection_ranges(const vantor_dom::BaseDocument& document) {
    const vantor_dom::TextSelection& s = document.text_selection;
    if (!s.anchor || !s.focus || s.anchor->node_id != s.focus->node_id || s.anchor->anonymous_block_index ||
        s.focus->anonymous_block_index || s.anchor->offset == s.focus->offset ||
        document.nodes().get(s.anchor->node_id) == nullptr) {
        return {};
    }
    return {{s.anchor->node_id, std::min(s.anchor->offset, s.focus->offset),
             std::max(s.anchor->offset, s.focus->offset)}};
}

}  // namespace vantor_paint
