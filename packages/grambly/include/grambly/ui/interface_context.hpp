// The immediate-mode UI toolkit: floating windows filled anew every frame by widget calls, turned
// into textured triangle lists and drawn through QuadGl with a material of its own. Its whole state
// is this one context: the frame loop feeds it the frame's input at the start of every frame and
// lets it draw just before QuadGl draws its last batches.
//
// Widgets follow the usual immediate-mode rules: the widget under the pointer in the hovered window
// is hot; pressing the button on a hot widget makes it active until the button is released; a
// button is clicked when the button is released over it while it is active; a slider follows the
// pointer while active; a text box takes the keyboard from a click on it until a click elsewhere.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "grambly/ui/interface_types.hpp"
#include "zindle/key_code.hpp"

namespace grambly {

// Where copied text goes and pasted text comes from.
struct InterfaceClipboard {
    std::function<std::optional<std::string>()> get;
    std::function<void(std::string_view)> set;
};

class InterfaceContext {
  public:
    InterfaceContext(zindle::RenderingBackend& backend, float screen_width, float screen_height,
                     InterfaceClipboard clipboard);
    InterfaceContext(const InterfaceContext&) = delete;
    InterfaceContext& operator=(const InterfaceContext&) = delete;

    // Start of a frame.
    void feed_input(const InterfaceFrameInput& input);
    // End of a frame: the windows' geometry into QuadGl, then the next frame's reset. `frame_time`
    // is the seconds the toolkit's clock advances.
    void draw(zindle::RenderingBackend& backend, QuadGl& quad_gl, double frame_time, float screen_width,
              float screen_height);

    // Widgets. A window keeps the position it had (or was dragged to) after its first frame.
    void begin_window(std::uint64_t id, Vec2 position, Vec2 size, std::string_view title,
                      bool movable = true);
    void end_window();
    // The modal window: drawn above every other window while it is begun each frame; a press inside
    // it neither drags nor reorders the windows beneath.
    void begin_modal(std::uint64_t id, Vec2 position, Vec2 size, std::string_view title);
    void end_modal() { end_window(); }
    // Draws the window `id` under the pointer (less `offset`) above everything else, this frame
    // only, in place of where it stands; the window must exist.
    void show_drag_preview(std::uint64_t id, Vec2 offset) { drag_preview_ = Dragging{id, offset}; }
    void label(std::string_view text);
    bool button(std::uint64_t id, std::string_view text);
    // True when the value changed this frame.
    bool slider(std::uint64_t id, std::string_view text, float min, float max, float& value);
    // True when the text changed this frame.
    bool text_box(std::uint64_t id, std::string& text);
    // An image drawn from a GPU texture.
    void texture(zindle::TextureId texture, Vec2 size);
    // Appends a command to the current window (window coordinates).
    void add_command(InterfaceCommand command);

    // State, for the frame loop and tests.
    const std::vector<std::uint64_t>& window_order() const { return window_order_; }
    const InterfaceWindow* window(std::uint64_t id) const;
    const std::optional<InterfaceWindow>& modal() const { return modal_; }
    std::uint64_t hovered_window() const { return hovered_; }
    std::optional<std::uint64_t> hot_item() const { return hot_; }
    std::optional<std::uint64_t> active_item() const { return active_; }
    std::optional<std::uint64_t> focused_item() const { return focused_; }
    bool dragging() const { return dragging_.has_value(); }
    bool pointer_outside() const { return pointer_outside_; }
    const std::vector<InterfaceInput>& input_queue() const { return input_queue_; }
    bool escape_pressed() const { return escape_pressed_; }
    bool enter_pressed() const { return enter_pressed_; }
    Vec2 wheel() const { return wheel_; }
    double time() const { return time_; }
    std::uint64_t frame() const { return frame_; }
    std::span<const InterfaceDrawList> draw_lists() const { return {draw_lists_.data(), lists_in_use_}; }
    const std::shared_ptr<SharedAtlas>& atlas() const { return atlas_; }
    const FrameworkFont& font() const { return font_; }
    InterfaceSkin& skin() { return skin_; }
    // What Ctrl+C and Ctrl+X copy: the focused text box's text.
    const std::string& clipboard_text() const { return clipboard_text_; }

