/*
 * Owns the one framework context and the free functions that reach it. set_main_thread has to run
 * first, then install_context; after that every access goes through get_context or get_backend,
 * which check the calling thread. Drawing state gathers in the context's quad_gl until
 * perform_render_passes draws it with the current camera matrix, or with a pixel projection when
 * no camera is set. Screen and mouse values are stored in physical pixels and divided by the DPI
 * scale when read. The coroutine store beside it keeps tasks in reusable slots and polls them on
 * request.
 */
#include "grambly/framework_context.hpp"

#include <optional>
#include <thread>

#include <fmt/format.h>

#include "periphery_hooks.hpp"
#include "support/enum_table.hpp"
#include "support/stop.hpp"
#include "zindle/graphics/gl/gl_entry_points.hpp"

namespace grambly {

namespace {

std::optional<std::thread::id> main_thread_id;
// Looked up once per thread, so the check on each context access is a plain comparison.
thread_local const std::thread::id current_thread_id = std::this_thread::get_id();
std::unique_ptr<FrameworkContext> context;

// Stops both when set_main_thread has not run yet and when the caller is on another thread.
void check_main_thread() {
    if (!main_thread_id) {
        support::stop("assertion failed: the framework's main thread is recorded");
    }
    if (*main_thread_id != current_thread_id) {
        support::stop("assertion failed: the framework is used from its main thread only");
    }
}

}  // namespace

CoroutineStore::CoroutineStore() {
    entries_.reserve(1000);
    free_.reserve(100);
}

// A vacated slot is reused before the list grows, the latest freed first: if slot 3 was freed
// last, the next task gets index 3. The identity still differs from that of the slot's former
// task, since next_identity_ advances on every add.
std::size_t CoroutineStore::add(Task task, bool keep_result) {
    Entry entry{Running{std::move(task)}, false, keep_result, next_identity_++};
    if (!free_.empty()) {
        const std::size_t index = free_.back().first;
        free_.pop_back();
        entries_[index] = std::move(entry);
        return index;
    }
    entries_.push_back(std::move(entry));
    return entries_.size() - 1;
}

void CoroutineStore::set_paused(std::size_t entry, bool paused) {
    // at() throws std::out_of_range for an index that was not handed out; is_finished and
    // is_vacant check the same way.
    entries_.at(entry).paused = paused;
}
bool CoroutineStore::is_finished(std::size_t entry) const {
    return std::holds_alternative<Finished>(entries_.at(entry).state);
}
bool CoroutineStore::is_vacant(std::size_t entry) const {
    return std::holds_alternative<Vacant>(entries_.at(entry).state);
}

void CoroutineStore::poll_all() {
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        Entry& entry = entries_[index];
        auto* running = std::get_if<Running>(&entry.state);
        // Finished and vacant slots hold no Running state and are passed over; a paused task stays
        // in place and resumes from where it was once unpaused.
        if (running == nullptr || entry.paused) {
            continue;
        }
        if (!running->task.poll()) {
            continue;
        }
        // With keep_result the slot stays occupied, so is_finished can still answer for that
        // index. Otherwise the index goes on the free list and add may hand it out again.
        if (entry.keep_result) {
            entry.state = Finished{};
        } else {
            free_.emplace_back(index, entry.identity);
            entry.state = Vacant{};
        }
    }
}

