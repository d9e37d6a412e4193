// The framework's EventHandler: the run loop calls it every pass; each draw is one framework frame
// that resumes the main task once between the frame's begin and end.
#pragma once

#include <functional>
#include <string>

#include <tl/expected.hpp>

#include "grambly/framework_conf.hpp"
#include "grambly/task.hpp"
#include "zindle/event_handler.hpp"

namespace grambly {

class FrameworkStage final : public zindle::EventHandler {
  public:
    explicit FrameworkStage(Task main_task) : main_task_(std::move(main_task)) {}

    void update() override;
    void draw() override;
    void resize_event(float width, float height) override;
    void mouse_motion_event(float x, float y) override;
    void mouse_leave_event() override;
    void mouse_wheel_event(float x, float y) override;
    void mouse_button_down_event(zindle::MouseButton button, float x, float y) override;
    void mouse_button_up_event(zindle::MouseButton button, float x, float y) override;
    void char_event(char32_t character, zindle::KeyMods mods, bool repeat) override;
    void text_input_event(const zindle::TextInputRecord& record) override;
    void key_down_event(zindle::KeyCode key, zindle::KeyMods mods, bool repeat) override;
    void key_up_event(zindle::KeyCode key, zindle::KeyMods mods) override;
    void touch_event(zindle::TouchPhase phase, std::uint64_t id, float x, float y) override;
    void raw_mouse_motion(float dx, float dy) override;
    void window_minimized_event() override;
    void window_restored_event() override;
    void quit_requested_event() override;
    void files_dropped_event() override;

  private:
    void poll_main_task();
    Task main_task_;
};

// Opens the window and runs the frame loop on the calling thread until the main task has finished
// or the window was closed. `main_task` is called once, after the context exists. Without a display
// to open the window on (or without OpenGL on it), returns the window layer's reason and calls
// nothing.
tl::expected<void, std::string> start(const FrameworkConf& conf, const std::function<Task()>& main_task);

}  // namespace grambly
