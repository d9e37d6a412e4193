// The framework's input state: held keys and buttons, the edges since the last frame end, pointer
// and wheel, touches, typed characters, dropped files, and one event queue per input subscriber.
//
// The window layer reports each input message at once; every report updates the state and appends
// one InputEvent to every subscriber's queue. Subscribers empty their own queue once per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "grambly/framework_conf.hpp"
#include "grambly/input_event.hpp"
#include "grambly/window_services.hpp"

namespace grambly {

enum class FrameworkTouchPhase : std::uint8_t { Started, Stationary, Moved, Ended, Cancelled };

struct Touch {
    std::uint64_t id = 0;
    float x = 0;
    float y = 0;
    FrameworkTouchPhase phase = FrameworkTouchPhase::Started;
};

struct DroppedFile {
    std::optional<std::filesystem::path> path;
    std::optional<std::vector<std::uint8_t>> bytes;
};

class InputState {
  public:
    InputState(UpdateTrigger trigger, const WindowServices* window)
        : trigger_(std::move(trigger)), window_(window) {}

    std::size_t register_subscriber();
    std::vector<InputEvent>& queue(std::size_t subscriber);

    // The window layer's reports.
    void mouse_motion(float x, float y);
    void mouse_leave();
    void raw_mouse_motion(float dx, float dy);
    void mouse_wheel(float x, float y);
    void mouse_button_down(zindle::MouseButton button, float x, float y);
    void mouse_button_up(zindle::MouseButton button, float x, float y);
    void char_typed(char32_t character, zindle::KeyMods mods, bool repeat);
    void key_down(zindle::KeyCode key, zindle::KeyMods mods, bool repeat);
    void key_up(zindle::KeyCode key, zindle::KeyMods mods);
    void text_input(const zindle::TextInputRecord& record);
    void touch(zindle::TouchPhase phase, std::uint64_t id, float x, float y);
    void window_minimized();
    void window_restored();
    void quit_requested();
    void files_dropped();

    // Clears the per-frame edges, wheel, quit request, finished touches and dropped files.
    void end_frame();

    bool is_key_down(zindle::KeyCode key) const { return keys_down_.contains(key); }
    bool is_key_pressed(zindle::KeyCode key) const { return keys_pressed_.contains(key); }
    bool is_key_released(zindle::KeyCode key) const { return keys_released_.contains(key); }
    bool is_mouse_button_down(zindle::MouseButton b) const { return buttons_down_.contains(b); }
    bool is_mouse_button_pressed(zindle::MouseButton b) const { return buttons_pressed_.contains(b); }
    bool is_mouse_button_released(zindle::MouseButton b) const { return buttons_released_.contains(b); }
    std::pair<float, float> mouse_position() const { return mouse_position_; }  // window-layer pixels
    std::pair<float, float> mouse_wheel_delta() const { return mouse_wheel_delta_; }
    std::optional<char32_t> next_ui_char();
    const std::unordered_map<std::uint64_t, Touch>& touches() const { return touches_; }
    const std::vector<DroppedFile>& dropped_files() const { return dropped_files_; }

    bool cursor_grabbed = false;
    bool prevent_quit = false;
    bool simulate_mouse_with_touch = true;
    bool quit_requested_flag() const { return quit_requested_; }

  private:
    void append(const InputEvent& event);
    void trigger(bool flag);
    // A key's press and its release ask for an update alike: a document acts on either (Space
    // presses a button when it is let go).
    void trigger_for_key(zindle::KeyCode key);

    UpdateTrigger trigger_;
    const WindowServices* window_;
    std::vector<std::vector<InputEvent>> subscriber_queues_;
    std::unordered_set<zindle::KeyCode> keys_down_, keys_pressed_, keys_released_;
    std::unordered_set<zindle::MouseButton> buttons_down_, buttons_pressed_, buttons_released_;
    std::pair<float, float> mouse_position_{0, 0};
    std::pair<float, float> mouse_wheel_delta_{0, 0};
    std::unordered_map<std::uint64_t, Touch> touches_;
    std::vector<char32_t> ui_chars_;
    std::vector<DroppedFile> dropped_files_;
    bool quit_requested_ = false;
};

}  // namespace grambly
