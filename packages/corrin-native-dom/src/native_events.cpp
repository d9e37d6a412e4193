#include "corrin_native_dom/native_events.hpp"

#include "support/stop.hpp"

namespace corrin_native_dom {

std::any NativeEventConverter::convert_mouse_data(const std::any& native) const {
    const auto* pointer = std::any_cast<dom_types::PointerEventData>(&native);
    if (!pointer) {
        support::stop("corrin bridge: the event payload is not pointer data");
    }
    return MouseData{pointer->client_x, pointer->client_y, pointer->page_x,  pointer->page_y,
                     pointer->screen_x, pointer->screen_y, pointer->button,  pointer->buttons,
                     pointer->modifiers};
}

}  // namespace corrin_native_dom
