// The document's text selection as byte ranges of inline roots, in document order.
#pragma once

#include <cstddef>
#include <vector>

#include "vantor_dom/document.hpp"

namespace vantor_paint {

struct SelectionRange {
    vantor_dom::NodeId node = 0;
    std::size_t start = 0;
    std::size_t end = 0;
};

std::vector<SelectionRange> selection_ranges(const vantor_dom::BaseDocument& document);

}  // namespace vantor_paint
