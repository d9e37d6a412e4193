// The payloads the bridge hands to component listeners, the typed views listeners read them
// through, and the converter that makes those views.
#pragma once

#include <any>
#include <string>
#include <utility>
#include <vector>

#include "corrin/event_converter.hpp"
#include "dom_types/dom_event.hpp"

namespace corrin_native_dom {

// The payload of "input" (the value and the selected files) and "submit" (the entries).
class NativeFormData final : public corrin::FormData {
  public:
    // An empty form: no value, no entries, no files.
    NativeFormData() = default;
    // The two events fill different parts. "input" passes its value and files with an empty entry
    // list, while "submit" passes only the entries, so value() is empty for a submit and values()
    // is empty for an input.
    NativeFormData(std::string value, std::vector<std::pair<std::string, std::string>> values,
                   std::vector<dom_types::SelectedFile> files)
        : value_(std::move(value)), values_(std::move(values)), files_(std::move(files)) {}

    std::vector<std::shared_ptr<corrin::FileData>> files() const override;
    std::string value() const override { return value_; }
    // Constant: no form validation result is carried in this payload, so listeners cannot learn
    // about constraints here.
    bool valid() const override { return true; }
    std::vector<std::pair<std::string, std::string>> values() const override { return values_; }
    // The document's own records, by reference; the reference lasts only as long as this object,
    // unlike the copies that value() and values() return.
    const std::vector<dom_types::SelectedFile>& selected_files() const { return files_; }

  private:
    std::string value_;
    std::vector<std::pair<std::string, std::string>> values_;
    std::vector<dom_types::SelectedFile> files_;
};

// The payload of the focus events: nothing.
class NativeFocusData final : public corrin::FocusData {};

// The position and modifier queries of pointer and wheel records, which share those fields.
template <class View, class Record>
class NativePositions : public View {
  public:
    // Copies the record, so a view a listener keeps does not depend on the event or the payload it
    // was made from.
    explicit NativePositions(const Record& data) : data_(data) {}
    corrin::Point client_coordinates() const override { return {data_.client_x, data_.client_y}; }
    corrin::Point screen_coordinates() const override { return {data_.screen_x, data_.screen_y}; }
    corrin::Point page_coordinates() const override { return {data_.page_x, data_.page_y}; }
    // A default point whatever the record holds, since the record's client, screen and page
    // positions are not relative to an element. Listeners that need such a position must derive it
    // from the element's rectangle.
    corrin::Point element_coordinates() const override { return {}; }
    // The bits pass through untranslated, so the document's modifier bits and the runtime's must
    // keep the same layout.
    corrin::Modifiers modifiers() const override { return {data_.modifiers.bits}; }
    const Record& record() const { return data_; }

  protected:
    // Protected, because the derived views read the fields that only their own record type has.
    Record data_;
};

// Built on the same record type as NativePointerData, so one stored PointerEventData payload can
// back either view, depending on which the runtime asks for.
class NativeMouseData final : public NativePositions<corrin::MouseData, dom_types::PointerEventData> {
  public:
    using NativePositions::NativePositions;
    std::optional<corrin::MouseButton> trigger_button() const override;
    corrin::MouseButtons held_buttons() const override;
};

// Adds the pen and touch details of the record to the shared positions. Tilt, twist and tangential
// pressure are handed on as recorded, without clamping or conversion.
class NativePointerData final : public NativePositions<corrin::PointerData, dom_types::PointerEventData> {
  public:
    using NativePositions::NativePositions;
    std::optional<corrin::MouseButton> trigger_button() const override;
    corrin::MouseButtons held_buttons() const override;
    std::int32_t pointer_id() const override;
    // The contact size is fixed at 1 by 1 for every pointer type; it is not taken from the record.
    double width() const override { return 1.0; }
    double height() const override { return 1.0; }
    // Narrowed to the float that the runtime's interface returns, so the value may lose precision
    // against the record.
    float pressure() const override { return static_cast<float>(data_.pressure); }
    float tangential_pressure() const override { return data_.tangential_pressure; }
    std::int32_t tilt_x() const override { return data_.tilt_x; }
    std::int32_t tilt_y() const override { return data_.tilt_y; }
    std::int32_t twist() const override { return data_.twist; }
    std::string pointer_type() const override;
    bool is_primary() const override { return data_.is_primary; }
};

// Uses its own record type, so a wheel payload cannot be read through the mouse or pointer view,
// although the position queries are the same code.
class NativeWheelData final : public NativePositions<corrin::WheelData, dom_types::WheelEventData> {
  public:
    using NativePositions::NativePositions;
    // Turning the wheel is not a button change, so there is no trigger; buttons held during the
    // turn are still reported by held_buttons().
    std::optional<corrin::MouseButton> trigger_button() const override { return std::nullopt; }
    corrin::MouseButtons held_buttons() const override;
    corrin::WheelDelta delta() const override;
};

// Serves key press, key down and key up alike: all three carry the same record, and only the
// event's name tells them apart.
class NativeKeyboardData final : public corrin::KeyboardData {
  public:
    explicit NativeKeyboardData(const dom_types::KeyEventData& data) : data_(data) {}
    corrin::Modifiers modifiers() const override { return {data_.modifiers.bits}; }
    corrin::KeyValue key() const override;
    std::string code() const override { return data_.code; }
    std::uint8_t location() const override { return data_.location; }
    bool is_auto_repeating() const override { return data_.repeat; }
    bool is_composing() const override { return data_.composing; }
    const dom_types::KeyEventData& record() const { return data_; }

