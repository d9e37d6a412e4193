/*
 * Connects one document to a window: input goes in as document events, and frames come out through
 * the renderer. Input methods update the pointer, button and modifier state and pass events on,
 * except that pointer moves wait until the next event or update(). Reasons to draw gather in
 * needs_redraw_, which update() completes before a frame and draw_with_ctx_at() clears after it.
 * The document is borrowed in short scopes, because many of the steps here borrow it again.
 */
#include "vantor_shell_zindle/vantor_view.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "kept_frame.hpp"
#include "platform/process.hpp"
#include "support/profile.hpp"
#include "support/utf8.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/focus.hpp"
#include "vantor_paint/document_painter.hpp"
#include "vantor_shell_zindle/key_mapping.hpp"
#include "vantor_shell_zindle/scene_record.hpp"
#include "vantor_shell_zindle/zindle_shell_services.hpp"
#include "zindle/window_functions.hpp"

namespace vantor_shell_zindle {

namespace {

using Clock = std::chrono::steady_clock;

// How long the caret stays shown and then hidden; a full blink takes two of these, 1060 ms.
constexpr auto kCaretBlinkPeriod = std::chrono::milliseconds(530);

// One button in two numberings: its bit in the set of held buttons, and the number an event gives
// to the button that changed.
struct ButtonBits {
    std::uint8_t bit;
    std::uint8_t dom_button;
};

// Nothing for a button the window layer could not name: it must neither click nor release the
// main button.
std::optional<ButtonBits> button_bits(zindle::MouseButton button) {
    switch (button) {
        case zindle::MouseButton::Left:
            return ButtonBits{pressed::kMain, 0};
        case zindle::MouseButton::Middle:
            return ButtonBits{pressed::kAuxiliary, 1};
        case zindle::MouseButton::Right:
            return ButtonBits{pressed::kSecondary, 2};
        default:
            return std::nullopt;
    }
}

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

double milliseconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A character below U+0020 or in U+007F..U+009F arrives as a key event instead. In UTF-8 these are
// the bytes below 0x20, 0x7F, and 0xC2 followed by 0x80..0x9F.
bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        // The bytes 0xC2 0x85 are U+0085 and count as a control character, while 0xC2 0xA0, the
        // no-break space, does not. The length check covers a text that ends in a lone 0xC2.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return true;
            }
        }
    }
    return false;
}

// Surrogates and values above U+10FFFF have no UTF-8 form, so they must be stopped before the text
// is encoded.
bool is_scalar_value(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// One frame of the document into the scene painter.
void paint_document(vantor_dom::BaseDocument& document, pictorel::ScenePainter& painter, double scale,
                    std::uint32_t width, std::uint32_t height, double x, double y) {
    vantor_paint::DocumentPainter(document, scale, width, height, x, y).paint_scene(painter);
}

}  // namespace

// Scale and time are functions, not values, so each use sees the current one and another host can
// supply its own.
ViewHost ViewHost::window_layer() {
    return ViewHost{[] { return zindle::dpi_scale(); }, [] { return Clock::now(); }};
}

std::unique_ptr<VantorView> VantorView::create(std::unique_ptr<vantor_dom::DocumentInterface> document,
                                               ShellEvents shell_events, zindle::RenderingBackend& backend,
                                               std::uint32_t width, std::uint32_t height) {
    auto renderer = pictorel_nimbragl::WindowRenderer::create(backend, width, height);
    return with_renderer(std::move(document), std::move(shell_events), std::move(renderer), width, height);
}

std::unique_ptr<VantorView> VantorView::with_renderer(std::unique_ptr<vantor_dom::DocumentInterface> document,
                                                      ShellEvents shell_events,
                                                      pictorel_nimbragl::WindowRenderer renderer,
                                                      std::uint32_t width, std::uint32_t height,
                                                      ViewHost host) {
    return std::unique_ptr<VantorView>(new VantorView(std::move(document), std::move(shell_events),
                                                      std::move(renderer), width, height, std::move(host)));
}

// Defined here, where KeptFrame is a complete type, as deleting it through its owner requires.
VantorView::~VantorView() = default;

