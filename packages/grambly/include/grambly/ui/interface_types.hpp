// The records of the immediate-mode UI toolkit: its keys and queued input, the drawing commands
// windows collect each frame, the triangle lists they become, windows and styles.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "grambly/camera.hpp"
#include "grambly/framework_font.hpp"
#include "grambly/image.hpp"
#include "grambly/quad_gl.hpp"
#include "grambly/texture_atlas.hpp"

namespace grambly {

enum class InterfaceKey : std::uint8_t {
    Up = 0,
    Down = 1,
    Right = 2,
    Left = 3,
    Backspace = 4,
    Delete = 5,
    Enter = 6,
    Tab = 7,
    Home = 8,
    End = 9,
    Escape = 11,
    A = 12,
    Z = 13,
    Y = 14,
    C = 15,
    V = 16,
    X = 17,
    None = 18,
};

// One typed character or one interface key of this frame.
struct InterfaceInput {
    enum class Kind : std::uint8_t { Character, Key };
    Kind kind = Kind::Character;
    char32_t character = 0;
    InterfaceKey key = InterfaceKey::None;
    bool shift = false;
    bool ctrl = false;
    bool operator==(const InterfaceInput&) const = default;
};

// What the toolkit reads of the framework's input at the start of a frame.
struct InterfaceFrameInput {
    Vec2 pointer;
    bool left_pressed = false;
    bool left_released = false;
    bool shift = false;
    bool ctrl = false;
    std::vector<char32_t> characters;  // in the order typed
    // Per interface key (indexed by its number): its window-layer key went down or is held.
    // `None` is the last number and no key: it has no slot.
    std::array<bool, static_cast<std::size_t>(InterfaceKey::None)> keys{};
    Vec2 wheel;
};

struct Margins {
    float left = 0, right = 0, top = 0, bottom = 0;
};

namespace interface_command {
// A glyph: the destination in window coordinates and the glyph's atlas entry.
struct Character {
    FrameworkRect rect;
    AtlasKey glyph;
    FrameworkColor color;
};
struct Rectangle {
    FrameworkRect rect;
    std::optional<FrameworkColor> fill;
    std::optional<FrameworkColor> stroke;
};
// A nine-patch: corners keep their size, edges and centre stretch.
struct Sprite {
    FrameworkRect rect;
    AtlasKey image;
    Margins margins;
    FrameworkColor color;
};
struct Triangle {
    Vec2 a, b, c;
    FrameworkColor color;
};
struct Line {
    Vec2 a, b;
    FrameworkColor color;
};
struct Texture {
    FrameworkRect rect;
    zindle::TextureId texture;
};
struct Clip {
    std::optional<FrameworkRect> rect;
};
}  // namespace interface_command

using InterfaceCommand =
    std::variant<interface_command::Character, interface_command::Rectangle, interface_command::Sprite,
                 interface_command::Triangle, interface_command::Line, interface_command::Texture,
                 interface_command::Clip>;

struct InterfaceDrawList {
    std::vector<QuadVertex> vertices;
    std::vector<std::uint16_t> indices;
    std::optional<zindle::TextureId> texture;  // none: the interface atlas
    std::optional<FrameworkRect> clip;
};

struct InterfaceWindow {
    std::uint64_t id = 0;
    std::optional<std::uint64_t> parent;
    Vec2 position;
    Vec2 size;
    float title_height = 0;
    bool movable = true;
    bool visible = false;
    bool was_visible = false;
    std::vector<InterfaceCommand> commands;  // window coordinates
    std::vector<std::uint64_t> children;
    Vec2 cursor;  // where the next widget goes, window coordinates
    float scroll = 0;
    std::optional<FrameworkRect> clip;
    bool active = false;
    bool was_active = false;

    bool contains(Vec2 point) const {
        return point.x >= position.x && point.x < position.x + size.x && point.y >= position.y &&
               point.y < position.y + size.y;
    }
};

// How one kind of element looks in its three states (normal, hovered, clicked).
struct InterfaceStyle {
    FrameworkColor background{1, 1, 1, 1};
    FrameworkColor background_hovered{1, 1, 1, 1};
    FrameworkColor background_clicked{1, 1, 1, 1};
    FrameworkColor text_color{0, 0, 0, 1};
    FrameworkColor text_color_hovered{0, 0, 0, 1};
    FrameworkColor text_color_clicked{0, 0, 0, 1};
    FrameworkColor color_inactive{0, 0, 0, 1};
    Margins margins;
    std::array<std::optional<AtlasKey>, 3> background_images;  // drawn as nine-patches
    Margins background_margins;
    std::optional<FrameworkFont> font;
    std::optional<FrameworkColor> color_selected;
    std::optional<FrameworkColor> color_caret;
    std::optional<FrameworkColor> color_stroke;
    std::uint16_t font_size = 16;
    bool reverse_background_z = false;
};

// The same, with the background images still as images: building places them in the atlas.
struct InterfaceStyleBuilder {
    InterfaceStyle style;
    std::array<std::optional<FrameworkImage>, 3> background_images;
    InterfaceStyle build(SharedAtlas& atlas) const;
};

struct InterfaceSkin {
    InterfaceStyle window;
    InterfaceStyle title;
    InterfaceStyle label;
    InterfaceStyle button;
    InterfaceStyle slider;
    InterfaceStyle slider_handle;
    InterfaceStyle editbox;
    FrameworkColor title_bar_focused{0.2667f, 0.4f, 0.6f, 1};
    FrameworkColor title_bar_unfocused{0.4f, 0.4f, 0.4f, 1};
    FrameworkColor window_border{0.2667f, 0.2667f, 0.2667f, 1};
    float title_height = 20;
    float spacing = 4;
};

}  // namespace grambly