  private:
    dom_types::KeyEventData data_;
};

// A snapshot of the scroll state when the event was made. Offsets are fractional while the scroll
// and client sizes are whole numbers, so a comparison such as top + client height against scroll
// height needs a tolerance.
class NativeScrollData final : public corrin::ScrollData {
  public:
    explicit NativeScrollData(const dom_types::ScrollEventData& data) : data_(data) {}
    double scroll_top() const override { return data_.scroll_top; }
    double scroll_left() const override { return data_.scroll_left; }
    std::int32_t scroll_width() const override { return data_.scroll_width; }
    std::int32_t scroll_height() const override { return data_.scroll_height; }
    std::int32_t client_width() const override { return data_.client_width; }
    std::int32_t client_height() const override { return data_.client_height; }
    const dom_types::ScrollEventData& record() const { return data_; }

  private:
    dom_types::ScrollEventData data_;
};

// The runtime's button kind for a DOM `button` value; values past the fifth button are unknown.
corrin::MouseButton trigger_button_of(std::uint8_t dom_button);
// The runtime's button set for a DOM `buttons` byte.
corrin::MouseButtons held_buttons_of(std::uint8_t dom_buttons);

// The other half of make_payload in the event handler. A std::any gives its content back only
// under the exact type stored, so a change to the type stored there needs the matching conversion
// changed here.
class NativeEventConverter final : public corrin::EventConverter {
  public:
    std::unique_ptr<corrin::EventData> convert_animation_data(const std::any& native) const override;
    std::unique_ptr<corrin::EventData> convert_cancel_data(const std::any& native) const override;
    std::unique_ptr<corrin::EventData> convert_clipboard_data(const std::any& native) const override;
    std::unique_ptr<corrin::EventData> convert_composition_data(const std::any& native) const override;
    std::unique_ptr<corrin::EventData> convert_drag_data(const std::any& native) const override;
    std::unique_ptr<corrin::FocusData> convert_focus_data(const std::any& native) const override;
    // Input and submit payloads are stored as NativeFormData already, not as the document's raw
    // records.
    std::unique_ptr<corrin::FormData> convert_form_data(const std::any& native) const override;
    std::unique_ptr<corrin::EventData> convert_image_data(const std::any& native) const override;
    std::unique_ptr<corrin::KeyboardData> convert_keyboard_data(const std::any& native) const override;
    std::unique_ptr<corrin::EventData> convert_media_data(const std::any& native) const override;
    // This payload comes from CorrinDocument::flush_mounted, which stores a NativeMountedElement,
    // and not from a DOM event.
    std::unique_ptr<corrin::MountedData> convert_mounted_data(const std::any& native) const override;
    // Starts from a stored PointerEventData, as convert_pointer_data does.
    std::unique_ptr<corrin::MouseData> convert_mouse_data(const std::any& native) const override;
    std::unique_ptr<corrin::PointerData> convert_pointer_data(const std::any& native) const override;
    std::unique_ptr<corrin::EventData> convert_resize_data(const std::any& native) const override;
    std::unique_ptr<corrin::ScrollData> convert_scroll_data(const std::any& native) const override;
    std::unique_ptr<corrin::EventData> convert_selection_data(const std::any& native) const override;
    std::unique_ptr<corrin::EventData> convert_toggle_data(const std::any& native) const override;
    std::unique_ptr<corrin::EventData> convert_touch_data(const std::any& native) const override;
    std::unique_ptr<corrin::EventData> convert_transition_data(const std::any& native) const override;
    std::unique_ptr<corrin::EventData> convert_visible_data(const std::any& native) const override;
    std::unique_ptr<corrin::WheelData> convert_wheel_data(const std::any& native) const override;
};

}  // namespace corrin_native_dom
