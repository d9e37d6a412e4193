// The process-wide converter through which listeners read the host's opaque event payloads, and
// the event record a delivery hands to listeners.
#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "corrin/event_data.hpp"
#include "support/stop.hpp"

namespace corrin {

// One operation per kind of event data, alphabetical by kind. Kinds without a typed view here
// come back as plain EventData.
class EventConverter {
  public:
    virtual ~EventConverter() = default;
    virtual std::unique_ptr<EventData> convert_animation_data(const std::any& native) const = 0;
    virtual std::unique_ptr<EventData> convert_cancel_data(const std::any& native) const = 0;
    virtual std::unique_ptr<EventData> convert_clipboard_data(const std::any& native) const = 0;
    virtual std::unique_ptr<EventData> convert_composition_data(const std::any& native) const = 0;
    virtual std::unique_ptr<EventData> convert_drag_data(const std::any& native) const = 0;
    virtual std::unique_ptr<FocusData> convert_focus_data(const std::any& native) const = 0;
    virtual std::unique_ptr<FormData> convert_form_data(const std::any& native) const = 0;
    virtual std::unique_ptr<EventData> convert_image_data(const std::any& native) const = 0;
    virtual std::unique_ptr<KeyboardData> convert_keyboard_data(const std::any& native) const = 0;
    virtual std::unique_ptr<EventData> convert_media_data(const std::any& native) const = 0;
    virtual std::unique_ptr<MountedData> convert_mounted_data(const std::any& native) const = 0;
    virtual std::unique_ptr<MouseData> convert_mouse_data(const std::any& native) const = 0;
    virtual std::unique_ptr<PointerData> convert_pointer_data(const std::any& native) const = 0;
    virtual std::unique_ptr<EventData> convert_resize_data(const std::any& native) const = 0;
    virtual std::unique_ptr<ScrollData> convert_scroll_data(const std::any& native) const = 0;
    virtual std::unique_ptr<EventData> convert_selection_data(const std::any& native) const = 0;
    virtual std::unique_ptr<EventData> convert_toggle_data(const std::any& native) const = 0;
    virtual std::unique_ptr<EventData> convert_touch_data(const std::any& native) const = 0;
    virtual std::unique_ptr<EventData> convert_transition_data(const std::any& native) const = 0;
    virtual std::unique_ptr<EventData> convert_visible_data(const std::any& native) const = 0;
    virtual std::unique_ptr<WheelData> convert_wheel_data(const std::any& native) const = 0;
};

class EventConverterSlot {
  public:
    // Replaces the installed converter under the write lock.
    static void set(std::unique_ptr<EventConverter> converter);

    // The installed converter, with the read lock held for the reader's lifetime.
    class Reader {
      public:
        const EventConverter& operator*() const { return *converter_; }
        const EventConverter* operator->() const { return converter_; }

      private:
        friend class EventConverterSlot;
        Reader(std::shared_lock<std::shared_mutex> lock, const EventConverter* converter)
            : lock_(std::move(lock)), converter_(converter) {}
        std::shared_lock<std::shared_mutex> lock_;
        const EventConverter* converter_;
    };
    // Stops when no converter is installed.
    static Reader read();
};

// What listeners may change on an event they receive.
struct EventFlags {
    bool propagates = true;
    bool prevent_default = false;
};

struct RuntimeEvent {
    std::shared_ptr<std::any> data;
    std::shared_ptr<EventFlags> flags = std::make_shared<EventFlags>();

    // Typed views of the payload through the installed converter; a payload of another kind
    // stops the program (a listener's programming error).
    std::unique_ptr<MouseData> mouse_data() const { return convert(&EventConverter::convert_mouse_data); }
    std::unique_ptr<PointerData> pointer_data() const {
        return convert(&EventConverter::convert_pointer_data);
    }
    std::unique_ptr<WheelData> wheel_data() const { return convert(&EventConverter::convert_wheel_data); }
    std::unique_ptr<KeyboardData> keyboard_data() const {
        return convert(&EventConverter::convert_keyboard_data);
    }
    std::unique_ptr<ScrollData> scroll_data() const { return convert(&EventConverter::convert_scroll_data); }
    std::unique_ptr<FocusData> focus_data() const { return convert(&EventConverter::convert_focus_data); }
    std::unique_ptr<FormData> form_data() const { return convert(&EventConverter::convert_form_data); }
    std::unique_ptr<MountedData> mounted_data() const {
        return convert(&EventConverter::convert_mounted_data);
    }

    void stop_propagation() const { flags->propagates = false; }
    void prevent_default() const { flags->prevent_default = true; }

  private:
    template <class R>
    R convert(R (EventConverter::*op)(const std::any&) const) const {
        if (!data) {
            support::stop("corrin: the event carries no data");
        }
        auto reader = EventConverterSlot::read();
        return ((*reader).*op)(*data);
    }
};

}  // namespace corrin
