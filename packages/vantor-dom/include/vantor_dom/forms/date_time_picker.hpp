// The date and time popup in the document: which pointer events it takes, what a press on it does,
// and its opening by a press on its input.
#pragma once

#include <optional>

#include "dom_types/ui_event.hpp"
#include "vantor_dom/document.hpp"

namespace vantor_dom {

// The popup of the focused input while it is open, in document coordinates.
std::optional<PickerGeometry> focused_picker_geometry(const BaseDocument& document);
// The focused input, when a pointer event's page position lies in its open popup (edges count).
std::optional<NodeId> picker_contains_point(const BaseDocument& document, const dom_types::UiEvent& event);
// A press at a page position while a popup is open: inside, the popup takes it (true); outside, the
// popup closes and the press goes on as an ordinary one (false).
bool press_date_picker(BaseDocument& document, float x, float y, const EventSink& sink);
// A press that places the caret in a date or time input opens its popup.
void open_date_picker(BaseDocument& document, TextInputData& input);

}  // namespace vantor_dom
