/*
 * Turns native DOM event payloads into the event data types the runtime's listeners read. The
 * converter receives a type-erased payload, checks that it holds the expected record and wraps it
 * in a Native... class, whose accessors translate buttons, pointer kinds, wheel units and keys
 * when asked. Event kinds without a translation stop the program with a message that names the
 * kind.
 */
#include "corrin_native_dom/native_events.hpp"

#include <array>

#include "corrin_native_dom/native_file_data.hpp"
#include "corrin_native_dom/native_mounted_element.hpp"
#include "support/stop.hpp"

namespace corrin_native_dom {

namespace {

// The cast needs the exact stored type; a related or convertible type fails too. A mismatch means
// the event was routed to the wrong conversion, so it stops instead of returning an error. The
// reference points into the std::any and is valid only as long as that lives.
template <class T>
const T& expect_payload(const std::any& native) {
    const auto* record = std::any_cast<T>(&native);
    if (!record) {
        support::stop("corrin bridge: the event payload is not the data the listener asked for");
    }
    return *record;
}

// Being noreturn lets the converters below end with this call and have no return statement.
[[noreturn]] void unsupported(const char* kind) {
    support::stop(std::string("not implemented: todo: convert_") + kind +
                  "_data in corrin-native. requires support in vantor");
}

}  // namespace

// The table is indexed by the DOM number: 0 gives Primary, 1 Auxiliary, 2 Secondary. Anything from
// 5 up gives Unknown, so the lookup stays in range.
corrin::MouseButton trigger_button_of(std::uint8_t dom_button) {
    // The DOM numbers the auxiliary (middle) button 1 and the secondary 2; the runtime the other way.
    static constexpr std::array<corrin::MouseButton, 5> kTable = {
        corrin::MouseButton::Primary, corrin::MouseButton::Auxiliary, corrin::MouseButton::Secondary,
        corrin::MouseButton::Fourth, corrin::MouseButton::Fifth};
    return dom_button < kTable.size() ? kTable[dom_button] : corrin::MouseButton::Unknown;
}

// Unlike the single button number, the mask needs no reordering: its five low bits pass through
// unchanged. Higher bits fold into one unknown flag, so 0x21 becomes 0x01 plus kUnknown, and 0
// means nothing is held.
corrin::MouseButtons held_buttons_of(std::uint8_t dom_buttons) {
    std::uint8_t bits = dom_buttons & 0x1f;
    if (dom_buttons >= 0x20) {
        bits |= corrin::MouseButtons::kUnknown;
    }
    return {bits};
}

// Always holds a value, even for buttons outside the table, which come back as Unknown and not as
// an empty optional.
std::optional<corrin::MouseButton> NativeMouseData::trigger_button() const {
    return trigger_button_of(data_.button);
}
corrin::MouseButtons NativeMouseData::held_buttons() const {
    return held_buttons_of(data_.buttons);
}
std::optional<corrin::MouseButton> NativePointerData::trigger_button() const {
    return trigger_button_of(data_.button);
}
corrin::MouseButtons NativePointerData::held_buttons() const {
    return held_buttons_of(data_.buttons);
}

// Only touches carry an id of their own; mouse and pen report 0, so an id of 0 alone does not tell
// which device it was. The cast through an unsigned type keeps the low 32 bits, and 4294967295
// comes out as -1.
std::int32_t NativePointerData::pointer_id() const {
    const auto& id = data_.id;
    return id.kind == dom_types::PointerKind::Touch
               ? static_cast<std::int32_t>(static_cast<std::uint32_t>(id.touch_id))
               : 0;
}

// These are the strings the web's pointerType uses. Mouse leaves the switch through break so that
// the final return also covers a value outside the enum.
std::string NativePointerData::pointer_type() const {
    switch (data_.id.kind) {
        case dom_types::PointerKind::Pen:
            return "pen";
        case dom_types::PointerKind::Touch:
            return "touch";
        case dom_types::PointerKind::Mouse:
            break;
    }
    return "mouse";
}

corrin::MouseButtons NativeWheelData::held_buttons() const {
    return held_buttons_of(data_.buttons);
}

// Anything that is not Lines is reported as Pixels. The numbers are passed on without scaling, so
// the unit has to be read together with them. The native event has two axes, hence the fixed 0 for
// z.
corrin::WheelDelta NativeWheelData::delta() const {
    auto unit = data_.delta_unit == dom_types::WheelDeltaUnit::Lines ? corrin::WheelUnit::Lines
                                                                     : corrin::WheelUnit::Pixels;
    return {unit, data_.delta_x, data_.delta_y, 0};
}

// The value keeps its text in both cases; the kind tells whether "a" is a typed character or a
// string such as "Enter" is the name of a key.
corrin::KeyValue NativeKeyboardData::key() const {
    auto kind = data_.key.kind == dom_types::Key::Kind::Character ? corrin::KeyValue::Kind::Character
                                                                  : corrin::KeyValue::Kind::Named;
    return {kind, data_.key.value};
}

// Builds new wrappers on each call, so two calls return different pointers for the same files. No
// files gives an empty vector.
std::vector<std::shared_ptr<corrin::FileData>> NativeFormData::files() const {
    std::vector<std::shared_ptr<corrin::FileData>> out;
    out.reserve(files_.size());
    for (const auto& file : files_) {
        out.push_back(std::make_shared<NativeFileData>(file));
    }
    return out;
}

// The converters that call unsupported ignore their payload and do not return, so a listener for
// such an event ends the program as soon as its data is converted.
std::unique_ptr<corrin::EventData> NativeEventConverter::convert_animation_data(const std::any&) const {
    unsupported("animation");
}
std::unique_ptr<corrin::EventData> NativeEventConverter::convert_cancel_data(const std::any&) const {
    unsupported("cancel");
}
std::unique_ptr<corrin::EventData> NativeEventConverter::convert_clipboard_data(const std::any&) const {
    unsupported("clipboard");
}
std::unique_ptr<corrin::EventData> NativeEventConverter::convert_composition_data(const std::any&) const {
    unsupported("composition");
}
std::unique_ptr<corrin::EventData> NativeEventConverter::convert_drag_data(const std::any&) const {
    unsupported("drag");
}
// Focus events carry no details, so the payload is not looked at and any content is accepted.
std::unique_ptr<corrin::FocusData> NativeEventConverter::convert_focus_data(const std::any&) const {
    return std::make_unique<NativeFocusData>();
}
// The payload is already the runtime-facing type here. It is const and may be read by several
// listeners, so each conversion makes its own copy.
std::unique_ptr<corrin::FormData> NativeEventConverter::convert_form_data(const std::any& native) const {
    return std::make_unique<NativeFormData>(expect_payload<NativeFormData>(native));
}
std::unique_ptr<corrin::EventData> NativeEventConverter::convert_image_data(const std::any&) const {
    unsupported("image");
}
// The native key record is wrapped as it is; key() does the translation later, when a listener
// asks.
std::unique_ptr<corrin::KeyboardData> NativeEventConverter::convert_keyboard_data(
    const std::any& native) const {
    return std::make_unique<NativeKeyboardData>(expect_payload<dom_types::KeyEventData>(native));
}
std::unique_ptr<corrin::EventData> NativeEventConverter::convert_media_data(const std::any&) const {
    unsupported("media");
}
// As with forms, the payload is a finished NativeMountedElement and the result is a copy of it.
std::unique_ptr<corrin::MountedData> NativeEventConverter::convert_mounted_data(
    const std::any& native) const {
    return std::make_unique<NativeMountedElement>(expect_payload<NativeMountedElement>(native));
}
// Mouse events arrive with the same PointerEventData record as pointer events. Asking for a
// separate mouse record here would make every click fail the type check.
std::unique_ptr<corrin::MouseData> NativeEventConverter::convert_mouse_data(const std::any& native) const {
    return std::make_unique<NativeMouseData>(expect_payload<dom_types::PointerEventData>(native));
}
// Same record as for the mouse, but the wrapper also exposes the pointer's id and type.
std::unique_ptr<corrin::PointerData> NativeEventConverter::convert_pointer_data(
    const std::any& native) const {
    return std::make_unique<NativePointerData>(expect_payload<dom_types::PointerEventData>(native));
}
std::unique_ptr<corrin::EventData> NativeEventConverter::convert_resize_data(const std::any&) const {
    unsupported("resize");
}
std::unique_ptr<corrin::ScrollData> NativeEventConverter::convert_scroll_data(const std::any& native) const {
    return std::make_unique<NativeScrollData>(expect_payload<dom_types::ScrollEventData>(native));
}
std::unique_ptr<corrin::EventData> NativeEventConverter::convert_selection_data(const std::any&) const {
    unsupported("selection");
}
std::unique_ptr<corrin::EventData> NativeEventConverter::convert_toggle_data(const std::any&) const {
    unsupported("toggle");
}
std::unique_ptr<corrin::EventData> NativeEventConverter::convert_touch_data(const std::any&) const {
    unsupported("touch");
}
std::unique_ptr<corrin::EventData> NativeEventConverter::convert_transition_data(const std::any&) const {
    unsupported("transition");
}
std::unique_ptr<corrin::EventData> NativeEventConverter::convert_visible_data(const std::any&) const {
    unsupported("visible");
}
// Wheel events have a record of their own; passing a pointer payload here stops the program,
// although both records carry held buttons.
std::unique_ptr<corrin::WheelData> NativeEventConverter::convert_wheel_data(const std::any& native) const {
    return std::make_unique<NativeWheelData>(expect_payload<dom_types::WheelEventData>(native));
}

}  // namespace corrin_native_dom
