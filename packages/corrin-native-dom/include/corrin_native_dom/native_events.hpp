// The payloads the bridge hands to component listeners, and the converter they use to read them.
#pragma once

#include <any>
#include <string>
#include <utility>
#include <vector>

#include "corrin/runtime.hpp"
#include "dom_types/dom_event.hpp"

namespace corrin_native_dom {

struct NativeFormData {
    std::string value;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<dom_types::SelectedFile> files;
};

struct NativeFocusData {};

// The runtime's view of a mouse or pointer event.
struct MouseData {
    float client_x = 0, client_y = 0;
    float page_x = 0, page_y = 0;
    float screen_x = 0, screen_y = 0;
    std::uint8_t button = 0;
    std::uint8_t buttons = 0;
    dom_types::Modifiers modifiers;
};

// Reads the bridge's pointer payloads as the runtime's mouse data.
class NativeEventConverter final : public corrin::EventConverter {
public:
    std::any convert_mouse_data(const std::any& native) const override;
};

}  // namespace corrin_native_dom
