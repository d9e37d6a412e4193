/*
 * Turns window events into two views of input. The first is state that user code asks about: keys
 * and buttons held, pressed or released this frame, the mouse position, touches and dropped files.
 * The second is a queue of events per subscriber, which append fills and end_frame leaves alone.
 * Handlers may also wake the window through trigger, depending on the configured update triggers.
 * end_frame has to run once per frame, after user code, to drop what lasted a single frame.
 */
#include "grambly/input_state.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "support/enum_table.hpp"
#include "support/stop.hpp"

namespace grambly {

// The returned index is the subscriber's key for queue(). A new queue starts empty, so earlier
// events are not seen.
std::size_t InputState::register_subscriber() {
    subscriber_queues_.emplace_back();
    return subscriber_queues_.size() - 1;
}

std::vector<InputEvent>& InputState::queue(std::size_t subscriber) {
    if (subscriber >= subscriber_queues_.size()) {
        support::stop(fmt::format("index out of bounds: the len is {} but the index is {}",
                                  subscriber_queues_.size(), subscriber));
    }
    return subscriber_queues_[subscriber];
}

void InputState::append(const InputEvent& event) {
    for (auto& queue : subscriber_queues_) {
        queue.push_back(event);
    }
}

void InputState::trigger(bool flag) {
    // schedule_update may be left unbound, in which case no wake-up is requested.
    if (flag && window_->schedule_update) {
        window_->schedule_update();
    }
}

void InputState::mouse_motion(float x, float y) {
    // While the cursor is grabbed, absolute positions are ignored and raw_mouse_motion moves the
    // position instead, so the two sources do not mix.
    if (!cursor_grabbed) {
        mouse_position_ = {x, y};
        append(input::MouseMotion{x, y});
    }
    trigger(trigger_.mouse_motion);
}

void InputState::mouse_leave() {
    append(input::MouseLeave{});
    trigger(trigger_.mouse_motion);
}

void InputState::raw_mouse_motion(float dx, float dy) {
    if (cursor_grabbed) {
        // Deltas add to the last known position without a limit, so it can leave the window: 100
        // with deltas of -80 and -50 ends at -30.
        mouse_position_.first += dx;
        mouse_position_.second += dy;
        append(input::MouseMotion{mouse_position_.first, mouse_position_.second});
    }
}

void InputState::mouse_wheel(float x, float y) {
    // Replaces the earlier value, so the frame sees its last wheel event; the queues receive each
    // one.
    mouse_wheel_delta_ = {x, y};
    append(input::MouseWheel{x, y});
    trigger(trigger_.mouse_wheel);
}

void InputState::mouse_button_down(zindle::MouseButton button, float x, float y) {
    // The held set lasts until the button goes up, the pressed set until the frame ends. A click
    // that starts and ends within one frame therefore still shows as pressed and released.
    buttons_down_.insert(button);
    buttons_pressed_.insert(button);
    append(input::MouseButtonDown{x, y, button});
    if (!cursor_grabbed) {
        mouse_position_ = {x, y};
    }
    trigger(trigger_.mouse_down);
}

void InputState::mouse_button_up(zindle::MouseButton button, float x, float y) {
    buttons_down_.erase(button);
    buttons_released_.insert(button);
    append(input::MouseButtonUp{x, y, button});
    if (!cursor_grabbed) {
        mouse_position_ = {x, y};
    }
    trigger(trigger_.mouse_up);
}

void InputState::char_typed(char32_t character, zindle::KeyMods mods, bool repeat) {
    // Kept for next_ui_char, apart from the event queues, until taken or until the window is
    // minimized.
    ui_chars_.push_back(character);
    append(input::Char{character, mods, repeat});
}

void InputState::key_down(zindle::KeyCode key, zindle::KeyMods mods, bool repeat) {
    keys_down_.insert(key);
    // Auto-repeat sends an event but does not count as a new press.
    if (!repeat) {
        keys_pressed_.insert(key);
    }
    append(input::KeyDown{key, mods, repeat});
    trigger_for_key(key);
}

void InputState::key_up(zindle::KeyCode key, zindle::KeyMods mods) {
    keys_down_.erase(key);
    keys_released_.insert(key);
    append(input::KeyUp{key, mods});
    trigger_for_key(key);
}

void InputState::trigger_for_key(zindle::KeyCode key) {
    // A list of specific keys replaces the general key_down setting: keys outside it request no
    // update, and an empty list wakes for none.
    if (!trigger_.specific_keys) {
        trigger(trigger_.key_down);
    } else {
        const auto& keys = *trigger_.specific_keys;
        trigger(std::find(keys.begin(), keys.end(), key) != keys.end());
    }
}

void InputState::text_input(const zindle::TextInputRecord& record) {
    append(input::TextInput{record});
}

void InputState::touch(zindle::TouchPhase phase, std::uint64_t id, float x, float y) {
    // Indexed by the window layer's phase, so the entries must keep that enum's order. The
    // framework's own phase also has Stationary, which end_frame assigns.
    static constexpr support::EnumTable<zindle::TouchPhase::Cancelled, FrameworkTouchPhase> phases{
        {FrameworkTouchPhase::Started, FrameworkTouchPhase::Moved, FrameworkTouchPhase::Ended,
         FrameworkTouchPhase::Cancelled}};
    touches_[id] = Touch{id, x, y, phases[phase]};
    // The simulated mouse handlers request updates through their own triggers; the touch trigger
    // applies when simulation is off. Their mouse events are queued ahead of the touch event.
    if (simulate_mouse_with_touch) {
        switch (phase) {
            case zindle::TouchPhase::Started:
                mouse_button_down(zindle::MouseButton::Left, x, y);
                break;
            case zindle::TouchPhase::Moved:
                mouse_motion(x, y);
                break;
            case zindle::TouchPhase::Ended:
                mouse_button_up(zindle::MouseButton::Left, x, y);
                break;
            case zindle::TouchPhase::Cancelled:
                break;
        }
    } else {
        trigger(trigger_.touch);
    }
    append(input::Touch{id, x, y, phase});
}

void InputState::window_minimized() {
    // Everything held is reported as released, because the matching up events may not arrive while
    // the window is hidden. The copying must come before the sets are cleared.
    for (const zindle::KeyCode key : keys_down_) {
        keys_released_.insert(key);
    }
    keys_down_.clear();
    for (const zindle::MouseButton button : buttons_down_) {
        buttons_released_.insert(button);
    }
    buttons_down_.clear();
    keys_pressed_.clear();
    buttons_pressed_.clear();
    ui_chars_.clear();
    touches_.clear();
    mouse_wheel_delta_ = {0, 0};
    append(input::WindowMinimized{});
}

void InputState::window_restored() {
    append(input::WindowRestored{});
}

void InputState::quit_requested() {
    // Without prevent_quit the request goes ahead untouched. With it, the quit is cancelled and
    // user code can see the request until the frame ends.
    if (prevent_quit) {
        window_->cancel_quit();
        quit_requested_ = true;
    }
}

void InputState::files_dropped() {
    const std::size_t count = window_->dropped_file_count();
    for (std::size_t i = 0; i < count; ++i) {
        // Path and bytes are fetched separately, and either may be absent.
        dropped_files_.push_back(DroppedFile{window_->dropped_file_path(i), window_->dropped_file_bytes(i)});
    }
}

// The most recent character first.
std::optional<char32_t> InputState::next_ui_char() {
    if (ui_chars_.empty()) {
        return std::nullopt;
    }
    const char32_t last = ui_chars_.back();
    ui_chars_.pop_back();
    return last;
}

void InputState::end_frame() {
    mouse_wheel_delta_ = {0, 0};
    keys_pressed_.clear();
    keys_released_.clear();
    buttons_pressed_.clear();
    buttons_released_.clear();
    quit_requested_ = false;
    // Finished touches go first, having been visible for the frame in which they ended. Those
    // remaining become Stationary until the next event, so a finger put down and held reads
    // Started for one frame and Stationary afterwards.
    std::erase_if(touches_, [](const auto& entry) {
        return entry.second.phase == FrameworkTouchPhase::Ended ||
               entry.second.phase == FrameworkTouchPhase::Cancelled;
    });
    for (auto& [id, touch] : touches_) {
        if (touch.phase == FrameworkTouchPhase::Started || touch.phase == FrameworkTouchPhase::Moved) {
            touch.phase = FrameworkTouchPhase::Stationary;
        }
    }
    dropped_files_.clear();
}

}  // namespace grambly
