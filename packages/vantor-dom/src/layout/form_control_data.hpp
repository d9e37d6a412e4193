// The state of form controls that box construction creates the first time it meets the control
// and refreshes (style, scale, placeholder) every time after.
#pragma once

#include "vantor_dom/document.hpp"

namespace vantor_dom::layout {

void create_text_input_data(BaseDocument& doc, NodeId id, bool textarea);
void create_range_input_data(BaseDocument& doc, NodeId id);
void create_checkbox_data(BaseDocument& doc, NodeId id);

}  // namespace vantor_dom::layout