    // Width of `text` in the given font size, in pixels.
    float text_width(std::string_view text, std::uint16_t size);

    // Rasterises the commands of one frame into draw lists (what draw does before handing them on).
    void render_windows();

  private:
    struct Dragging {
        std::uint64_t window;
        Vec2 offset;
    };
    InterfaceWindow& current_window();
    // Places a widget of the given size at the current window's cursor; its rectangle in window
    // coordinates, and whether the pointer is over it in the hovered window.
    FrameworkRect layout_widget(Vec2 size, bool& hovered);
    void draw_text(InterfaceWindow& window, std::string_view text, Vec2 origin, std::uint16_t size,
                   FrameworkColor color);
    void draw_element_background(InterfaceWindow& window, const InterfaceStyle& style, FrameworkRect rect,
                                 int state);
    void next_frame(double frame_time, float screen_width, float screen_height);
    // Draws the window's frame and title as its first commands of the frame.
    void open_window(InterfaceWindow& w, Vec2 size, std::string_view title, bool on_top);
    void render_window(const InterfaceWindow& window, Vec2 origin);
    bool modal_active() const { return modal_ && modal_->was_active; }
    InterfaceDrawList& open_list(std::optional<zindle::TextureId> texture, std::optional<FrameworkRect> clip);
    void rasterise(const InterfaceCommand& command, Vec2 offset);
    InterfaceDrawList& list_for(const InterfaceCommand& command);
    std::optional<std::uint64_t> window_at(Vec2 point);
    // Stops for an id that names no window: the order and child lists only hold ids of the map.
    InterfaceWindow& window_entry(std::uint64_t id);
    // Hot when hovered; active from a press on it until the button goes up.
    bool press_on(std::uint64_t id, bool hovered);
    bool edit_text(std::string& text, std::size_t& caret);

    std::optional<Dragging> dragging_;
    InterfaceWindow root_;
    std::unordered_map<std::uint64_t, InterfaceWindow> windows_;
    std::vector<std::uint64_t> window_order_;  // topmost first
    std::uint64_t hovered_ = 0;
    std::optional<std::uint64_t> current_;
    bool in_modal_ = false;
    std::optional<InterfaceWindow> modal_;
    std::optional<Dragging> drag_preview_;

    // Input of this frame.
    Vec2 pointer_;
    bool button_went_down_ = false;
    bool button_is_down_ = false;
    bool button_went_up_ = false;
    Vec2 wheel_;
    std::vector<InterfaceInput> input_queue_;
    bool ctrl_ = false;
    bool escape_pressed_ = false;
    bool enter_pressed_ = false;
    bool pointer_outside_ = true;
    std::uint64_t frame_ = 0;
    double time_ = 0;

    InterfaceKey key_this_frame_ = InterfaceKey::None;
    InterfaceKey held_key_ = InterfaceKey::None;
    double held_since_ = 0;
    InterfaceKey repeat_key_ = InterfaceKey::None;

    // Widget state.
    std::optional<std::uint64_t> hot_;
    std::optional<std::uint64_t> active_;
    std::optional<std::uint64_t> focused_;
    bool focus_claimed_ = false;  // a click this frame landed on the focused box
    std::unordered_map<std::uint64_t, std::size_t> carets_;
    std::string clipboard_text_;
    std::unordered_map<std::uint16_t, float> ascents_;

    std::shared_ptr<SharedAtlas> atlas_;
    FrameworkFont font_;
    InterfaceSkin skin_;
    InterfaceClipboard clipboard_;
    std::optional<Material> material_;
    std::vector<InterfaceDrawList> draw_lists_;
    std::size_t lists_in_use_ = 0;
    FrameworkRect white_uv_;  // where the white pixel sits, texture coordinates, for untextured geometry
};

// The interface keys and the window-layer keys that produce them, in the order the input step
// visits them.
struct InterfaceKeyBinding {
    InterfaceKey key;
    zindle::KeyCode code;
};
extern const std::array<InterfaceKeyBinding, 17> interface_key_bindings;

}  // namespace grambly
