#include "corrin_native_dom/native_mounted_element.hpp"

#include <algorithm>
#include <cmath>

namespace corrin_native_dom {

namespace {

template <class T>
corrin::MountedResult<T> node_gone() {
    return tl::make_unexpected(
        corrin::MountedError{corrin::MountedError::Kind::Failed, "Node does not exist"});
}

double axis_max_scroll(float content, float scrollbar, float box, float end_border) {
    float room = std::isnan(scrollbar) ? box : std::min(scrollbar, box);
    double s = static_cast<double>(content) + room - box + end_border;
    return std::isnan(s) || s < 0 ? 0.0 : s;
}

}  // namespace

corrin::Size max_scroll_offset(const vantor_dom::Node& node) {
    const auto& layout = node.final_layout;
    return {axis_max_scroll(layout.content_size.width, layout.scrollbar_size.width, layout.size.width,
                            layout.border.right),
            axis_max_scroll(layout.content_size.height, layout.scrollbar_size.height, layout.size.height,
                            layout.border.bottom)};
}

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

corrin::Deferred<corrin::MountedResult<corrin::Size>> NativeMountedElement::scroll_size() const {
    return read_when_polled<corrin::Size>([](const vantor_dom::Node& n) { return max_scroll_offset(n); });
}

corrin::Deferred<corrin::MountedResult<corrin::Rect>> NativeMountedElement::client_rect() const {
    auto document = document_;
    auto guard = document.borrow();
    const auto* n = guard->nodes().get(node_);
    if (!n) {
        return corrin::Deferred<corrin::MountedResult<corrin::Rect>>::ready(node_gone<corrin::Rect>());
    }
    // The border box in document coordinates, less the viewport's scroll.
    auto [x, y] = n->absolute_position(0, 0);
    corrin::Rect rect{{x - guard->viewport_scroll_x, y - guard->viewport_scroll_y},
                      {n->final_layout.size.width, n->final_layout.size.height}};
    return corrin::Deferred<corrin::MountedResult<corrin::Rect>>::ready(rect);
}

corrin::Deferred<corrin::MountedResult<void>> NativeMountedElement::scroll_to(corrin::ScrollToOptions) const {
    return corrin::Deferred<corrin::MountedResult<void>>::ready(tl::make_unexpected(
        corrin::MountedError{corrin::MountedError::Kind::NotSupported, "scroll_to is not supported"}));
}

corrin::Deferred<corrin::MountedResult<void>> NativeMountedElement::scroll(corrin::Point to,
                                                                           corrin::ScrollBehavior) const {
    if (!document_.cell().is_borrowed()) {
        auto document = document_;
        auto guard = document.borrow_mut();
        if (auto* n = guard->nodes().get(node_)) {
            auto max = max_scroll_offset(*n);
            n->scroll_x = std::min(std::max(to.x, 0.0), max.width);
            n->scroll_y = std::min(std::max(to.y, 0.0), max.height);
        }
        guard->shell_services().request_redraw();
    }
    return corrin::Deferred<corrin::MountedResult<void>>::ready({});
}

corrin::Deferred<corrin::MountedResult<void>> NativeMountedElement::set_focus(bool focus) const {
    focus_.push({node_, focus});
    return corrin::Deferred<corrin::MountedResult<void>>::ready({});
}

}  // namespace corrin_native_dom