// quad_gl, ui, fonts, texture_atlas and input are built from window and backend, so those two must
// be declared ahead of them in the class: members initialise in declaration order, whatever the
// order written here. The draw-call hook captures this and input receives the address of window,
// so a context must stay at its address while in use.
FrameworkContext::FrameworkContext(const UpdateTrigger& trigger, std::size_t vertex_capacity,
                                   std::size_t index_capacity, WindowServices window_services,
                                   std::unique_ptr<zindle::RenderingBackend> rendering_backend)
    : window(std::move(window_services)),
      backend(std::move(rendering_backend)),
      quad_gl(*backend, vertex_capacity, index_capacity,
              QuadGlEnvironment{window.now_seconds, window.screen_size, grab_screen_into,
                                [this](zindle::RenderingBackend& target, zindle::PipelineId pipeline,
                                       const zindle::Bindings& bindings, std::int32_t index_count) {
                                    profiler.capture_draw_call(target, pipeline, bindings, index_count);
                                }}),
      ui(support::BorrowCell<InterfaceContext>::make(
          *backend, window.screen_size().first / window.dpi_scale(),
          window.screen_size().second / window.dpi_scale(),
          InterfaceClipboard{window.clipboard_get, window.clipboard_set})),
      fonts(*backend),
      texture_atlas(*backend, zindle::FilterMode::Linear),
      input(trigger, &window) {
    const auto [width, height] = window.screen_size();
    screen_width = width;
    screen_height = height;
    start_time = window.now_seconds();
    last_frame_time = window.now_seconds();
}

void set_main_thread() {
    main_thread_id = std::this_thread::get_id();
}

// Replaces, and thereby destroys, a context installed earlier. set_main_thread must have run on
// this same thread.
void install_context(std::unique_ptr<FrameworkContext> installed) {
    check_main_thread();
    context = std::move(installed);
}

FrameworkContext& get_context() {
    check_main_thread();
    if (!context) {
        support::unreachable("the framework's context does not exist yet");
    }
    return *context;
}

zindle::RenderingBackend& get_backend() {
    check_main_thread();
    if (!context) {
        support::stop("assertion failed: the framework's context exists");
    }
    return *context->backend;
}

FrameFuture next_frame() {
    check_main_thread();
    return FrameFuture{};
}

GlAccess gl_access() {
    FrameworkContext& ctx = get_context();
    return GlAccess{*ctx.backend, ctx.quad_gl};
}

// Maps logical pixels, with the origin at the top left, to clip space. In an 800 by 600 window, x
// = 800 gives 2/800 * 800 - 1 = 1, and y = 600 gives -2/600 * 600 + 1 = -1; the origin goes to
// (-1, 1).
Mat4 pixel_projection() {
    const float w = screen_width();
    const float h = screen_height();
    Mat4 m{};
    m[0] = 2.0f / w;
    m[5] = -2.0f / h;
    m[10] = -1.0f;
    m[12] = -1.0f;
    m[13] = 1.0f;
    m[15] = 1.0f;
    return m;
}

void perform_render_passes(FrameworkContext& ctx) {
    // value_or evaluates its argument even when a camera matrix is set, so pixel_projection runs
    // on every flush and the installed context must be available.
    ctx.quad_gl.draw_batches(*ctx.backend, ctx.camera_matrix.value_or(pixel_projection()));
}

void GlAccess::flush() {
    perform_render_passes(get_context());
}

// The frame clear also resets the stencil buffer: stencil-based fills leave marks behind that must
// not carry over into the next frame.
void clear_background(FrameworkColor color) {
    FrameworkContext& ctx = get_context();
    const zindle::PassAction action =
        zindle::PassAction::clear(zindle::ClearColor{color.r, color.g, color.b, color.a}, 1.0f, 0);
    const QuadState& state = ctx.quad_gl.state;
    const auto rect = [](const std::optional<QuadRect>& r) -> std::optional<zindle::PassRect> {
        if (!r) {
            return std::nullopt;
        }
        return zindle::PassRect{r->x, r->y, r->w, r->h};
    };
    // An empty pass does the clearing: it begins with the clear action on the current target,
    // viewport and clip, and ends with nothing drawn. Depth is reset to 1 and stencil to 0.
    ctx.backend->begin_pass(state.render_pass, rect(state.viewport), rect(state.clip), action);
    ctx.backend->end_render_pass();
    // Calls still queued belong before the clear; left in the queue, they would be drawn on top of
    // the fresh background.
    ctx.quad_gl.discard_calls();
}

float screen_width() {
    FrameworkContext& ctx = get_context();
    return ctx.screen_width / ctx.window.dpi_scale();
}

