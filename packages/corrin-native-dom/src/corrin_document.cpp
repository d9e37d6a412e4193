/*
 * Ties the runtime, the document and the key bookkeeping together. Construction builds the fixed
 * skeleton, and initial_build then makes the first render; afterwards poll feeds in a finished
 * file selection and renders when the runtime has work. Each render writes mutations under one
 * mutable borrow, then releases it, reports mounted elements and applies focus requests. That
 * order matters throughout: listeners may borrow the document themselves, so no borrow may be held
 * while they run.
 */
#include "corrin_native_dom/corrin_document.hpp"

#include "corrin_native_dom/mutation_writer.hpp"
#include "corrin_native_dom/native_events.hpp"
#include "corrin_native_dom/native_mounted_element.hpp"
#include "vantor_dom/focus.hpp"
#include "vantor_dom/mutator.hpp"
#include "vantor_dom/user_agent_stylesheet.hpp"

namespace corrin_native_dom {

namespace {

// Runs inside the constructor's initializer list, so the converter is installed before the
// document exists and before any listener can ask for a view. A base URL set by the caller is
// kept.
vantor_dom::DocumentConfig with_bridge_base(vantor_dom::DocumentConfig config) {
    corrin::EventConverterSlot::set(std::make_unique<NativeEventConverter>());
    if (!config.base_url) {
        config.base_url = std::string(kBridgeBaseUrl);
    }
    return config;
}

struct Skeleton {
    NodeId html, head, body, main;
};

Skeleton build_skeleton(vantor_dom::BaseDocument& doc) {
    using vantor_dom::QualName;
    doc.add_user_agent_stylesheet(std::string(vantor_dom::user_agent_stylesheet()));
    auto m = doc.mutate();
    Skeleton s{};
    s.html = m.create_element(QualName::html("html"), {});
    NodeId top[] = {s.html};
    m.append_children(doc.root_node().id, top);
    s.head = m.create_element(QualName::html("head"), {});
    s.body = m.create_element(QualName::html("body"), {});
    NodeId html_children[] = {s.head, s.body};
    m.append_children(s.html, std::span<const NodeId>(html_children, 1));
    m.append_children(s.html, std::span<const NodeId>(html_children + 1, 1));
    s.main = m.create_element(QualName::html("main"), {{QualName::html("id"), "main"}});
    NodeId body_children[] = {s.main};
    m.append_children(s.body, body_children);
    return s;
}

}  // namespace

// Key 0 must map to main, whose id is known only once the skeleton exists, so state_ starts with a
// provisional node and is replaced at the end.
CorrinDocument::CorrinDocument(std::unique_ptr<corrin::Runtime> runtime, vantor_dom::DocumentConfig config)
    : runtime_(std::move(runtime)), cell_(with_bridge_base(std::move(config))), state_(0) {
    Skeleton s;
    {
        // The block ends the borrow once the tree is built.
        auto guard = cell_.borrow_mut();
        s = build_skeleton(*guard);
    }
    html_ = s.html;
    head_ = s.head;
    body_ = s.body;
    main_ = s.main;
    state_ = CorrinState(main_);
}

vantor_dom::DocumentTypeId CorrinDocument::type_id() const {
    return {0x636f7272696e0003ull, 0x646f63756d656e74ull};
}

// The writer and mutator must be gone and the borrow released before flush_mounted, which borrows
// the cell again and calls listeners.
void CorrinDocument::render(bool initial) {
    {
        auto guard = cell_.borrow_mut();
        auto mutator = guard->mutate();
        MutationWriter writer(mutator, state_);
        if (initial) {
            runtime_->rebuild(writer);
        } else {
            runtime_->render_immediate(writer);
        }
    }
    flush_mounted();
}

void CorrinDocument::initial_build() {
    render(true);
}

// The result speaks of rendering only: a file selection may be delivered here and the call still
// return false.
bool CorrinDocument::poll(const corrin::Waker* waker) {
    std::optional<dom_types::FileSelection> selection;
    {
        auto guard = cell_.borrow();
        selection = guard->shell_services_handle()->poll_file_selection();
    }
    if (selection) {
        // Delivered before the runtime is asked for work, so changes its listeners cause can be
        // rendered in this same call.
        handle_ui_event(dom_types::UiEvent::file_selection(std::move(*selection)));
    }
    if (!runtime_->poll_for_work(waker)) {
        return false;
    }
    render(false);
    return true;
}

void CorrinDocument::handle_ui_event(dom_types::UiEvent event) {
    {
        // Every step of the driver borrows the cell for that step only, so listeners may borrow
        // the document themselves.
        CorrinEventHandler handler(*runtime_, state_);
        vantor_dom::EventDriver driver(cell_, handler);
        driver.handle_ui_event(std::move(event));
    }
    apply_pending_focus();
}

EventState CorrinDocument::dispatch_dom_event(std::span<const NodeId> chain, dom_types::DomEvent& event) {
    EventState state;
    CorrinEventHandler handler(*runtime_, state_);
    handler.handle_event(chain, event, cell_, state);
    return state;
}

void CorrinDocument::flush_mounted() {
    // Takes the list out first, so the loop is unaffected if keys are added to pending_mounted
    // meanwhile; those wait for the next flush.
    auto keys = std::exchange(state_.pending_mounted, {});
    for (auto key : keys) {
        // A key whose element went later in the same render has nothing to report.
        if (key >= state_.element_nodes.size() || !state_.element_nodes[key]) {
            continue;
        }
        NodeId node = *state_.element_nodes[key];
        {
            auto guard = cell_.borrow();
            // A mapping can name a node the document no longer has, so both are checked.
            if (!guard->nodes().contains(node)) {
                continue;
            }
        }
        corrin::RuntimeEvent event{
            std::make_shared<std::any>(NativeMountedElement(cell_, pending_focus_, node)),
            std::make_shared<corrin::EventFlags>()};
        // Mounting concerns this element alone.
        event.flags->propagates = false;
        runtime_->handle_event("mounted", event, key);
    }
    apply_pending_focus();
}

void CorrinDocument::apply_pending_focus() {
    auto requests = pending_focus_.take_all();
    if (requests.empty()) {
        return;
    }
    auto guard = cell_.borrow_mut();
    // In request order, so a later request overrides an earlier one.
    for (const auto& request : requests) {
        if (!guard->nodes().contains(request.node)) {
            continue;
        }
        if (request.focus) {
            // Taking focus away works only on the current holder: after "focus 5", a request to
            // blur 7 leaves 5 focused.
            vantor_dom::set_focus_to(*guard, request.node);
        } else if (vantor_dom::focus_or_root_element(*guard) == request.node) {
            vantor_dom::clear_focus(*guard);
        }
    }
}

}  // namespace corrin_native_dom
