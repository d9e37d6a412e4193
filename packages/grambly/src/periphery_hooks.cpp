/*
 * Adapts a frame's context to the calls that the UI, the profiler and the scene take. Input is
 * gathered into one plain record and fed to the UI in a single call. Drawing the UI and closing
 * the profiler's frame take their time step from the same helper, so both follow the scene's fixed
 * steps when it is in a fixed update.
 */
#include "periphery_hooks.hpp"

#include <algorithm>

namespace grambly::hooks {

void ui_begin_frame(FrameworkContext& ctx) {
    const InputState& input = ctx.input;
    InterfaceFrameInput frame;
    const auto [x, y] = mouse_position();
    frame.pointer = Vec2{x, y};
    frame.left_pressed = input.is_mouse_button_pressed(zindle::MouseButton::Left);
    frame.left_released = input.is_mouse_button_released(zindle::MouseButton::Left);
    frame.shift =
        input.is_key_down(zindle::KeyCode::LeftShift) || input.is_key_down(zindle::KeyCode::RightShift);
    frame.ctrl =
        input.is_key_down(zindle::KeyCode::LeftControl) || input.is_key_down(zindle::KeyCode::RightControl);
    // The character queue hands out the last typed first; the toolkit wants them in typing order.
    while (const std::optional<char32_t> c = ctx.input.next_ui_char()) {
        frame.characters.push_back(*c);
    }
    std::reverse(frame.characters.begin(), frame.characters.end());
    for (const InterfaceKeyBinding& binding : interface_key_bindings) {
        // The binding's key value is used directly as the index, so frame.keys needs a place for
        // each key named in interface_key_bindings.
        frame.keys[static_cast<std::size_t>(binding.key)] =
            input.is_key_pressed(binding.code) || input.is_key_down(binding.code);
    }
    const auto [wx, wy] = input.mouse_wheel_delta();
    frame.wheel = Vec2{wx, wy};
    ctx.ui.borrow_mut()->feed_input(frame);
}

namespace {

// While the scene runs a fixed update, time moves in its fixed steps.
double frame_step(FrameworkContext& ctx) {
    // The null check has to come first, as the flag is read through the scene; with no scene the
    // measured frame time is used.
    return ctx.scene && ctx.scene->in_fixed_update ? Scene::fixed_step : ctx.frame_time;
}

}  // namespace

void ui_draw(FrameworkContext& ctx) {
    ctx.ui.borrow_mut()->draw(*ctx.backend, ctx.quad_gl, frame_step(ctx), screen_width(), screen_height());
}

void begin_gpu_query(FrameworkContext& ctx) {
    ctx.profiler.begin_gpu_query("GPU");
}

void end_gpu_query(FrameworkContext& ctx) {
    ctx.profiler.end_gpu_query();
}

void scene_update(FrameworkContext&) {
    grambly::scene_update();
}

void profiler_frame_change(FrameworkContext& ctx) {
    scene_storage();
    // The profiled flag goes in by reference, because frame_change switches it to start and stop
    // the tagging of draw calls for capture.
    ctx.profiler.frame_change(static_cast<float>(frame_step(ctx)), ctx.quad_gl.state.profiled);
}

}  // namespace grambly::hooks