VantorView::VantorView(std::unique_ptr<vantor_dom::DocumentInterface> document, ShellEvents shell_events,
                       pictorel_nimbragl::WindowRenderer renderer, std::uint32_t width, std::uint32_t height,
                       ViewHost host)
    : shell_event_sender_(std::move(shell_events.first)),
      shell_event_receiver_(std::move(shell_events.second)),
      renderer_(std::move(renderer)),
      host_(std::move(host)),
      document_(std::move(document)),
      window_width_(width),
      window_height_(height) {
    {
        auto guard = document_->borrow_mut();
        guard->set_viewport(
            dom_types::Viewport{width, height, host_.dpi_scale(), 1.0f, dom_types::ColorScheme::Light});
        // The services share redraw_flag_ with the view, so a redraw request from the document is
        // picked up by update().
        guard->set_shell_services(std::make_shared<ZindleShellServices>(redraw_flag_));
    }
    // The zero of the document's time: each draw resolves the document at the seconds passed since
    // this moment.
    created_at_ = host_.now();
    caret_blink_start_ = host_.now();
}

// Starts a new visible half of the blink, so the caret does not vanish while the user types or
// clicks. It borrows the document mutably, so its callers hold no borrow when they call it.
void VantorView::restart_caret_blink() {
    caret_blink_start_ = host_.now();
    auto guard = document_->borrow_mut();
    if (!guard->caret_visible) {
        guard->caret_visible = true;
        needs_redraw_ = true;
    }
}

// Turns window pixels into document units: at scale 2 the point (300, 100) is stored as (150, 50).
// A scale of zero or less leaves the position as it came, which avoids a division by zero.
void VantorView::store_pointer_position(float x, float y) {
    const float scale = host_.dpi_scale();
    if (scale > 0) {
        x /= scale;
        y /= scale;
    }
    pointer_x_ = x;
    pointer_y_ = y;
}

// Describes the pointer as it stands now, so callers update the position and the held buttons
// first. Page, screen and client positions all get the same value.
dom_types::PointerEventData VantorView::pointer_data(std::uint8_t button) const {
    dom_types::PointerEventData data;
    data.id = dom_types::PointerId{dom_types::PointerKind::Mouse, 0};
    data.page_x = data.screen_x = data.client_x = pointer_x_;
    data.page_y = data.screen_y = data.client_y = pointer_y_;
    data.modifiers = to_modifiers(modifiers_);
    data.is_primary = true;
    data.button = button;
    data.buttons = pressed_buttons_;
    return data;
}

void VantorView::handle(dom_types::UiEvent event, std::string_view scope) {
    support::ProfileScope zone(scope);
    document_->handle_ui_event(std::move(event));
}

void VantorView::mouse_motion(float x, float y) {
    support::ProfileScope zone("VantorView::mouse_motion");
    store_pointer_position(x, y);
    // Several moves between two frames become one event with the last position, which spares the
    // document a hit test and hover change for each.
    pointer_move_pending_ = true;
}

void VantorView::mouse_leave() {
    support::ProfileScope zone("VantorView::mouse_leave");
    // The last move came from inside the window; the document sees it before the leave.
    flush_pending_pointer_move();
    // Borrowed only after the flush, since that borrows the document itself to restart the caret
    // during a drag.
    auto guard = document_->borrow_mut();
    vantor_dom::clear_hover(*guard);
}

void VantorView::flush_pending_pointer_move() {
    support::ProfileScope zone("flush_pending_pointer_move");
    if (!pointer_move_pending_) {
        return;
    }
    // Cleared before the event is sent, so one stored move is sent once.
    pointer_move_pending_ = false;
    if (pressed_buttons_ != 0) {
        // The caret stays visible while a selection is dragged.
        restart_caret_blink();
    }
    handle(dom_types::UiEvent::pointer(dom_types::UiEventKind::PointerMove, pointer_data(0)),
           "doc.handle_ui_event(PointerMove)");
    // A drag selects text or moves a slider as it goes; otherwise what the move changed on screen
    // (the hover) the document tells through its redraw request.
    if (pressed_buttons_ != 0) {
        needs_redraw_ = true;
    }
}

