// The bridge document: a component runtime rendering into a BaseDocument's skeleton
// (html > head, body > main id="main"), and the document's events delivered to its listeners.
#pragma once

#include <memory>

#include "corrin/runtime.hpp"
#include "corrin_native_dom/corrin_state.hpp"
#include "corrin_native_dom/event_handler.hpp"
#include "corrin_native_dom/pending_focus_queue.hpp"
#include "vantor_dom/document.hpp"

namespace corrin_native_dom {

inline constexpr std::string_view kBridgeBaseUrl = "corrin://index.html";

class CorrinDocument final : public vantor_dom::DocumentInterface {
  public:
    CorrinDocument(std::unique_ptr<corrin::Runtime> runtime, vantor_dom::DocumentConfig config);

    // The first render; once, after the caller added its own style sheets.
    void initial_build();

    vantor_dom::DocumentTypeId type_id() const override;
    vantor_dom::DocumentReadGuard borrow() override { return cell_.borrow(); }
    vantor_dom::DocumentGuard borrow_mut() override { return cell_.borrow_mut(); }
    void handle_ui_event(dom_types::UiEvent event) override;
    // Renders when the runtime has work; true exactly when a render pass ran.
    bool poll() override { return poll(nullptr); }
    // The same with a task's waker: when there is no work yet, the waker is woken once there is.
    bool poll(const corrin::Waker* waker);
    std::uint64_t id() const override { return cell_.id(); }

    // Hands one DOM event with its propagation chain to the component listeners. Focus requests
    // they make wait for the end of the window event that caused it, or for the next render pass.
    EventState dispatch_dom_event(std::span<const NodeId> chain, dom_types::DomEvent& event);

    corrin::Runtime& runtime() { return *runtime_; }
    const CorrinState& state() const { return state_; }
    const PendingFocusQueue& pending_focus() const { return pending_focus_; }
    NodeId html_node() const { return html_; }
    NodeId head_node() const { return head_; }
    NodeId body_node() const { return body_; }
    NodeId main_node() const { return main_; }

  private:
    void render(bool initial);
    void flush_mounted();
    void apply_pending_focus();

    std::unique_ptr<corrin::Runtime> runtime_;
    vantor_dom::DocumentCell cell_;
    NodeId html_ = 0, head_ = 0, body_ = 0, main_ = 0;
    CorrinState state_;
    PendingFocusQueue pending_focus_;
};

}  // namespace corrin_native_dom
