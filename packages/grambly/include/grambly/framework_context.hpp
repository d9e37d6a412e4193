// The framework's single global state and the operations the application uses every frame.
//
// Only the main thread may touch the context: every access checks the thread recorded by
// set_main_thread and that the context exists, and stops the program otherwise.
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "grambly/camera.hpp"
#include "grambly/framework_conf.hpp"
#include "grambly/framework_font.hpp"
#include "grambly/image.hpp"
#include "grambly/input_state.hpp"
#include "grambly/profiler.hpp"
#include "grambly/quad_gl.hpp"
#include "grambly/scene.hpp"
#include "grambly/task.hpp"
#include "grambly/texture_atlas.hpp"
#include "grambly/texture_slots.hpp"
#include "grambly/ui/interface_context.hpp"
#include "grambly/window_services.hpp"
#include "support/borrow_cell.hpp"
#include "zindle/graphics/rendering_backend.hpp"

namespace grambly {

// Background tasks polled after the main task each frame.
class CoroutineStore {
  public:
    CoroutineStore();
    // Starts polling `task` from the next frame on; a kept result marks the entry finished.
    std::size_t add(Task task, bool keep_result);
    void set_paused(std::size_t entry, bool paused);
    bool is_finished(std::size_t entry) const;
    bool is_vacant(std::size_t entry) const;
    void poll_all();

  private:
    struct Running {
        Task task;
    };
    struct Finished {
        std::any result;
    };
    struct Vacant {};
    struct Entry {
        std::variant<Running, Finished, Vacant> state;
        bool paused = false;
        bool keep_result = false;
        std::uint64_t identity = 0;
    };
    std::vector<Entry> entries_;
    std::vector<std::pair<std::size_t, std::uint64_t>> free_;
    std::uint64_t next_identity_ = 0;
};

struct FrameworkContext {
    FrameworkContext(const UpdateTrigger& trigger, std::size_t vertex_capacity, std::size_t index_capacity,
                     WindowServices window, std::unique_ptr<zindle::RenderingBackend> backend);
    FrameworkContext(const FrameworkContext&) = delete;
    FrameworkContext& operator=(const FrameworkContext&) = delete;

    WindowServices window;
    std::unique_ptr<zindle::RenderingBackend> backend;
    QuadGl quad_gl;
    support::BorrowCell<InterfaceContext> ui;
    FontStorage fonts;
    TextureAtlas texture_atlas;
    TextureSlots texture_slots;
    std::optional<Mat4> camera_matrix;  // set by a camera; else the pixel projection is used
    std::vector<CameraState> camera_stack;
    Profiler profiler;
    std::optional<Scene> scene;  // made at its first use
    float screen_width = 0;      // window-layer units, as the last resize reported
    float screen_height = 0;
    InputState input;
    double start_time = 0;
    double last_frame_time = 0;
    double frame_time = 1.0 / 60.0;
    CoroutineStore coroutines;
};

// Records the calling thread as the only one allowed to touch the context.
void set_main_thread();
// Stores the context (an earlier one is dropped).
void install_context(std::unique_ptr<FrameworkContext> context);
FrameworkContext& get_context();
zindle::RenderingBackend& get_backend();

FrameFuture next_frame();

struct GlAccess {
    zindle::RenderingBackend& backend;
    QuadGl& quad_gl;
    // Draws the batches recorded so far, so that what the caller draws through the back end next lands
    // on top of them.
    void flush();
};
GlAccess gl_access();

void clear_background(FrameworkColor color);
// Logical pixels: the window's size divided by its scale factor.
float screen_width();
float screen_height();
Mat4 pixel_projection();
// Draws QuadGl's batches through the camera matrix, or the pixel projection without a camera.
void perform_render_passes(FrameworkContext& ctx);

std::size_t register_input_subscriber();

// Hands every queued event of `subscriber` to the view, in order, and empties the queue. Text-input,
// window-state and touch events are dropped.
template <class View>
void replay_input_events(View& view, std::size_t subscriber) {
    std::vector<InputEvent>& queue = get_context().input.queue(subscriber);
    for (const InputEvent& event : queue) {
        if (const auto* e = std::get_if<input::MouseMotion>(&event)) {
            view.mouse_motion(e->x, e->y);
        } else if (std::holds_alternative<input::MouseLeave>(event)) {
            view.mouse_leave();
        } else if (const auto* e = std::get_if<input::MouseWheel>(&event)) {
            view.mouse_wheel(e->x, e->y);
        } else if (const auto* e = std::get_if<input::MouseButtonDown>(&event)) {
            view.mouse_button_down(e->button, e->x, e->y);
        } else if (const auto* e = std::get_if<input::MouseButtonUp>(&event)) {
            view.mouse_button_up(e->button, e->x, e->y);
        } else if (const auto* e = std::get_if<input::Char>(&event)) {
            view.char_event(e->character, e->modifiers);
        } else if (const auto* e = std::get_if<input::KeyDown>(&event)) {
            view.key_down(e->key, e->modifiers, e->repeat);
        } else if (const auto* e = std::get_if<input::KeyUp>(&event)) {
            view.key_up(e->key, e->modifiers);
        }
    }
    queue.clear();
}

bool is_key_down(zindle::KeyCode key);
bool is_key_pressed(zindle::KeyCode key);
bool is_mouse_button_pressed(zindle::MouseButton button);
bool is_mouse_button_released(zindle::MouseButton button);
std::pair<float, float> mouse_position();        // logical pixels
std::pair<float, float> mouse_position_local();  // -1 at the left and top edges, 1 at the right and bottom
std::pair<float, float> mouse_wheel_delta();
std::optional<char32_t> next_ui_char();

// Sets the texture QuadGl draws its next pieces with: none draws with the white texture; a managed
// texture whose handle is stale or whose slot is empty also draws white.
void set_texture(const std::optional<FrameworkTexture>& texture);

// Texture services.
void queue_texture_for_removal(TextureKey key);
zindle::TextureId resolve_texture(const FrameworkTexture& texture);
void grab_screen(const FrameworkTexture& texture);
// Copies the bound read framebuffer into the texture (the window's image while no pass is bound).
void grab_screen_into(zindle::RenderingBackend& backend, zindle::TextureId texture);

}  // namespace grambly