// The common path of press and release. An unknown button returns before any state changes, so it
// cannot disturb the set of held buttons.
void VantorView::mouse_button(bool down, zindle::MouseButton button, float x, float y) {
    const auto bits = button_bits(button);
    if (!bits) {
        return;
    }
    if (down) {
        restart_caret_blink();
    }
    store_pointer_position(x, y);
    // A pending move is sent with the position of the press or release.
    flush_pending_pointer_move();
    // The set changes between the two events: the pending move still carries the buttons held
    // before, while a press already includes its own button and a release no longer does.
    if (down) {
        pressed_buttons_ |= bits->bit;
    } else {
        pressed_buttons_ &= static_cast<std::uint8_t>(~bits->bit);
    }
    const auto kind = down ? dom_types::UiEventKind::PointerDown : dom_types::UiEventKind::PointerUp;
    handle(dom_types::UiEvent::pointer(kind, pointer_data(bits->dom_button)),
           down ? "doc.handle_ui_event(PointerDown)" : "doc.handle_ui_event(PointerUp)");
    needs_redraw_ = true;
}

void VantorView::mouse_button_down(zindle::MouseButton button, float x, float y) {
    support::ProfileScope zone("VantorView::mouse_button_down");
    mouse_button(true, button, x, y);
}

void VantorView::mouse_button_up(zindle::MouseButton button, float x, float y) {
    support::ProfileScope zone("VantorView::mouse_button_up");
    mouse_button(false, button, x, y);
}

void VantorView::mouse_wheel(float delta_x, float delta_y) {
    support::ProfileScope zone("VantorView::mouse_wheel");
    // The document should know where the pointer is before it scrolls what lies under it.
    flush_pending_pointer_move();
    dom_types::WheelEventData data;
    data.delta_unit = dom_types::WheelDeltaUnit::Pixels;
    data.delta_x = delta_x;
    data.delta_y = delta_y;
    data.page_x = data.screen_x = data.client_x = pointer_x_;
    data.page_y = data.screen_y = data.client_y = pointer_y_;
    data.modifiers = to_modifiers(modifiers_);
    data.buttons = pressed_buttons_;
    document_->handle_ui_event(dom_types::UiEvent::wheel(data));
    needs_redraw_ = true;
}

void VantorView::key_down(zindle::KeyCode key, zindle::KeyMods mods, bool repeat) {
    support::ProfileScope zone("VantorView::key_down");
    restart_caret_blink();
    // Kept for later pointer and wheel events, whose window calls bring no modifiers.
    modifiers_ = mods;
    handle(dom_types::UiEvent::key(dom_types::UiEventKind::KeyDown, map_window_key(key, mods, false, repeat)),
           "doc.handle_ui_event(KeyDown)");
    needs_redraw_ = true;
}

// Asks for no frame itself and leaves the caret alone; a visible change has to come from the
// document's own redraw request.
void VantorView::key_up(zindle::KeyCode key, zindle::KeyMods mods) {
    support::ProfileScope zone("VantorView::key_up");
    modifiers_ = mods;
    document_->handle_ui_event(
        dom_types::UiEvent::key(dom_types::UiEventKind::KeyUp, map_window_key(key, mods, true, false)));
}

// A value that is no character gives no text, but its modifiers still count. Any other goes
// through text_event(), so the same checks apply to single characters and longer texts.
void VantorView::char_event(char32_t character, zindle::KeyMods mods) {
    if (!is_scalar_value(character)) {
        modifiers_ = mods;
        return;
    }
    std::string text;
    support::append_utf8(text, character);
    text_event(text, mods);
}

void VantorView::text_event(std::string_view text, zindle::KeyMods mods) {
    support::ProfileScope zone("VantorView::text_event");
    modifiers_ = mods;
    // Ctrl and the logo key make shortcuts, not text; Ctrl together with Alt is how some systems
    // report AltGr, whose characters are text.
    const bool shortcut = (mods.ctrl && !mods.alt) || mods.logo;
    // Ctrl+C has ctrl without alt and stops here, though key_down() still reports the key. Ctrl
    // with Alt passes, unless the logo key is held too.
    if (text.empty() || shortcut || has_control_character(text)) {
        return;
    }
    restart_caret_blink();
    // Typed text enters the document as an input method's commit, so key events need not insert
    // characters.
    handle(dom_types::UiEvent::ime(dom_types::ImeCommit{std::string(text)}), "doc.handle_ui_event(Ime)");
    needs_redraw_ = true;
}

