// How the window layer calls the application. Exactly one handler is installed, by the start
// routine given to start_event_loop. Every call comes on the main thread, from the run loop or
// from message handling within a pass; the window functions may be called from any of them.
#pragma once

#include <cstdint>

#include "zindle/key_code.hpp"
#include "zindle/key_mods.hpp"
#include "zindle/mouse_button.hpp"
#include "zindle/text_input_record.hpp"
#include "zindle/touch_phase.hpp"

namespace zindle {

class EventHandler {
  public:
    virtual ~EventHandler() = default;

    virtual void update() = 0;
    virtual void draw() = 0;
    // The client size changed, or the window moved (then with the unchanged size).
    virtual void resize_event(float /*width*/, float /*height*/) {}
    virtual void mouse_motion_event(float /*x*/, float /*y*/) {}
    // The pointer left the window; the next motion event is its return.
    virtual void mouse_leave_event() {}
    // Raw deltas: 120 per wheel notch.
    virtual void mouse_wheel_event(float /*x*/, float /*y*/) {}
    // Positions are those of the last motion event.
    virtual void mouse_button_down_event(MouseButton /*button*/, float /*x*/, float /*y*/) {}
    virtual void mouse_button_up_event(MouseButton /*button*/, float /*x*/, float /*y*/) {}
    virtual void char_event(char32_t /*character*/, KeyMods /*mods*/, bool /*repeat*/) {}
    virtual void text_input_event(const TextInputRecord& /*record*/) {}
    virtual void key_down_event(KeyCode /*key*/, KeyMods /*mods*/, bool /*repeat*/) {}
    virtual void key_up_event(KeyCode /*key*/, KeyMods /*mods*/) {}
    virtual void touch_event(TouchPhase /*phase*/, std::uint64_t /*id*/, float /*x*/, float /*y*/) {}
    virtual void raw_mouse_motion(float /*dx*/, float /*dy*/) {}
    virtual void window_minimized_event() {}
    virtual void window_restored_event() {}
    // A close was asked for; call cancel_quit() here to refuse it.
    virtual void quit_requested_event() {}
    virtual void files_dropped_event() {}
};

}  // namespace zindle
