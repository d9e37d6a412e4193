// The window side of one document: turns the window input the framework replays into the
// document's UiEvents, polls the document and blinks the text caret once per frame, follows the
// window's size and scale, and resolves and paints the document through the window renderer.
// UI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "dom_types/ui_event.hpp"
#include "pictorel_nimbragl/window_renderer.hpp"
#include "support/channel.hpp"
#include "vantor_dom/document_interface.hpp"
#include "vantor_shell_zindle/redraw_flag.hpp"
#include "vantor_shell_zindle/shell_event.hpp"
#include "zindle/graphics/rendering_backend.hpp"
#include "zindle/key_code.hpp"
#include "zindle/key_mods.hpp"
#include "zindle/mouse_button.hpp"

namespace vantor_shell_zindle {

class KeptFrame;

// What the view reads of its surroundings; the window layer's and the system's by default.
struct ViewHost {
    std::function<float()> dpi_scale;
    std::function<std::chrono::steady_clock::time_point()> now;

    static ViewHost window_layer();
};

// The DOM `buttons` bits of held mouse buttons.
namespace pressed {
inline constexpr std::uint8_t kMain = 0x01;
inline constexpr std::uint8_t kSecondary = 0x02;
inline constexpr std::uint8_t kAuxiliary = 0x04;
}  // namespace pressed

class VantorView {
  public:
    using ShellEvents = std::pair<support::Sender<ShellEvent>, support::Receiver<ShellEvent>>;

    // Prepares a window renderer on the back end at the window's size (physical pixels), sets the
    // document's viewport from that size and the window's scale, and installs the window's shell
    // services into the document.
    static std::unique_ptr<VantorView> create(std::unique_ptr<vantor_dom::DocumentInterface> document,
                                              ShellEvents shell_events, zindle::RenderingBackend& backend,
                                              std::uint32_t width, std::uint32_t height);
    static std::unique_ptr<VantorView> with_renderer(std::unique_ptr<vantor_dom::DocumentInterface> document,
                                                     ShellEvents shell_events,
                                                     pictorel_nimbragl::WindowRenderer renderer,
                                                     std::uint32_t width, std::uint32_t height,
                                                     ViewHost host = ViewHost::window_layer());
    VantorView(const VantorView&) = delete;
    VantorView& operator=(const VantorView&) = delete;
    ~VantorView();

    // For an owner that draws nothing else into the window and presents every frame it draws
    // unless told otherwise: a frame whose scene is the last one's, at the same size, presents
    // nothing while the window still shows the last picture, and copies the picture kept from
    // then, instead of painting, where the window lost it.
    void reuse_unchanged_frames(bool on) { reuse_unchanged_frames_ = on; }
    // How many frames were drawn by copying the kept picture.
    std::uint64_t frames_reused() const { return frames_reused_; }
    // How many frames put a picture into the frame buffer to present.
    std::uint64_t frames_presented() const { return frames_presented_; }
    // The window no longer shows the last picture presented (exposed, resized, or drawn over):
    // the next frame draws and presents one even if its scene is unchanged.
    void picture_lost();

    // Once per frame, after the input: shell events, a pending pointer move, the document's poll,
    // its redraw requests and the caret blink.
    void update();
    // Resolves the document and paints it with its top-left corner at (x, y) in the window. False
    // when the frame buffer got no picture, as the window already shows this one: the frame is
    // not to be presented.
    bool draw_with_ctx_at(zindle::RenderingBackend& backend, std::int32_t x, std::int32_t y);
    void resize(std::uint32_t width, std::uint32_t height);

    // Pointer motion is only recorded: however many arrive, the document sees one PointerMove
    // before the next button or wheel event, or at the next update. A move without a held button
    // needs a frame only when the document asks for one (its hover changed).
    void mouse_motion(float x, float y);
    // The pointer left the window: nothing in the document is hovered until it comes back.
    void mouse_leave();
    void mouse_wheel(float delta_x, float delta_y);
    void mouse_button_down(zindle::MouseButton button, float x, float y);
    void mouse_button_up(zindle::MouseButton button, float x, float y);
    void char_event(char32_t character, zindle::KeyMods mods);
    void key_down(zindle::KeyCode key, zindle::KeyMods mods, bool repeat);
    void key_up(zindle::KeyCode key, zindle::KeyMods mods);
    // Typed text, committed to the document as input-method text.
    void text_event(std::string_view text, zindle::KeyMods mods);

    vantor_dom::DocumentInterface& document() { return *document_; }
    pictorel_nimbragl::WindowRenderer& renderer() { return renderer_; }
    // Something changed that has not been drawn yet, or the document animates.
    bool needs_redraw() const { return needs_redraw_; }
    // Whether the next frame must come without input: the document animates, a text caret
    // blinks, a redraw was asked for since the last update, or resources are still on their way
    // (their arrival is taken up by a frame).
    bool wants_next_frame() const;
    std::uint8_t pressed_buttons() const { return pressed_buttons_; }

  private:
    void report_frame_error(const nimbra::Status& frame);
    VantorView(std::unique_ptr<vantor_dom::DocumentInterface> document, ShellEvents shell_events,
               pictorel_nimbragl::WindowRenderer renderer, std::uint32_t width, std::uint32_t height,
               ViewHost host);

    void mouse_button(bool down, zindle::MouseButton button, float x, float y);
    void flush_pending_pointer_move();
    void restart_caret_blink();
    void store_pointer_position(float x, float y);
    dom_types::PointerEventData pointer_data(std::uint8_t button) const;
    void handle(dom_types::UiEvent event, std::string_view scope);

    support::Sender<ShellEvent> shell_event_sender_;
    support::Receiver<ShellEvent> shell_event_receiver_;
    pictorel_nimbragl::WindowRenderer renderer_;
    ViewHost host_;
    std::chrono::steady_clock::time_point created_at_;
    std::chrono::steady_clock::time_point caret_blink_start_;
    std::unique_ptr<vantor_dom::DocumentInterface> document_;
    RedrawFlag redraw_flag_;
    zindle::KeyMods modifiers_;
    float pointer_x_ = 0;
    float pointer_y_ = 0;
    std::uint32_t window_width_ = 0;
    std::uint32_t window_height_ = 0;
    bool pointer_move_pending_ = false;
    bool needs_redraw_ = true;
    std::optional<nimbra::NimbraError> last_frame_error_;
    std::unique_ptr<KeptFrame> kept_frame_;
    std::uint64_t frames_reused_ = 0;
    std::uint64_t frames_presented_ = 0;
    bool reuse_unchanged_frames_ = false;
    // Whether the window shows the picture the kept frame holds.
    bool kept_frame_shown_ = false;
    std::uint8_t pressed_buttons_ = 0;
};

}  // namespace vantor_shell_zindle
