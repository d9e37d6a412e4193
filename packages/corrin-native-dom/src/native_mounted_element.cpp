/*
 * Lets a mounted listener query and steer its element in the native document. The scroll readers
 * look the node up when their result is polled, the rectangle is computed at once, and scrolling
 * runs at once unless the document is borrowed. Focus changes are only recorded as requests. A
 * reader whose node is gone gets an error result.
 */
#include "corrin_native_dom/native_mounted_element.hpp"

#include <algorithm>

#include "vantor_dom/interaction/scroll.hpp"

namespace corrin_native_dom {

namespace {

// The type parameter is just the success type of the caller; the error is the same for each.
template <class T>
corrin::MountedResult<T> node_gone() {
    return tl::make_unexpected(
        corrin::MountedError{corrin::MountedError::Kind::Failed, "Node does not exist"});
}

}  // namespace

// The closure keeps its own document handle and node id instead of a node pointer, because the
// node may be removed between the call and the poll. The borrow lasts while read runs, so the
// reader must return plain values and must not try to borrow the document for writing.
template <class T, class Read>
corrin::Deferred<corrin::MountedResult<T>> NativeMountedElement::read_when_polled(Read read) const {
    return corrin::Deferred<corrin::MountedResult<T>>(
        [document = document_, node = node_, read]() mutable -> corrin::MountedResult<T> {
            auto guard = document.borrow();
            const auto* n = guard->nodes().get(node);
            if (!n) {
                return node_gone<T>();
            }
            return read(*n);
        });
}

corrin::Deferred<corrin::MountedResult<corrin::Point>> NativeMountedElement::scroll_offset() const {
    return read_when_polled<corrin::Point>([](const vantor_dom::Node& n) {
        return corrin::Point{n.scroll_x, n.scroll_y};
    });
}

// Reports how far the node can scroll, not the full size of its content: a range of 0 by 300 means
// 300 more units downwards.
corrin::Deferred<corrin::MountedResult<corrin::Size>> NativeMountedElement::scroll_size() const {
    return read_when_polled<corrin::Size>([](const vantor_dom::Node& n) {
        auto range = vantor_dom::max_scroll_offset(n);
        return corrin::Size{range.x, range.y};
    });
}

// The answer reflects the layout at the time of the call, even if it is awaited later. No
// rectangle is reported as a missing node.
corrin::Deferred<corrin::MountedResult<corrin::Rect>> NativeMountedElement::client_rect() const {
    auto document = document_;
    auto guard = document.borrow();
    auto rect = guard->node_viewport_rect(node_);
    if (!rect) {
        return corrin::Deferred<corrin::MountedResult<corrin::Rect>>::ready(node_gone<corrin::Rect>());
    }
    return corrin::Deferred<corrin::MountedResult<corrin::Rect>>::ready(
        corrin::Rect{{rect->x, rect->y}, {rect->width, rect->height}});
}

corrin::Deferred<corrin::MountedResult<void>> NativeMountedElement::scroll_to(corrin::ScrollToOptions) const {
    return corrin::Deferred<corrin::MountedResult<void>>::ready(tl::make_unexpected(
        corrin::MountedError{corrin::MountedError::Kind::NotSupported, "scroll_to is not supported"}));
}

// Jumps straight to the target; the requested behavior is not used.
corrin::Deferred<corrin::MountedResult<void>> NativeMountedElement::scroll(corrin::Point to,
                                                                           corrin::ScrollBehavior) const {
    auto apply = [document = document_, node = node_, to]() mutable -> corrin::MountedResult<void> {
        // Checked here again because a deferred call runs later, when the borrow may or may not
        // have ended. It must precede borrow_mut, so that a standing borrow becomes an error
        // result.
        if (document.cell().is_borrowed()) {
            return tl::make_unexpected(corrin::MountedError{
                corrin::MountedError::Kind::Failed, "The document is in use; the scroll was not made"});
        }
        auto guard = document.borrow_mut();
        guard->resolve(0);  // the scroll range of the layout as it is now
        if (auto* n = guard->nodes().get(node)) {
            auto max = vantor_dom::max_scroll_offset(*n);
            // Keeps the offset between 0 and the range on each axis: with a range of 200, a target
            // of 500 gives 200 and -5 gives 0.
            n->scroll_x = std::min(std::max(to.x, 0.0), static_cast<double>(max.x));
            n->scroll_y = std::min(std::max(to.y, 0.0), static_cast<double>(max.y));
        }
        guard->shell_services().request_redraw();
        return {};
    };
    // While the document is borrowed elsewhere the scroll waits for the result to be polled, and
    // fails then if the borrow still stands.
    if (document_.cell().is_borrowed()) {
        return corrin::Deferred<corrin::MountedResult<void>>(std::move(apply));
    }
    return corrin::Deferred<corrin::MountedResult<void>>::ready(apply());
}

// Success means that the request was queued, not that the focus has moved. Pushing does not touch
// the document, so this works even while it is borrowed.
corrin::Deferred<corrin::MountedResult<void>> NativeMountedElement::set_focus(bool focus) const {
    focus_.push({node_, focus});
    return corrin::Deferred<corrin::MountedResult<void>>::ready({});
}

}  // namespace corrin_native_dom
