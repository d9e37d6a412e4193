// What a component's "mounted" listener receives: a handle on its element in the bridge's
// document, for reading geometry, scrolling and asking for focus.
#pragma once

#include "corrin/event_data.hpp"
#include "corrin_native_dom/pending_focus_queue.hpp"
#include "vantor_dom/document.hpp"

namespace corrin_native_dom {

class NativeMountedElement final : public corrin::MountedData {
  public:
    NativeMountedElement(vantor_dom::DocumentCell document, PendingFocusQueue focus, vantor_dom::NodeId node)
        : document_(std::move(document)), focus_(std::move(focus)), node_(node) {}

    // Read when polled.
    corrin::Deferred<corrin::MountedResult<corrin::Point>> scroll_offset() const override;
    // Per axis, the largest scroll offset the layout allows; read when polled.
    corrin::Deferred<corrin::MountedResult<corrin::Size>> scroll_size() const override;
    // The element's rectangle relative to the viewport, taken now.
    corrin::Deferred<corrin::MountedResult<corrin::Rect>> client_rect() const override;
    corrin::Deferred<corrin::MountedResult<void>> scroll_to(corrin::ScrollToOptions options) const override;
    // Moves at once, within the scroll size. While the document is borrowed elsewhere the move is
    // made when the result is polled, or fails then if the borrow still stands.
    corrin::Deferred<corrin::MountedResult<void>> scroll(corrin::Point to,
                                                         corrin::ScrollBehavior behavior) const override;
    // Queued; the bridge gives or takes the focus after the current event or render.
    corrin::Deferred<corrin::MountedResult<void>> set_focus(bool focus) const override;

    vantor_dom::NodeId node() const { return node_; }
    const vantor_dom::DocumentCell& document() const { return document_; }
    const PendingFocusQueue& focus_queue() const { return focus_; }

  private:
    template <class T, class Read>
    corrin::Deferred<corrin::MountedResult<T>> read_when_polled(Read read) const;

    vantor_dom::DocumentCell document_;
    PendingFocusQueue focus_;
    vantor_dom::NodeId node_;
};

}  // namespace corrin_native_dom
