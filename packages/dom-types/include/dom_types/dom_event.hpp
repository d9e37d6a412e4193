// DOM events as the document's input handling dispatches them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "dom_types/node_id.hpp"
#include "dom_types/ui_event.hpp"

namespace dom_types {

// The numbering is fixed: it indexes the name, bubbles and cancelable tables.
enum class DomEventKind : std::uint8_t {
    PointerMove,
    PointerDown,
    PointerUp,
    PointerEnter,
    PointerLeave,
    PointerOver,
    PointerOut,
    MouseMove,
    MouseDown,
    MouseUp,
    MouseEnter,
    MouseLeave,
    MouseOver,
    MouseOut,
    Scroll,
    Wheel,
    Click,
    ContextMenu,
    DoubleClick,
    KeyPress,
    KeyDown,
    KeyUp,
    Input,
    Composition,
    Focus,
    Blur,
    FocusIn,
    FocusOut,
    AppleKeyBinding,
    Submit,
};

inline constexpr std::size_t kDomEventKindCount = static_cast<std::size_t>(DomEventKind::Submit) + 1;

// The event's DOM name ("click").
std::string_view dom_event_kind_name(DomEventKind kind);
bool dom_event_kind_bubbles(DomEventKind kind);
bool dom_event_kind_cancelable(DomEventKind kind);

// Every leading "on" is dropped, then the rest must equal a kind's name exactly.
// "applekeybinding" is never recognised by name.
std::optional<DomEventKind> dom_event_kind_from_name(std::string_view name);

struct ScrollEventData {
    double scroll_top = 0;
    double scroll_left = 0;
    std::int32_t scroll_width = 0;   // maximum horizontal offset
    std::int32_t scroll_height = 0;  // maximum vertical offset
    std::int32_t client_width = 0;
    std::int32_t client_height = 0;
    friend bool operator==(const ScrollEventData&, const ScrollEventData&) = default;
};

struct InputEventData {
    std::string value;
    std::vector<SelectedFile> files;
};

struct SubmitEventData {
    std::vector<std::pair<std::string, std::string>> entries;
};

struct NoEventData {};

// The payload of a DOM event; `kind` is its tag.
class DomEventData {
  public:
    using Payload = std::variant<NoEventData, PointerEventData, ScrollEventData, WheelEventData, KeyEventData,
                                 InputEventData, ImeEvent, std::string, SubmitEventData>;

    // Pointer and mouse kinds, click, contextmenu and dblclick.
    static DomEventData pointer(DomEventKind kind, PointerEventData data);
    static DomEventData scroll(ScrollEventData data) { return {DomEventKind::Scroll, std::move(data)}; }
    static DomEventData wheel(WheelEventData data) { return {DomEventKind::Wheel, std::move(data)}; }
    // keypress, keydown, keyup.
    static DomEventData key(DomEventKind kind, KeyEventData data);
    static DomEventData input(InputEventData data) { return {DomEventKind::Input, std::move(data)}; }
    static DomEventData composition(const ImeEvent& event) {
        return {DomEventKind::Composition, std::in_place_type<ImeEvent>, event};
    }
    // focus, blur, focusin, focusout.
    static DomEventData focus(DomEventKind kind);
    static DomEventData apple_key_binding(std::string selector) {
        return {DomEventKind::AppleKeyBinding, std::move(selector)};
    }
    static DomEventData submit(SubmitEventData data) { return {DomEventKind::Submit, std::move(data)}; }

    DomEventKind kind() const { return kind_; }
    const Payload& payload() const { return payload_; }
    Payload& payload() { return payload_; }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&payload_);
    }

  private:
    DomEventData(DomEventKind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}
    // Copied in place: GCC 12 reports a variant moved into another variant as uninitialised.
    template <class T>
    DomEventData(DomEventKind kind, std::in_place_type_t<T> type, const T& value)
        : kind_(kind), payload_(type, value) {}
    DomEventKind kind_;
    Payload payload_;
};

struct DomEvent {
    NodeId target = 0;
    DomEventData data;
    bool bubbles = false;
    bool cancelable = false;
    bool request_redraw = false;  // not read by the document; kept for event consumers

    // Bubbles and cancelable come from the kind's fixed tables and never change.
    static DomEvent make(NodeId target, DomEventData data);
    std::string_view name() const { return dom_event_kind_name(data.kind()); }
};

}  // namespace dom_types
