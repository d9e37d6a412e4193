// Delivers a document's events to the component listeners along the propagation chain.
#pragma once

#include <span>

#include "corrin/runtime.hpp"
#include "corrin_native_dom/corrin_state.hpp"
#include "dom_types/dom_event.hpp"
#include "vantor_dom/document_interface.hpp"
#include "vantor_dom/events/event_driver.hpp"

namespace corrin_native_dom {

using vantor_dom::EventState;

// Holds references only, so the runtime and the state must outlive it; CorrinDocument makes one on
// the stack for each event it handles.
class CorrinEventHandler final : public vantor_dom::DocumentEventHandler {
  public:
    CorrinEventHandler(corrin::Runtime& runtime, const CorrinState& state)
        : runtime_(runtime), state_(state) {}
    // Only ever raises the flags in event_state, so what a caller already set there survives the
    // call.
    void handle_event(std::span<const NodeId> chain, dom_types::DomEvent& event,
                      vantor_dom::DocumentInterface& document, EventState& event_state) override;

  private:
    // Not const: delivering an event runs listeners through the runtime.
    corrin::Runtime& runtime_;
    // Read for the listener counts alone.
    const CorrinState& state_;
};

}  // namespace corrin_native_dom