float screen_height() {
    FrameworkContext& ctx = get_context();
    return ctx.screen_height / ctx.window.dpi_scale();
}

std::size_t register_input_subscriber() {
    return get_context().input.register_subscriber();
}

bool is_key_down(zindle::KeyCode key) {
    return get_context().input.is_key_down(key);
}
bool is_key_pressed(zindle::KeyCode key) {
    return get_context().input.is_key_pressed(key);
}
bool is_mouse_button_pressed(zindle::MouseButton button) {
    return get_context().input.is_mouse_button_pressed(button);
}
bool is_mouse_button_released(zindle::MouseButton button) {
    return get_context().input.is_mouse_button_released(button);
}

// In logical pixels, the same units as screen_width and screen_height.
std::pair<float, float> mouse_position() {
    FrameworkContext& ctx = get_context();
    const float scale = ctx.window.dpi_scale();
    const auto [x, y] = ctx.input.mouse_position();
    return {x / scale, y / scale};
}

// Scales the position to -1..1 on both axes, with -1 at the left and top edges. In an 800 wide
// window, x = 200 gives 200 / 800 * 2 - 1 = -0.5.
std::pair<float, float> mouse_position_local() {
    const auto [x, y] = mouse_position();
    return {x / screen_width() * 2 - 1, y / screen_height() * 2 - 1};
}

std::pair<float, float> mouse_wheel_delta() {
    return get_context().input.mouse_wheel_delta();
}
std::optional<char32_t> next_ui_char() {
    return get_context().input.next_ui_char();
}

// Deletion waits for the end of the frame, because draws already queued may still use the texture.
void queue_texture_for_removal(TextureKey key) {
    get_context().texture_slots.removal_queue.push_back(key);
}

// A raw id passes straight through, while a handle or key is looked up in the texture slots. A key
// with no texture there yields the white texture, so callers get a usable id in every case.
zindle::TextureId resolve_texture(const FrameworkTexture& texture) {
    if (const auto* id = std::get_if<zindle::TextureId>(&texture)) {
        return *id;
    }
    FrameworkContext& ctx = get_context();
    const TextureKey key = std::holds_alternative<TextureHandle>(texture)
                               ? std::get<TextureHandle>(texture).key()
                               : std::get<TextureKey>(texture);
    return ctx.texture_slots.get(key).value_or(ctx.quad_gl.white_texture());
}

void set_texture(const std::optional<FrameworkTexture>& texture) {
    FrameworkContext& ctx = get_context();
    // No texture clears the state, which differs from a key that cannot be resolved: that one
    // selects the white texture.
    ctx.quad_gl.state.texture = texture ? std::optional(resolve_texture(*texture)) : std::nullopt;
}

void grab_screen_into(zindle::RenderingBackend& backend, zindle::TextureId texture) {
    const zindle::TextureParams params = backend.texture_params(texture);
    static constexpr support::EnumTable<zindle::TextureFormat::Alpha, GLint> internal_formats{
        {GL_RGB, GL_RGBA, GL_RGBA, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_R8}};
    // The back end's binding record does not see this bind, so the active unit gets its texture back
    // afterwards: otherwise a later draw that wants that texture there would be taken as bound already
    // and sample the screen copy instead.
    GLint bound = 0;
    zindle::gl::glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    zindle::gl::glBindTexture(GL_TEXTURE_2D, backend.texture_raw_id(texture));
    // Copies from the lower left corner of the current read framebuffer and redefines level 0 at
    // the texture's recorded size, so the format and size must match what the back end holds for
    // it.
    zindle::gl::glCopyTexImage2D(GL_TEXTURE_2D, 0, internal_formats[params.format], 0, 0,
                                 static_cast<GLsizei>(params.width), static_cast<GLsizei>(params.height), 0);
    zindle::gl::glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

void grab_screen(const FrameworkTexture& texture) {
    FrameworkContext& ctx = get_context();
    grab_screen_into(*ctx.backend, resolve_texture(texture));
}

}  // namespace grambly
