// An inline formatting context whose text layout is built later in the same resolve, once every
// box of the pass exists.
#pragma once

#include <memory>

#include "dom_types/node_id.hpp"
#include "rich_text/text_layout.hpp"

namespace vantor_dom {

struct DeferredTask {
    dom_types::NodeId node = 0;  // the inline root
    std::unique_ptr<rich_text::TextLayout> layout;
};

}  // namespace vantor_dom
