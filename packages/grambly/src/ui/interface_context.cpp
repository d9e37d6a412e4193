// The toolkit's per-frame steps: the input feed, the widgets, and the next-frame reset.
#include "grambly/ui/interface_context.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "support/stop.hpp"
#include "support/utf8.hpp"
#include "ui/interface_skin.hpp"
#include "ui/utf8_decoder.hpp"

namespace grambly {

// feed_input walks this table in order, so keys that are down in the same frame are queued in
// table order and the last one found ends up in key_this_frame_.
const std::array<InterfaceKeyBinding, 17> interface_key_bindings{{
    {InterfaceKey::Up, zindle::KeyCode::Up},
    {InterfaceKey::Down, zindle::KeyCode::Down},
    {InterfaceKey::Right, zindle::KeyCode::Right},
    {InterfaceKey::Left, zindle::KeyCode::Left},
    {InterfaceKey::Home, zindle::KeyCode::Home},
    {InterfaceKey::End, zindle::KeyCode::End},
    {InterfaceKey::Delete, zindle::KeyCode::Delete},
    {InterfaceKey::Backspace, zindle::KeyCode::Backspace},
    {InterfaceKey::Tab, zindle::KeyCode::Tab},
    {InterfaceKey::Z, zindle::KeyCode::Z},
    {InterfaceKey::Y, zindle::KeyCode::Y},
    {InterfaceKey::C, zindle::KeyCode::C},
    {InterfaceKey::X, zindle::KeyCode::X},
    {InterfaceKey::V, zindle::KeyCode::V},
    {InterfaceKey::A, zindle::KeyCode::A},
    {InterfaceKey::Escape, zindle::KeyCode::Escape},
    {InterfaceKey::Enter, zindle::KeyCode::Enter},
}};

namespace {

// The glyphs a toolkit caches when it starts: code points 0 to 254 at this size.
constexpr std::uint16_t startup_glyph_size = 13;
// How long a key has to stay held before it repeats, in the unit of the frame_time passed to
// next_frame.
constexpr double key_repeat_delay = 0.5;

FrameworkFont load_interface_font(const std::shared_ptr<SharedAtlas>& atlas) {
    auto font = FrameworkFont::from_bytes(atlas, builtin_font_bytes());
    if (!font) {
        support::stop(fmt::format("called unwrap on an error: {}", debug_string(font.error())));
    }
    return std::move(*font);
}

// The left and top edges belong to the rectangle, the right and bottom ones do not, so two that
// share an edge cannot both hold the pointer.
bool inside(FrameworkRect r, Vec2 p) {
    return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

// The state an element is drawn in: 0 normal, 1 hovered, 2 clicked.
int element_state(bool hovered, bool pressed) {
    // The press wins over the hover. The result is used as an index into three-entry colour and
    // image arrays, so it has to stay within 0 to 2.
    return pressed ? 2 : (hovered ? 1 : 0);
}

}  // namespace

InterfaceContext::InterfaceContext(zindle::RenderingBackend& backend, float screen_width, float screen_height,
                                   InterfaceClipboard clipboard)
    : atlas_(std::make_shared<SharedAtlas>(backend, zindle::FilterMode::Nearest)),
      font_(load_interface_font(atlas_)),
      clipboard_(std::move(clipboard)) {
    // These glyphs are put in the cache before the first frame; others are asked for when text is
    // first measured or drawn.
    for (char32_t c = 0; c <= 254; ++c) {
        font_.cache_glyph(c, startup_glyph_size);
    }
    {
        const std::lock_guard lock(atlas_->mutex);
        atlas_->atlas.insert(AtlasKey::of_id(0), FrameworkImage::filled(1, 1, FrameworkColor{1, 1, 1, 1}));
    }
    skin_ = default_interface_skin(*atlas_, font_);
    root_.size = Vec2{screen_width, screen_height};
    root_.visible = true;
}

const InterfaceWindow* InterfaceContext::window(std::uint64_t id) const {
    const auto found = windows_.find(id);
    return found == windows_.end() ? nullptr : &found->second;
}

// For ids that must exist, such as those from window_order_, dragging_ or current_. An unknown id
// stops the program, whereas window() answers with null.
InterfaceWindow& InterfaceContext::window_entry(std::uint64_t id) {
    const auto found = windows_.find(id);
    if (found == windows_.end()) {
        support::stop("no entry found for key");
    }
    return found->second;
}

// The order list runs from front to back, so the first hit is the topmost window. It goes by
// was_visible, the state of the frame before, because visible is set only once begin_window runs
// in the current one.
std::optional<std::uint64_t> InterfaceContext::window_at(Vec2 point) {
    for (const std::uint64_t id : window_order_) {
        const InterfaceWindow& w = window_entry(id);
        if (w.was_visible && !w.parent && w.contains(point)) {
            return id;
        }
    }
    return std::nullopt;
}

// Leaves behind the pointer, button and key state that the widgets read, so in each frame it has
// to run before them, and next_frame after them.
void InterfaceContext::feed_input(const InterfaceFrameInput& input) {
    hot_.reset();
    // Pointer motion, and the dragged window following it.
    const bool in_modal = modal_active() && modal_->contains(input.pointer);
    // With the pointer over the modal, no ordinary window counts as under it, so a press there
    // cannot raise or drag a window behind. A hovered_ of 0 stands for no window at all.
    const std::optional<std::uint64_t> under = in_modal ? std::nullopt : window_at(input.pointer);
    hovered_ = in_modal ? modal_->id : under.value_or(0);
    // The offset stored at the press keeps the grabbed point under the pointer. Pressing at (110,
    // 55) on a window at (100, 50) stores (10, 5), and moving to (130, 75) puts the window at
    // (120, 70).
    if (dragging_) {
        InterfaceWindow& dragged = window_entry(dragging_->window);
        dragged.position = Vec2{input.pointer.x - dragging_->offset.x, input.pointer.y - dragging_->offset.y};
    }
    pointer_ = input.pointer;

    if (input.left_pressed) {
        button_went_down_ = true;
        button_is_down_ = true;
        if (under) {
            InterfaceWindow& w = window_entry(*under);
            const Vec2 local{input.pointer.x - w.position.x, input.pointer.y - w.position.y};
            // Only a press within the title bar starts a drag; one lower down still raises the
            // window.
            if (w.movable && local.y < w.title_height) {
                dragging_ = Dragging{w.id, local};
            }
            // Moving the id to the front makes the window the first one window_at tests and the
            // one begin_window draws as focused.
            window_order_.erase(std::find(window_order_.begin(), window_order_.end(), *under));
            window_order_.insert(window_order_.begin(), *under);
        }
    }
    // Handled after the press, so a press and release within one frame leave both went flags set
    // and the button up. A button widget still counts that as a click.
    if (input.left_released) {
        button_is_down_ = false;
        button_went_up_ = true;
        dragging_.reset();
    }

    ctrl_ = input.ctrl;
    // Characters are dropped while ctrl is held, so a shortcut such as ctrl and V does not also
    // type its letter.
    if (!input.ctrl) {
        for (const char32_t c : input.characters) {
            input_queue_.push_back(
                InterfaceInput{InterfaceInput::Kind::Character, c, InterfaceKey::None, false, false});
        }
    }
    for (const InterfaceKeyBinding& binding : interface_key_bindings) {
        if (!input.keys[static_cast<std::size_t>(binding.key)]) {
            continue;
        }
        key_this_frame_ = binding.key;
        // A key passes on the frame it goes down, because held_key_ still differs. It is then held
        // back until next_frame names it as repeat_key_, after which it passes on every frame.
        if (binding.key != held_key_ || binding.key == repeat_key_) {
            // Copy and cut both hand over the whole text of the box, as text_box last stored it.
            // There is no selection. For a cut, edit_text clears the box later in the frame.
            if (input.ctrl && (binding.key == InterfaceKey::C || binding.key == InterfaceKey::X) &&
                clipboard_.set) {
                clipboard_.set(clipboard_text_);
            }
            escape_pressed_ = escape_pressed_ || binding.key == InterfaceKey::Escape;
            enter_pressed_ = enter_pressed_ || binding.key == InterfaceKey::Enter;
            input_queue_.push_back(
                InterfaceInput{InterfaceInput::Kind::Key, 0, binding.key, input.shift, input.ctrl});
        }
    }
    wheel_ = Vec2{input.wheel.x, -input.wheel.y};
}

// The modal lives outside windows_, so in_modal_ decides where to look. Calling a widget with no
// window open stops the program.
InterfaceWindow& InterfaceContext::current_window() {
    if (!current_) {
        support::stop("assertion failed: widgets are drawn between begin_window and end_window");
    }
    return in_modal_ ? *modal_ : window_entry(*current_);
}

void InterfaceContext::add_command(InterfaceCommand command) {
    current_window().commands.push_back(std::move(command));
}

void InterfaceContext::begin_window(std::uint64_t id, Vec2 position, Vec2 size, std::string_view title,
                                    bool movable) {
    // The position counts only when the window is first created, at the front of the order. Later
    // calls keep the place it was dragged to, while size, title and movable are taken anew each
    // time.
    auto [found, created] = windows_.try_emplace(id);
    InterfaceWindow& w = found->second;
    if (created) {
        w.id = id;
        w.position = position;
        w.title_height = skin_.title_height;
        window_order_.insert(window_order_.begin(), id);
    }
    w.movable = movable;
    current_ = id;
    in_modal_ = false;
    open_window(w, size, title, window_order_.front() == id);
}

void InterfaceContext::begin_modal(std::uint64_t id, Vec2 position, Vec2 size, std::string_view title) {
    // There is one modal at a time, and a different id replaces it with a fresh one. Unlike a
    // window it takes its position on every call, and it never enters window_order_.
    if (!modal_ || modal_->id != id) {
        modal_.emplace();
        modal_->id = id;
        modal_->title_height = skin_.title_height;
        modal_->movable = false;
    }
    modal_->position = position;
    current_ = id;
    in_modal_ = true;
    open_window(*modal_, size, title, true);
}

void InterfaceContext::open_window(InterfaceWindow& w, Vec2 size, std::string_view title, bool on_top) {
    w.size = size;
    w.visible = true;
    w.active = true;
    // Widgets start one spacing in from the left and one below the title bar. This position and
    // the command rectangles are relative to the window's corner.
    w.cursor = Vec2{skin_.spacing, w.title_height + skin_.spacing};
    w.commands.push_back(interface_command::Clip{FrameworkRect{0, 0, size.x, size.y}});
    w.commands.push_back(interface_command::Rectangle{FrameworkRect{0, 0, size.x, size.y},
                                                      skin_.window.background, skin_.window_border});
    w.commands.push_back(interface_command::Rectangle{
        FrameworkRect{0, 0, size.x, w.title_height},
        on_top ? skin_.title_bar_focused : skin_.title_bar_unfocused, skin_.window_border});
    const std::uint16_t font_size = skin_.title.font_size;
    // Centres the title in its bar on a whole pixel: a bar 21 high with font size 14 gives 3.5,
    // floored to 3.
    draw_text(w, title, Vec2{skin_.spacing, std::floor((w.title_height - font_size) / 2)}, font_size,
              skin_.title.text_color);
}

void InterfaceContext::end_window() {
    // Called only for its check, so an end_window without a matching begin stops the program.
    current_window();
    current_.reset();
    in_modal_ = false;
}

// Adds up the same advances draw_text moves its pen by, which is why text_box can use it to place
// the caret.
float InterfaceContext::text_width(std::string_view text, std::uint16_t size) {
    float width = 0;
    for (Utf8Decoder decoder(text); const auto c = decoder.next();) {
        width += font_.cached_glyph(*c, size).advance;
    }
    return width;
}

void InterfaceContext::draw_text(InterfaceWindow& window, std::string_view text, Vec2 origin,
                                 std::uint16_t size, FrameworkColor color) {
    // The rounded ascent is kept per font size, so the font is asked once for each size.
    auto ascent = ascents_.find(size);
    if (ascent == ascents_.end()) {
        ascent = ascents_.emplace(size, std::round(font_.ascent(size))).first;
    }
    // The baseline falls on a whole pixel. An origin y of 4.4 with an ascent of 11 gives 15, and a
    // glyph 9 high with offset_y 0 then has its top at 6.
    const float baseline = std::round(origin.y) + ascent->second;
    float pen = std::round(origin.x);
    for (Utf8Decoder decoder(text); const auto c = decoder.next();) {
        const GlyphInfo glyph = font_.cached_glyph(*c, size);
        // A glyph without area, such as a space, adds no command but still moves the pen.
        if (glyph.width > 0 && glyph.height > 0) {
            const FrameworkRect at{std::round(pen) + static_cast<float>(glyph.offset_x),
                                   baseline - static_cast<float>(glyph.offset_y) - glyph.height, glyph.width,
                                   glyph.height};
            window.commands.push_back(interface_command::Character{at, glyph.atlas_key, color});
        }
        // The pen keeps its fraction and only the drawn position is rounded, so rounding errors do
        // not add up along the line.
        pen += glyph.advance;
    }
}

// Stacks widgets downwards and returns the place in window coordinates. With the cursor at (5,
// 25), a size of 80 by 20 and a spacing of 4, the next widget starts at y 49.
FrameworkRect InterfaceContext::layout_widget(Vec2 size, bool& hovered) {
    InterfaceWindow& w = current_window();
    const FrameworkRect rect{w.cursor.x, w.cursor.y, size.x, size.y};
    w.cursor.y += size.y + skin_.spacing;
    const FrameworkRect on_screen{rect.x + w.position.x, rect.y + w.position.y, rect.w, rect.h};
    // The pointer is in screen coordinates, hence the shifted rectangle. Asking for hovered_ first
    // keeps widgets in a covered window from reacting, and nothing is hovered during a window
    // drag.
    hovered = hovered_ == w.id && !dragging_ && inside(on_screen, pointer_);
    return rect;
}

void InterfaceContext::label(std::string_view text) {
    const InterfaceStyle& style = skin_.label;
    const Vec2 size{text_width(text, style.font_size) + style.margins.left + style.margins.right,
                    static_cast<float>(style.font_size) + style.margins.top + style.margins.bottom};
    bool hovered = false;
    const FrameworkRect rect = layout_widget(size, hovered);
    draw_text(current_window(), text, Vec2{rect.x + style.margins.left, rect.y + style.margins.top},
              style.font_size, style.text_color);
}

void InterfaceContext::draw_element_background(InterfaceWindow& w, const InterfaceStyle& style,
                                               FrameworkRect rect, int state) {
    const FrameworkColor colors[3] = {style.background, style.background_hovered, style.background_clicked};
    const auto index = static_cast<std::size_t>(state);
    // A state without its own image falls back to the normal one. With neither, a plain rectangle
    // is drawn; the colour follows the state in both cases.
    const std::optional<AtlasKey>& image =
        style.background_images[index] ? style.background_images[index] : style.background_images[0];
    if (image) {
        w.commands.push_back(
            interface_command::Sprite{rect, *image, style.background_margins, colors[index]});
    } else {
        w.commands.push_back(interface_command::Rectangle{rect, colors[index], style.color_stroke});
    }
}

// A widget becomes active when the press lands on it and stays so until next_frame sees the button
// up. It therefore still returns true after the pointer has left the widget.
bool InterfaceContext::press_on(std::uint64_t id, bool hovered) {
    if (hovered) {
        hot_ = id;
        if (button_went_down_) {
            active_ = id;
        }
    }
    return active_ == id;
}

bool InterfaceContext::button(std::uint64_t id, std::string_view text) {
    const InterfaceStyle& style = skin_.button;
    const Vec2 size{text_width(text, style.font_size) + style.margins.left + style.margins.right,
                    static_cast<float>(style.font_size) + style.margins.top + style.margins.bottom};
    bool hovered = false;
    const FrameworkRect rect = layout_widget(size, hovered);
    const bool active = press_on(id, hovered);
    // A click needs the press to have begun on this button and the release to happen over it, so
    // sliding off before letting go cancels it.
    const bool clicked = active && hovered && button_went_up_;
    InterfaceWindow& w = current_window();
    const int state = element_state(hovered, active && button_is_down_);
    draw_element_background(w, style, rect, state);
    const FrameworkColor text_colors[3] = {style.text_color, style.text_color_hovered,
                                           style.text_color_clicked};
    draw_text(w, text, Vec2{rect.x + style.margins.left, rect.y + style.margins.top}, style.font_size,
              text_colors[state]);
    return clicked;
}

bool InterfaceContext::slider(std::uint64_t id, std::string_view text, float min, float max, float& value) {
    const InterfaceStyle& style = skin_.slider;
    constexpr float bar_width = 160;
    constexpr float handle_width = 10;
    const float height = static_cast<float>(style.font_size) + style.margins.top + style.margins.bottom;
    bool hovered = false;
    const FrameworkRect row =
        layout_widget(Vec2{bar_width + skin_.spacing + text_width(text, style.font_size), height}, hovered);
    InterfaceWindow& w = current_window();
    const FrameworkRect bar{row.x, row.y, bar_width, height};
    // The row includes the text beside the bar, but only the bar itself takes a press.
    const bool over_bar =
        hovered && inside(FrameworkRect{bar.x + w.position.x, bar.y + w.position.y, bar.w, bar.h}, pointer_);
    const bool active = press_on(id, over_bar);
    bool changed = false;
    if (active && button_is_down_ && max > min) {
        // For a range of 0 to 10 and a bar starting at screen x 100, a pointer at 140 gives 40 /
        // 160 = 0.25 and the value 2.5. One at 300 is clamped to the end and gives 10.
        const float t = std::clamp((pointer_.x - (bar.x + w.position.x)) / bar.w, 0.0f, 1.0f);
        const float next = min + t * (max - min);
        changed = next != value;
        value = next;
    }
    // Worked out again from the value, which the caller may have set outside the range. The handle
    // then rests at an end, and a value that is not finite or an empty range puts it at the left.
    const float t =
        max > min && std::isfinite(value) ? std::clamp((value - min) / (max - min), 0.0f, 1.0f) : 0.0f;
    w.commands.push_back(interface_command::Rectangle{bar, style.background, style.color_stroke});
    // The handle travels the bar's width less its own, 150 of 160, so it stays inside at both
    // ends. With the bar at x 0, a t of 0.25 gives 37.5, rounded to 38.
    const FrameworkRect handle{std::round(bar.x + t * (bar.w - handle_width)), bar.y, handle_width, bar.h};
    draw_element_background(w, skin_.slider_handle, handle,
                            element_state(over_bar, active && button_is_down_));
    draw_text(w, text, Vec2{bar.x + bar.w + skin_.spacing, row.y + style.margins.top}, style.font_size,
              style.text_color);
    return changed;
}

namespace {

// Needs at above 0, or the index would wrap. It steps back over UTF-8 continuation bytes: in "aé",
// bytes 61 C3 A9, going back from 3 passes A9 and stops at 1.
std::size_t previous_boundary(const std::string& text, std::size_t at) {
    do {
        --at;
    } while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
    return at;
}

// Needs at below the size. In the same text, going on from 1 passes the continuation byte at 2 and
// stops at 3, the end.
std::size_t next_boundary(const std::string& text, std::size_t at) {
    do {
        ++at;
    } while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
    return at;
}

}  // namespace

// Applies this frame's queued input to a focused box; true when the text changed.
bool InterfaceContext::edit_text(std::string& text, std::size_t& caret) {
    // The caret is a byte offset kept on a character boundary. feed_input queues characters ahead
    // of keys, so a letter and a Backspace from the same frame insert the letter and then remove
    // it.
    bool changed = false;
    const auto insert = [&](std::string_view bytes) {
        text.insert(caret, bytes);
        caret += bytes.size();
        changed = changed || !bytes.empty();
    };
    for (const InterfaceInput& in : input_queue_) {
        if (in.kind == InterfaceInput::Kind::Character) {
            if (in.character >= 0x20 && in.character != 0x7F) {  // control characters come as keys
                std::string bytes;
                support::append_utf8(bytes, in.character);
                insert(bytes);
            }
            continue;
        }
        switch (in.key) {
            case InterfaceKey::Backspace:
                if (caret > 0) {
                    const std::size_t from = previous_boundary(text, caret);
                    text.erase(from, caret - from);
                    caret = from;
                    changed = true;
                }
                break;
            case InterfaceKey::Delete:
                if (caret < text.size()) {
                    text.erase(caret, next_boundary(text, caret) - caret);
                    changed = true;
                }
                break;
            case InterfaceKey::Left:
                caret = caret > 0 ? previous_boundary(text, caret) : 0;
                break;
            case InterfaceKey::Right:
                caret = caret < text.size() ? next_boundary(text, caret) : caret;
                break;
            case InterfaceKey::Home:
                caret = 0;
                break;
            case InterfaceKey::End:
                caret = text.size();
                break;
            case InterfaceKey::X:
                if (in.ctrl && !text.empty()) {  // the input step handed the text to the clipboard
                    text.clear();
                    caret = 0;
                    changed = true;
                }
                break;
            case InterfaceKey::V:
                if (in.ctrl && clipboard_.get) {
                    if (const std::optional<std::string> pasted = clipboard_.get()) {
                        // The boundary helpers rely on well-formed UTF-8, so pasted bytes go
                        // through the replacement step first.
                        insert(support::utf8_with_replacement(*pasted));
                    }
                }
                break;
            default:
                break;
        }
    }
    return changed;
}

bool InterfaceContext::text_box(std::uint64_t id, std::string& text) {
    const InterfaceStyle& style = skin_.editbox;
    const Vec2 size{200, static_cast<float>(style.font_size) + style.margins.top + style.margins.bottom};
    bool hovered = false;
    const FrameworkRect rect = layout_widget(size, hovered);
    if (hovered) {
        hot_ = id;
        if (button_went_down_) {
            // A click puts the caret at the end of the text. Claiming the focus tells next_frame
            // that this press landed in a box, otherwise it would clear focused_.
            focused_ = id;
            focus_claimed_ = true;
            carets_[id] = text.size();
        }
    }
    bool changed = false;
    if (focused_ == id) {
        std::size_t& caret = carets_[id];
        // The caller owns the text and may have shortened it since the last frame; string insert
        // throws for a position past the end.
        caret = std::min(caret, text.size());
        changed = edit_text(text, caret);
        // Kept for feed_input, which sees a copy or cut before this box runs again and has no
        // access to the text itself.
        clipboard_text_ = text;
    }
    InterfaceWindow& w = current_window();
    draw_element_background(w, style, rect, 0);
    const Vec2 origin{rect.x + style.margins.left, rect.y + style.margins.top};
    draw_text(w, text, origin, style.font_size, style.text_color);
    if (focused_ == id) {
        // Rounds the origin as draw_text does and adds the width of the text before the caret, so
        // the line meets the glyphs. The half pixel centres a one-pixel line on its column.
        const float x =
            std::round(origin.x) + text_width(std::string_view(text).substr(0, carets_[id]), style.font_size);
        w.commands.push_back(interface_command::Line{Vec2{x + 0.5f, rect.y + 2},
                                                     Vec2{x + 0.5f, rect.y + rect.h - 2},
                                                     style.color_caret.value_or(style.text_color)});
    }
    return changed;
}

// The size passed in decides both the layout and the drawn rectangle, whatever the texture
// measures.
void InterfaceContext::texture(zindle::TextureId texture, Vec2 size) {
    bool hovered = false;
    const FrameworkRect rect = layout_widget(size, hovered);
    add_command(interface_command::Texture{rect, texture});
}

void InterfaceContext::next_frame(double frame_time, float screen_width, float screen_height) {
    // A key that changed restarts the wait. One first seen at time 2.0 becomes repeat_key_ in the
    // first call where time_ is above 2.5, and feed_input lets it through from the next frame on.
    // Letting go clears it.
    if (key_this_frame_ != held_key_) {
        held_key_ = key_this_frame_;
        held_since_ = time_;
        repeat_key_ = InterfaceKey::None;
    } else if (time_ - held_since_ > key_repeat_delay) {
        repeat_key_ = key_this_frame_;
    }
    key_this_frame_ = InterfaceKey::None;
    ++frame_;
    time_ += frame_time;
    root_.size = Vec2{screen_width, screen_height};

    if (button_went_down_ && !focus_claimed_) {
        focused_.reset();  // a click elsewhere takes the keyboard away
    }
    // Cleared here and not at the release itself, so that button() can still see which widget the
    // press began on.
    if (!button_is_down_) {
        active_.reset();
    }
    focus_claimed_ = false;
    input_queue_.clear();
    button_went_down_ = false;
    button_went_up_ = false;
    escape_pressed_ = false;
    enter_pressed_ = false;
    wheel_ = Vec2{};
    pointer_outside_ = hovered_ == 0;
    current_.reset();
    in_modal_ = false;
    drag_preview_.reset();
    // The was flags carry the finished frame over for window_at. A window that is not begun again
    // stops taking the pointer but keeps its entry, and with it its position, for when it returns.
    const auto reset = [](InterfaceWindow& w) {
        w.commands.clear();
        w.cursor = Vec2{};
        w.was_visible = w.visible;
        w.visible = false;
        w.was_active = w.active;
        w.active = false;
    };
    for (auto& [id, w] : windows_) {
        reset(w);
    }
    if (modal_) {
        reset(*modal_);
    }
    root_.commands.clear();
}

}  // namespace grambly
