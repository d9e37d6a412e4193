// Window input handed to a document, and the payload records it shares with DOM events.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dom_types/node_id.hpp"
#include "support/shared_bytes.hpp"

namespace dom_types {

// Modifier bits of a pointer, wheel or key event.
struct Modifiers {
    static constexpr std::uint32_t kAlt = 0x1;
    static constexpr std::uint32_t kControl = 0x8;
    static constexpr std::uint32_t kMeta = 0x40;
    static constexpr std::uint32_t kShift = 0x200;
    std::uint32_t bits = 0;
    bool has(std::uint32_t bit) const { return (bits & bit) != 0; }
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class PointerKind : std::uint64_t { Mouse = 0, Pen = 1, Touch = 2 };

struct PointerId {
    PointerKind kind = PointerKind::Mouse;
    std::uint64_t touch_id = 0;  // only meaningful for Touch
    friend bool operator==(const PointerId&, const PointerId&) = default;
};

struct PointerEventData {
    PointerId id;
    float page_x = 0, page_y = 0;  // CSS pixels, document coordinates
    float screen_x = 0, screen_y = 0;
    float client_x = 0, client_y = 0;  // relative to the viewport
    double pressure = 0;
    std::uint64_t detail_a = 0, detail_b = 0;  // unread pointer-detail words
    float tangential_pressure = 0;
    std::uint16_t twist = 0;
    std::int8_t tilt_x = 0, tilt_y = 0;
    Modifiers modifiers;
    bool is_primary = true;
    std::uint8_t button = 0;   // DOM `button`: 0 main, 1 auxiliary, 2 secondary, 3 fourth, 4 fifth
    std::uint8_t buttons = 0;  // DOM `buttons`: 1 main, 2 secondary, 4 auxiliary, 8 fourth, 16 fifth
    friend bool operator==(const PointerEventData&, const PointerEventData&) = default;
};

enum class WheelDeltaUnit : std::uint64_t { Lines = 0, Pixels = 1 };

struct WheelEventData {
    WheelDeltaUnit delta_unit = WheelDeltaUnit::Pixels;
    double delta_x = 0, delta_y = 0;
    float page_x = 0, page_y = 0;
    float screen_x = 0, screen_y = 0;
    float client_x = 0, client_y = 0;
    Modifiers modifiers;
    std::uint8_t buttons = 0;
    friend bool operator==(const WheelEventData&, const WheelEventData&) = default;
};

// A logical key: the text a character key produces, or a named key ("Enter", "ArrowLeft",
// "Unidentified", ...) as the UI Events key values name them.
struct Key {
    enum class Kind : std::uint8_t { Character, Named };
    Kind kind = Kind::Named;
    std::string value = "Unidentified";
    static Key character(std::string text) { return Key{Kind::Character, std::move(text)}; }
    static Key named(std::string name) { return Key{Kind::Named, std::move(name)}; }
    bool is_named(std::string_view name) const { return kind == Kind::Named && value == name; }
    friend bool operator==(const Key&, const Key&) = default;
};

struct KeyEventData {
    Key key;
    std::optional<std::string> text;
    Modifiers modifiers;
    bool repeat = false;
    bool composing = false;
    std::uint8_t state = 0;             // 0 pressed, 1 released
    std::uint8_t location = 0;          // 0 standard, 3 numeric keypad
    std::string code = "Unidentified";  // physical key, as the UI Events code values name it
    friend bool operator==(const KeyEventData&, const KeyEventData&) = default;
};

struct ImeEnabled {
    friend bool operator==(const ImeEnabled&, const ImeEnabled&) = default;
};
struct ImePreedit {
    std::string text;
    std::optional<std::pair<std::size_t, std::size_t>> cursor;
    friend bool operator==(const ImePreedit&, const ImePreedit&) = default;
};
struct ImeCommit {
    std::string text;
    friend bool operator==(const ImeCommit&, const ImeCommit&) = default;
};
struct ImeReserved {
    std::size_t a = 0, b = 0;
    friend bool operator==(const ImeReserved&, const ImeReserved&) = default;
};
struct ImeDisabled {
    friend bool operator==(const ImeDisabled&, const ImeDisabled&) = default;
};
using ImeEvent = std::variant<ImeEnabled, ImePreedit, ImeCommit, ImeReserved, ImeDisabled>;

struct SelectedFile {
    std::filesystem::path path;
    std::optional<support::SharedBytes> contents;
};

struct FileSelection {
    NodeId target = 0;
    std::vector<SelectedFile> files;
};

// Variant order is the event's tag.
enum class UiEventKind : std::uint8_t {
    PointerMove = 0,
    PointerUp = 1,
    PointerDown = 2,
    Wheel = 3,
    KeyUp = 4,
    KeyDown = 5,
    Ime = 6,
    AppleKeyBinding = 7,
    FileSelection = 8,
};

struct UiEvent {
    UiEventKind kind = UiEventKind::PointerMove;
    std::variant<PointerEventData, WheelEventData, KeyEventData, ImeEvent, std::string, FileSelection>
        payload;

    static UiEvent pointer(UiEventKind kind, PointerEventData data) { return {kind, std::move(data)}; }
    static UiEvent wheel(WheelEventData data) { return {UiEventKind::Wheel, std::move(data)}; }
    static UiEvent key(UiEventKind kind, KeyEventData data) { return {kind, std::move(data)}; }
    static UiEvent ime(ImeEvent event) { return {UiEventKind::Ime, std::move(event)}; }
    static UiEvent apple_key_binding(std::string selector) {
        return {UiEventKind::AppleKeyBinding, std::move(selector)};
    }
    static UiEvent file_selection(FileSelection selection) {
        return {UiEventKind::FileSelection, std::move(selection)};
    }
};

}  // namespace dom_types