// Brings the document up to date before a frame and collects each reason to draw. It only ever
// sets needs_redraw_; the draw clears it. Messages and the pending move come before the poll, and
// the shared flag is read after them, so that a request raised along the way counts for this
// frame.
void VantorView::update() {
    support::ProfileScope zone("VantorView::update");
    while (auto message = shell_event_receiver_.try_recv()) {
        if (message->kind == ShellEvent::Kind::Poll) {
            support::ProfileScope poll_zone("doc.poll (shell event)");
            document_->poll();
            needs_redraw_ = true;
        } else if (message->kind == ShellEvent::Kind::Redraw) {
            needs_redraw_ = true;
        }
    }
    flush_pending_pointer_move();
    {
        support::ProfileScope poll_zone("doc.poll (frame)");
        // This poll runs on each update and asks for a frame only when it returns true, while a
        // Poll message above always asks for one.
        if (document_->poll()) {
            needs_redraw_ = true;
        }
    }
    if (redraw_flag_.take()) {
        needs_redraw_ = true;
    }
    bool text_input_focused = false;
    {
        // This borrow ends with its scope, before the caret code below borrows the document
        // mutably.
        auto guard = document_->borrow();
        text_input_focused = vantor_dom::focus_is_text_input(*guard);
        if (guard->is_animating()) {
            needs_redraw_ = true;
        }
    }
    if (text_input_focused) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(host_.now() - caret_blink_start_);
        // An even number of whole periods means visible: 0 to 529 ms gives 0 and shows the caret,
        // 530 to 1059 ms gives 1 and hides it, and 1060 ms gives 2 and shows it again.
        const bool visible = (elapsed / kCaretBlinkPeriod) % 2 == 0;
        auto guard = document_->borrow_mut();
        // Redraws only when the caret changes, so a focused field at rest costs about two frames a
        // second instead of one per update.
        if (guard->caret_visible != visible) {
            guard->caret_visible = visible;
            needs_redraw_ = true;
        }
    }
}

// Tells whether frames must go on without new input. A focused text field needs them because its
// caret blinks only through update(), and open requests need them because update() polls the
// document.
bool VantorView::wants_next_frame() const {
    if (redraw_flag_.is_set()) {
        return true;
    }
    auto guard = document_->borrow();
    const vantor_dom::BaseDocument& doc = *guard;
    return doc.is_animating() || vantor_dom::focus_is_text_input(doc) || !doc.outstanding_requests.empty();
}

// A draw that fails tends to fail again every frame: say so once, and again only when it changes.
void VantorView::report_frame_error(const nimbra::Status& frame) {
    if (frame) {
        // A good frame forgets the error, so the same failure is reported again if it comes back
        // later.
        last_frame_error_.reset();
        return;
    }
    // An empty last_frame_error_ differs from any error, so the first failure is printed.
    if (last_frame_error_ != frame.error()) {
        std::fputs(fmt::format("[vantor-draw] a draw failed: {}\n", frame.error().debug_form()).c_str(),
                   stderr);
        last_frame_error_ = frame.error();
    }
}

// Makes the next draw put a picture into the window even when the scene is unchanged. The kept
// copy itself stays and can be used for that.
void VantorView::picture_lost() {
    kept_frame_shown_ = false;
    needs_redraw_ = true;
}

