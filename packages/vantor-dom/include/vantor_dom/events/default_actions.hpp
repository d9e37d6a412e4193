// What a document does by itself for a dispatched event that no handler prevented: pointer,
// wheel, click and key actions, typed text into the focused input, and forwarding to a hosted
// document. Actions never call a handler; the events they cause go to the sink.
#pragma once

#include "dom_types/dom_event.hpp"
#include "vantor_dom/document.hpp"

namespace vantor_dom {

// Lines of wheel movement become this many CSS pixels.
inline constexpr double kWheelLinePixels = 20.0;

void apply_default_action(BaseDocument& document, const dom_types::DomEvent& event, const EventSink& sink);
// An input-method event for the focused text input; nothing without one.
void apply_ime_event(BaseDocument& document, const dom_types::ImeEvent& event, const EventSink& sink);

}  // namespace vantor_dom
