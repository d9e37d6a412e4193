/*
 * Turns UI events from the host into DOM events, offers each to the handler and then runs its
 * default action unless a listener prevented it. Default actions report further events through a
 * sink that only appends to a queue, and the queue is drained in order, so no listener runs in the
 * middle of an action. Listeners may change the tree freely, so targets are remembered as an id
 * with a generation and checked again before use. For the same reason, borrows of the document are
 * kept in short scopes that end before the handler is called.
 */
#include "vantor_dom/events/event_driver.hpp"

#include <algorithm>

#include "vantor_dom/document.hpp"
#include "vantor_dom/events/click_activation.hpp"
#include "vantor_dom/events/default_actions.hpp"
#include "vantor_dom/focus.hpp"
#include "vantor_dom/forms/date_time_picker.hpp"

namespace vantor_dom {

namespace {

using dom_types::DomEvent;
using dom_types::DomEventData;
using dom_types::DomEventKind;
using dom_types::PointerEventData;
using dom_types::PointerKind;
using dom_types::UiEventKind;

// A node removed since it was noted is no target: its id may be vacant or already reused.
std::optional<NodeId> live(const BaseDocument& document, std::optional<NodeId> id) {
    if (id && document.nodes().contains(*id)) {
        return id;
    }
    return std::nullopt;
}

// Gives the first element among the root's children, passing over other kinds of node, or nullopt
// when there is none.
std::optional<NodeId> root_element_id(const BaseDocument& document) {
    for (NodeId child : document.root_node().children) {
        if (document.node(child).kind == NodeKind::Element) {
            return child;
        }
    }
    return std::nullopt;
}

DomEvent pointer_event(NodeId target, DomEventKind kind, const PointerEventData& data) {
    return DomEvent::make(target, DomEventData::pointer(kind, data));
}

}  // namespace

// The sink captures this driver's address, so it can be used only while the driver exists in the
// same place.
EventDriver::EventDriver(DocumentInterface& document, DocumentEventHandler& handler)
    : document_(document),
      handler_(handler),
      sink_([this](DomEvent event) { queue_event(std::move(event)); }) {}

// Pairs the id with the generation it has now. If node 7 is removed and another node takes id 7,
// the stored generation no longer matches and the new node is not mistaken for the old one.
EventDriver::Chosen EventDriver::choose(NodeId id) {
    auto guard = document_.borrow();
    return {id, guard->nodes().generation(id)};
}

bool EventDriver::still_there(Chosen node) {
    auto guard = document_.borrow();
    // Both tests are needed: the first fails for a vacant id, the second for an id that a
    // different node now holds.
    return guard->nodes().contains(node.id) && guard->nodes().generation(node.id) == node.generation;
}

void EventDriver::queue_event(DomEvent event) {
    // The generation is left open because this is called from within a default action.
    // run_default_action fills it in when the action ends, before any listener can change the
    // tree.
    queue_.push_back({std::move(event), std::nullopt});
}

void EventDriver::dispatch_dom_event(DomEvent event) {
    dispatch_to(choose(event.target), std::move(event));
}

void EventDriver::dispatch_to(Chosen target, DomEvent event) {
    // The event goes behind whatever is already queued, so older events are handled first. The
    // queue is empty again on return.
    queue_.push_back({std::move(event), target.generation});
    drain();
}

void EventDriver::drain() {
    while (!queue_.empty()) {
        // The entry is taken out before it is handled, since its default action may append to the
        // same queue. Those additions are picked up by this loop.
        Queued next = std::move(queue_.front());
        queue_.pop_front();
        DomEvent& event = next.event;
        {
            // A listener may have removed the node an event was queued for, and a new node may
            // hold its id by now.
            auto guard = document_.borrow();
            // An entry without a generation compares the current one with itself and passes, so
            // only its presence in the document counts. An entry stamped 3 is dropped once its id
            // has any other generation.
            std::uint32_t now = guard->nodes().generation(event.target);
            if (!guard->nodes().contains(event.target) || next.generation.value_or(now) != now) {
                continue;
            }
        }
        EventState state = call_handler(event, EventState{});
        if (!state.default_prevented) {
            run_default_action(event);
        }
    }
}

// Passes the listeners the path from the target up through its ancestors if the event bubbles, or
// just the target if not. The state is handed in, so a second event can carry on from the outcome
// of a first, and is returned as the handler left it.
EventState EventDriver::call_handler(DomEvent& event, EventState state) {
    std::vector<NodeId> chain;
    if (event.bubbles) {
        // This borrow ends with the branch. The handler below receives the document itself and may
        // change it.
        auto guard = document_.borrow();
        chain = guard->node_chain(event.target);
    } else {
        chain.push_back(event.target);
    }
    handler_.handle_event(chain, event, document_, state);
    return state;
}

// Runs the action without draining the queue, which is left to the caller. The check covers
// presence only, so callers compare the generation beforehand where it matters.
void EventDriver::run_default_action(const DomEvent& event) {
    auto guard = document_.borrow_mut();
    if (guard->nodes().contains(event.target)) {
        apply_default_action(*guard, event, sink_);
    }
    // Done under the same borrow as the action, so newly queued events are tied to the nodes the
    // action meant. Entries that already have a generation keep it.
    for (Queued& queued : queue_) {
        if (!queued.generation) {
            queued.generation = guard->nodes().generation(queued.event.target);
        }
    }
}

// Moves the hover to the pointer's position, sends the out, leave, over and enter events this
// causes, and returns the node now hovered. That node may already be gone on return, as listeners
// have run, so the caller has to check it.
std::optional<EventDriver::Chosen> EventDriver::retarget_pointer(const PointerEventData& data) {
    std::optional<Chosen> before;
    std::optional<Chosen> after;
    // The transition events below may change the tree; each is meant for the nodes of the chains
    // as they stand now.
    std::vector<Chosen> old_chain;
    std::vector<Chosen> new_chain;
    {
        auto guard = document_.borrow_mut();
        auto chosen = [&](std::optional<NodeId> id) -> std::optional<Chosen> {
            if (id && guard->nodes().contains(*id)) {
                return Chosen{*id, guard->nodes().generation(*id)};
            }
            return std::nullopt;
        };
        // Read before set_hover_to, which replaces the hovered node.
        before = chosen(guard->hover_node_id);
        bool changed = guard->set_hover_to(data.page_x, data.page_y);
        after = chosen(guard->hover_node_id);
        // With the hover unchanged there are no transitions to send.
        if (!changed) {
            return after;
        }
        auto chain_of = [&](std::optional<Chosen> node) {
            std::vector<Chosen> chain;
            if (node) {
                for (NodeId id : guard->node_chain(node->id)) {
                    chain.push_back({id, guard->nodes().generation(id)});
                }
            }
            // node_chain starts at the node itself; reversing it puts the root first, so that
            // common ancestors line up at the front of both chains.
            std::reverse(chain.begin(), chain.end());
            return chain;
        };
        old_chain = chain_of(before);
        new_chain = chain_of(after);
    }
    auto same = [](const Chosen& a, const Chosen& b) { return a.id == b.id && a.generation == b.generation; };
    // k counts the shared ancestors. Going from html, body, div, a to html, body, p gives k = 2:
    // div and a get leave events, p gets an enter event, and html and body get neither.
    // Generations are compared too, so a reused id does not count as shared.
    auto shared = std::mismatch(old_chain.begin(), old_chain.end(), new_chain.begin(), new_chain.end(), same);
    auto k = static_cast<std::size_t>(shared.first - old_chain.begin());
    bool mouse = data.id.kind == PointerKind::Mouse;
    auto send = [&](Chosen target, DomEventKind kind, DomEventKind twin) {
        // Dispatching with the stored generation lets drain drop the event if a listener of an
        // earlier transition removed this node. Only a mouse pointer also gets the mouse twin.
        dispatch_to(target, pointer_event(target.id, kind, data));
        if (mouse) {
            dispatch_to(target, pointer_event(target.id, twin, data));
        }
    };
    if (before) {
        send(*before, DomEventKind::PointerOut, DomEventKind::MouseOut);
        for (std::size_t i = k; i < old_chain.size(); ++i) {
            send(old_chain[i], DomEventKind::PointerLeave, DomEventKind::MouseLeave);
        }
    }
    if (after) {
        send(*after, DomEventKind::PointerOver, DomEventKind::MouseOver);
        for (std::size_t i = k; i < new_chain.size(); ++i) {
            send(new_chain[i], DomEventKind::PointerEnter, DomEventKind::MouseEnter);
        }
    }
    return after;
}

// Calls the handler directly instead of queueing, because the pointer event and its mouse twin
// share one state and one default action. Events queued along the way are drained last.
void EventDriver::dispatch_pointer(Chosen target, DomEventKind kind, DomEventKind twin,
                                   const PointerEventData& data) {
    // Each step of the sequence runs only while the target is the node it was chosen as: a
    // listener of the step before may have removed it.
    if (!still_there(target)) {
        return;
    }
    DomEvent event = pointer_event(target.id, kind, data);
    EventState state = call_handler(event, EventState{});
    // Preventing the pointer event also suppresses the mouse twin, as does removing the target.
    if (data.id.kind == PointerKind::Mouse && !state.default_prevented && still_there(target)) {
        // The twin starts from the pointer event's state, so its listeners can prevent the
        // pointer event's default action too.
        DomEvent mouse = pointer_event(target.id, twin, data);
        state = call_handler(mouse, state);
    }
    if (!state.default_prevented && still_there(target)) {
        // The action runs once and for the pointer event, not for the twin.
        run_default_action(event);
    }
    drain();
}

void EventDriver::handle_ui_event(dom_types::UiEvent event) {
    if (event.kind == UiEventKind::FileSelection) {
        apply_file_selection(std::move(std::get<dom_types::FileSelection>(event.payload)));
        return;
    }
    std::optional<NodeId> hovered;
    std::optional<NodeId> focused;
    std::optional<Chosen> pressed;
    std::optional<NodeId> root;
    std::optional<Chosen> picker;
    {
        // Everything needed from the document is copied here under one borrow, before any listener
        // runs. The pressed node has to be noted now because the release handling below clears the
        // active state first.
        auto guard = document_.borrow();
        hovered = live(*guard, guard->hover_node_id);
        focused = live(*guard, guard->focus_node_id);
        if (auto id = live(*guard, guard->pressed_node)) {
            pressed = Chosen{*id, guard->nodes().generation(*id)};
        }
        root = root_element_id(*guard);
        // Window positions are relative to the viewport; the document's are not. The one place
        // the viewport's scroll joins them is here.
        auto sx = static_cast<float>(guard->viewport_scroll_x);
        auto sy = static_cast<float>(guard->viewport_scroll_y);
        if (auto* pointer = std::get_if<PointerEventData>(&event.payload)) {
            // With the viewport scrolled down by 500, a window position of 40 becomes 540 in the
            // document. This precedes the picker test and the hover update, which both use the
            // shifted event.
            pointer->page_x += sx;
            pointer->page_y += sy;
        } else if (auto* wheel = std::get_if<dom_types::WheelEventData>(&event.payload)) {
            wheel->page_x += sx;
            wheel->page_y += sy;
        }
        // A pointer on an open date picker is aimed at its input, whatever lies under the popup.
        if (auto input = picker_contains_point(*guard, event)) {
            picker = Chosen{*input, guard->nodes().generation(*input)};
        }
    }
    // Without any node to aim at (an empty document) the event has nowhere to go.
    auto or_root = [&](std::optional<NodeId> id) { return id ? id : root; };

    switch (event.kind) {
        case UiEventKind::PointerMove:
        case UiEventKind::PointerDown:
        case UiEventKind::PointerUp: {
            const auto& data = std::get<PointerEventData>(event.payload);
            std::optional<Chosen> now_hovered = retarget_pointer(data);
            // The transition events' listeners may have removed the node now under the pointer.
            if (now_hovered && !still_there(*now_hovered)) {
                now_hovered.reset();
            }
            if (picker && !still_there(*picker)) {
                picker.reset();
            }
            // The picker's input wins over the hovered node, though the hover itself has still
            // been moved to what lies under the popup.
            std::optional<Chosen> target = picker ? picker : now_hovered;
            bool touch_release = false;
            if (event.kind == UiEventKind::PointerUp) {
                auto guard = document_.borrow_mut();
                clear_active(*guard);
                touch_release = data.id.kind == PointerKind::Touch && data.is_primary;
            } else if (event.kind == UiEventKind::PointerDown) {
                auto guard = document_.borrow_mut();
                activate_hovered_node(*guard);
                // Stored before the fallback to the root element below, so a press that hit
                // nothing is recorded as no pressed node.
                guard->pressed_node = target ? std::optional<NodeId>(target->id) : std::nullopt;
            }
            // A release over no node still goes to the node that was pressed, as long as it is the
            // same node as when this call began.
            if (!target && event.kind == UiEventKind::PointerUp && pressed && still_there(*pressed)) {
                target = pressed;
            }
            if (!target) {
                auto guard = document_.borrow();
                // The root is looked up afresh, since listeners of the transition events may have
                // replaced the one noted earlier.
                if (auto top = root_element_id(*guard)) {
                    target = Chosen{*top, guard->nodes().generation(*top)};
                }
            }
            if (target && event.kind == UiEventKind::PointerUp) {
                // A developer's one-shot look at the released node, asked for by the host.
                auto guard = document_.borrow_mut();
                if (guard->node_inspection_enabled) {
                    guard->debug_log_node(target->id);
                    guard->node_inspection_enabled = false;
                }
            }
            if (target) {
                switch (event.kind) {
                    case UiEventKind::PointerMove:
                        dispatch_pointer(*target, DomEventKind::PointerMove, DomEventKind::MouseMove, data);
                        break;
                    case UiEventKind::PointerDown:
                        dispatch_pointer(*target, DomEventKind::PointerDown, DomEventKind::MouseDown, data);
                        break;
                    // Only PointerUp can get here, as the outer switch admits just the three
                    // pointer kinds.
                    default:
                        dispatch_pointer(*target, DomEventKind::PointerUp, DomEventKind::MouseUp, data);
                        break;
                }
            }
            if (touch_release) {
                // A lifted finger no longer points at anything, so the hover ends. It is cleared
                // after the dispatch, so the release still sees the hovered node.
                auto guard = document_.borrow_mut();
                clear_hover(*guard);
            }
            return;
        }
        case UiEventKind::Wheel:
            // Uses the hover noted at the start, as a wheel event does not update it.
            if (auto to = or_root(hovered)) {
                dispatch_dom_event(DomEvent::make(
                    *to, DomEventData::wheel(std::get<dom_types::WheelEventData>(std::move(event.payload)))));
            }
            return;
        case UiEventKind::KeyUp:
        case UiEventKind::KeyDown:
            // Keys follow the focus and not the pointer; with nothing focused they go to the root
            // element.
            if (auto to = or_root(focused)) {
                auto kind = event.kind == UiEventKind::KeyUp ? DomEventKind::KeyUp : DomEventKind::KeyDown;
                dispatch_dom_event(DomEvent::make(
                    *to,
                    DomEventData::key(kind, std::get<dom_types::KeyEventData>(std::move(event.payload)))));
            }
            return;
        case UiEventKind::Ime:
            if (auto to = or_root(focused)) {
                dispatch_dom_event(DomEvent::make(
                    *to, DomEventData::composition(std::get<dom_types::ImeEvent>(event.payload))));
            }
            return;
        case UiEventKind::AppleKeyBinding:
            // No listener sees a command selector; its default action runs at once, and what it
            // queues is dropped with the driver.
            if (auto to = or_root(focused)) {
                run_default_action(DomEvent::make(
                    *to, DomEventData::apple_key_binding(std::get<std::string>(std::move(event.payload)))));
            }
            return;
        // Already handled at the top of the function; the case keeps the switch complete.
        case UiEventKind::FileSelection:
            return;
    }
}

void EventDriver::apply_file_selection(dom_types::FileSelection selection) {
    // An empty selection leaves the input's current files in place, and set_file_input_files needs
    // at least one path.
    if (selection.files.empty()) {
        return;
    }
    std::string value;
    {
        auto guard = document_.borrow_mut();
        // The target may have been removed or changed since the selection was asked for, so it
        // must still exist and have the type "file".
        const Node* n = guard->nodes().get(selection.target);
        const auto* type = n && n->is_element() ? n->attr("type") : nullptr;
        if (!type || *type != "file") {
            return;
        }
        std::vector<std::filesystem::path> paths;
        for (const auto& file : selection.files) {
            paths.push_back(file.path);
        }
        value = set_file_input_files(*guard, selection.target, paths);
        guard->shell_services().request_redraw();
    }
    // Sent after the block above has released its borrow, because dispatching runs listeners. The
    // files are moved only now, their paths having been copied into the input.
    dispatch_dom_event(DomEvent::make(selection.target, DomEventData::input(dom_types::InputEventData{
                                                            std::move(value), std::move(selection.files)})));
}

}  // namespace vantor_dom
