// The event driver turns one window input event into the DOM events of one document: it moves
// the hover and the pressed state, picks each event's target, hands the event with its
// propagation chain to the document's event handler, runs the document's own default action
// unless the handler prevented it, and dispatches whatever those actions queue before it returns.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "dom_types/dom_event.hpp"
#include "dom_types/ui_event.hpp"
#include "vantor_dom/document_interface.hpp"
#include "vantor_dom/interaction_state.hpp"

namespace vantor_dom {

// What one handler call leaves for the event's default action.
struct EventState {
    bool default_prevented = false;
    bool propagation_stopped = false;  // the driver does not read it
};

// Receives a document's events: the component bridge's listeners, or nobody.
class DocumentEventHandler {
  public:
    virtual ~DocumentEventHandler() = default;
    // `chain` is the target and, for kinds that bubble, its element ancestors outwards. The
    // driver holds no borrow of the document during the call, so the handler may take one.
    virtual void handle_event(std::span<const NodeId> chain, dom_types::DomEvent& event,
                              DocumentInterface& document, EventState& state) = 0;
};

// The handler of documents without listeners.
class NoopEventHandler final : public DocumentEventHandler {
  public:
    void handle_event(std::span<const NodeId>, dom_types::DomEvent&, DocumentInterface&,
                      EventState&) override {}
};

// Lives for one window event on the caller's stack.
class EventDriver {
  public:
    EventDriver(DocumentInterface& document, DocumentEventHandler& handler);
    EventDriver(const EventDriver&) = delete;
    EventDriver& operator=(const EventDriver&) = delete;

    // Handles the event completely, with everything it causes.
    void handle_ui_event(dom_types::UiEvent event);
    // Queues the event and dispatches the queue, first in first out.
    void dispatch_dom_event(dom_types::DomEvent event);
    // Queues the event for the next drain; what default actions call through `sink()`.
    void queue_event(dom_types::DomEvent event);
    const EventSink& sink() const { return sink_; }
    std::size_t queued() const { return queue_.size(); }

  private:
    // A node as it was when the driver chose it. Listeners may remove it, and its id may go to a
    // new node at once; an event meant for it then goes nowhere.
    struct Chosen {
        NodeId id = 0;
        std::uint32_t generation = 0;
    };
    struct Queued {
        dom_types::DomEvent event;
        // The target's slot generation when the event was made; noted once the action that
        // queued it returns, since the action holds the document.
        std::optional<std::uint32_t> generation;
    };
    Chosen choose(NodeId id);
    bool still_there(Chosen node);

    EventState call_handler(dom_types::DomEvent& event, EventState state);
    void run_default_action(const dom_types::DomEvent& event);
    void dispatch_to(Chosen target, dom_types::DomEvent event);
    void drain();
    // Moves the hover to the node under the pointer and dispatches the out, leave, over and
    // enter events of the change; the hovered node as it was after the move.
    std::optional<Chosen> retarget_pointer(const dom_types::PointerEventData& data);
    void dispatch_pointer(Chosen target, dom_types::DomEventKind kind, dom_types::DomEventKind twin,
                          const dom_types::PointerEventData& data);
    void apply_file_selection(dom_types::FileSelection selection);

    DocumentInterface& document_;
    DocumentEventHandler& handler_;
    std::deque<Queued> queue_;
    EventSink sink_;
};

}  // namespace vantor_dom
