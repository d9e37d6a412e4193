/*
 * Connects the window layer's events to the framework: each event method looks up the context and
 * updates it or its input state. draw runs one frame by beginning it, polling the main task and
 * the coroutines, then drawing and committing what they queued. Input gathered between frames
 * stays readable to user code until end_frame resets the per-frame part, and textures queued for
 * removal are deleted last. WindowServices::window_layer binds the real window functions that the
 * context calls.
 */
#include "grambly/framework_stage.hpp"

#include <thread>

#include "grambly/profiler.hpp"
#include "periphery_hooks.hpp"
#include "zindle/clock.hpp"
#include "zindle/window_functions.hpp"

namespace grambly {

namespace {

void begin_frame(FrameworkContext& ctx) {
    hooks::begin_gpu_query(ctx);
    hooks::ui_begin_frame(ctx);
    ctx.quad_gl.reset();
}

// Deleted only here, at the end of the frame in which their last handle went.
void remove_queued_textures(FrameworkContext& ctx) {
    std::vector<TextureKey> queue;
    // Takes the whole list out, so the loop walks a vector that no other code can reach.
    queue.swap(ctx.texture_slots.removal_queue);
    for (const TextureKey key : queue) {
        // A key may no longer have a slot, or its slot may hold no texture; both are skipped.
        if (const auto freed = ctx.texture_slots.free(key); freed && freed->texture) {
            ctx.backend->delete_texture(*freed->texture);
        }
    }
    queue.clear();
    ctx.texture_slots.removal_queue.swap(queue);  // keep the storage
}

// The order matters. User draws are flushed with the camera matrix before the interface queues its
// own, which are then drawn in pixel coordinates; with a single flush, one group would get the
// other's projection. Input is reset after user code has read it, and textures are deleted once
// the frame that may use them is committed.
void end_frame(FrameworkContext& ctx) {
    hooks::scene_update(ctx);
    perform_render_passes(ctx);
    hooks::ui_draw(ctx);
    ctx.quad_gl.draw_batches(*ctx.backend, pixel_projection());
    ctx.backend->commit_frame();
    hooks::end_gpu_query(ctx);
    ctx.input.end_frame();
    remove_queued_textures(ctx);
}

}  // namespace

void FrameworkStage::poll_main_task() {
    ProfileZone zone("Event::draw user code");
    FrameworkContext& ctx = get_context();
    // Coroutines advance after the main task, so one started by it can take its first step in the
    // same frame. In the frame where the main task finishes, they are not polled.
    if (!main_task_.poll()) {
        ctx.coroutines.poll_all();
        return;
    }
    // A finished task stands in from now on: each later frame until the loop ends orders quit again.
    main_task_ = Task();
    ctx.window.order_quit();
}

void FrameworkStage::draw() {
    FrameworkContext& ctx = get_context();
    {
        ProfileZone draw_zone("Event::draw");
        {
            ProfileZone zone("Event::draw begin_frame");
            begin_frame(ctx);
        }
        poll_main_task();
        {
            ProfileZone zone("Event::draw end_frame");
            end_frame(ctx);
        }
        // The time from the end of the previous frame's work to the end of this one: 10.016 after
        // 10.000 gives 0.016 seconds. It must be computed before last_frame_time is overwritten.
        ctx.frame_time = ctx.window.now_seconds() - ctx.last_frame_time;
        ctx.last_frame_time = ctx.window.now_seconds();
    }
    hooks::profiler_frame_change(ctx);
}

void FrameworkStage::update() {
    ProfileZone zone("Event::update");
    FrameworkContext& ctx = get_context();
    // User code just sets the cursor_grabbed flag; the window receives it here, on every update,
    // whether or not it changed.
    ctx.window.set_cursor_grab(ctx.input.cursor_grabbed);
    std::this_thread::yield();
}

void FrameworkStage::resize_event(float width, float height) {
    ProfileZone zone("Event::resize_event");
    FrameworkContext& ctx = get_context();
    // Stored in physical pixels; screen_width and screen_height divide by the DPI scale.
    ctx.screen_width = width;
    ctx.screen_height = height;
    // A blocking event loop sleeps until something wakes it, so the new size would otherwise not
    // be drawn until another event arrived.
    if (ctx.window.blocking_event_loop()) {
        ctx.window.schedule_update();
    }
}

// This and the following handlers go through get_context, so they need the main thread and an
// installed context.
void FrameworkStage::mouse_motion_event(float x, float y) {
    get_context().input.mouse_motion(x, y);
}
void FrameworkStage::mouse_leave_event() {
    get_context().input.mouse_leave();
}
void FrameworkStage::mouse_wheel_event(float x, float y) {
    get_context().input.mouse_wheel(x, y);
}
void FrameworkStage::mouse_button_down_event(zindle::MouseButton button, float x, float y) {
    get_context().input.mouse_button_down(button, x, y);
}
void FrameworkStage::mouse_button_up_event(zindle::MouseButton button, float x, float y) {
    get_context().input.mouse_button_up(button, x, y);
}
void FrameworkStage::char_event(char32_t character, zindle::KeyMods mods, bool repeat) {
    get_context().input.char_typed(character, mods, repeat);
}
void FrameworkStage::text_input_event(const zindle::TextInputRecord& record) {
    get_context().input.text_input(record);
}
void FrameworkStage::key_down_event(zindle::KeyCode key, zindle::KeyMods mods, bool repeat) {
    get_context().input.key_down(key, mods, repeat);
}
void FrameworkStage::key_up_event(zindle::KeyCode key, zindle::KeyMods mods) {
    get_context().input.key_up(key, mods);
}
void FrameworkStage::touch_event(zindle::TouchPhase phase, std::uint64_t id, float x, float y) {
    get_context().input.touch(phase, id, x, y);
}
void FrameworkStage::raw_mouse_motion(float dx, float dy) {
    get_context().input.raw_mouse_motion(dx, dy);
}
void FrameworkStage::window_minimized_event() {
    get_context().input.window_minimized();
}
void FrameworkStage::window_restored_event() {
    get_context().input.window_restored();
}
void FrameworkStage::quit_requested_event() {
    get_context().input.quit_requested();
}
void FrameworkStage::files_dropped_event() {
    get_context().input.files_dropped();
}

// A service added to the struct has to be bound here too: calling an empty std::function throws
// std::bad_function_call.
WindowServices WindowServices::window_layer() {
    WindowServices services;
    services.screen_size = zindle::screen_size;
    services.dpi_scale = zindle::dpi_scale;
    services.schedule_update = zindle::schedule_update;
    services.set_cursor_grab = zindle::set_cursor_grab;
    services.order_quit = zindle::order_quit;
    services.cancel_quit = zindle::cancel_quit;
    services.blocking_event_loop = zindle::blocking_event_loop;
    services.dropped_file_count = zindle::dropped_file_count;
    services.dropped_file_path = zindle::dropped_file_path;
    services.dropped_file_bytes = zindle::dropped_file_bytes;
    services.now_seconds = zindle::now_seconds;
    services.clipboard_get = zindle::clipboard_get;
    services.clipboard_set = zindle::clipboard_set;
    return services;
}

}  // namespace grambly