// Resolves the document and draws it, or reuses the kept picture. Returns false when nothing was
// drawn because the window already shows this scene, and true otherwise, also after a draw that
// failed.
bool VantorView::draw_with_ctx_at(zindle::RenderingBackend& backend, std::int32_t x, std::int32_t y) {
    support::ProfileScope zone("VantorView::draw_with_ctx_at");
    const Clock::time_point t0 = host_.now();
    // The variable counts by being present, not by its value.
    const bool log = platform::environment_variable("KORVANE_VANTOR_DRAW_LOG").has_value();
    const double t = seconds_between(created_at_, t0);
    double resolve_ms = 0;
    double render_ms = 0;
    bool presented = true;
    dom_types::Viewport viewport;
    {
        auto guard = document_->borrow_mut();
        vantor_dom::BaseDocument& doc = *guard;
        {
            support::ProfileScope resolve_zone("vantor: resolve (style + layout)");
            const Clock::time_point start = host_.now();
            // Style and layout must be settled before the painter reads them.
            doc.resolve(t);
            resolve_ms = milliseconds_between(start, host_.now());
        }
        viewport = doc.viewport();
        // A display scale of 2 with a zoom of 1.5 paints at 3.
        const double scale = static_cast<double>(viewport.scale * viewport.zoom);
        {
            support::ProfileScope render_zone("vantor: renderer.render_with_ctx");
            const Clock::time_point start = host_.now();
            // Used for the record and for the renderer alike, so that the record describes just
            // what the renderer would be given.
            auto paint = [&](pictorel::ScenePainter& painter) {
                support::ProfileScope paint_zone("vantor: paint_scene");
                paint_document(doc, painter, scale, viewport.window_width, viewport.window_height,
                               static_cast<double>(x), static_cast<double>(y));
            };
            std::optional<SceneRecord> scene;
            if (reuse_unchanged_frames_) {
                scene.emplace();
                paint(*scene);
                if (!kept_frame_) {
                    kept_frame_ = std::make_unique<KeptFrame>();
                }
            }
            // An equal scene that is still in the window needs no drawing, and one that is not is
            // copied back. Anything else is rendered in full.
            if (scene && kept_frame_->shows(*scene, viewport.window_width, viewport.window_height)) {
                if (kept_frame_shown_) {
                    presented = false;
                } else {
                    kept_frame_->present();
                    ++frames_reused_;
                }
            } else {
                const nimbra::Status frame = renderer_.render_with_ctx(backend, paint);
                report_frame_error(frame);
                // Only a frame drawn without error may be kept. Otherwise the older picture is
                // forgotten too, so it cannot be put back later as if it were current.
                if (scene && frame) {
                    kept_frame_->keep(backend, std::move(*scene), viewport.window_width,
                                      viewport.window_height);
                } else if (kept_frame_) {
                    kept_frame_->forget();
                }
            }
            // After a failed draw this is true as well, but the kept scene is gone, so shows()
            // returns false and the next frame is rendered. Without reuse it is false, so no later
            // frame is skipped on the strength of an older one.
            kept_frame_shown_ = scene.has_value();
            render_ms = milliseconds_between(start, host_.now());
        }
    }
    // Only this mark is cleared: a request raised in redraw_flag_ during painting stays there for
    // the next update().
    needs_redraw_ = false;
    if (presented) {
        ++frames_presented_;
    }
    if (log) {
        std::fputs(
            fmt::format("[vantor-draw] resolve={:.2f}ms render={:.2f}ms total={:.2f}ms size={}x{} "
                        "scale={:.2f}\n",
                        resolve_ms, render_ms, milliseconds_between(t0, host_.now()), viewport.window_width,
                        viewport.window_height, static_cast<double>(viewport.scale * viewport.zoom))
                .c_str(),
            stderr);
    }
    return presented;
}

// Gives the renderer and the document's viewport the same size, so that layout and drawing agree.
// The kept picture needs no reset, because shows() compares the size as well.
void VantorView::resize(std::uint32_t width, std::uint32_t height) {
    support::ProfileScope zone("VantorView::resize");
    window_width_ = width;
    window_height_ = height;
    renderer_.set_size(width, height);
    {
        auto guard = document_->borrow_mut();
        {
            auto viewport = guard->viewport_mut();
            viewport->window_width = width;
            viewport->window_height = height;
        }
        {
            auto viewport = guard->viewport_mut();
            // Read again here, as the display scale can change together with the size.
            viewport->scale = host_.dpi_scale();
        }
    }
    needs_redraw_ = true;
}

}  // namespace vantor_shell_zindle
