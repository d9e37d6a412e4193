/*
 * Describes each DOM event kind by one table row and builds events from it. Lookups by kind index
 * the table, while lookup by name searches it after dropping "on" prefixes. The factories here
 * pair a kind with its payload and call support::stop when the two don't belong together;
 * DomEvent::make then takes the bubbling and cancelable flags from the kind's row.
 */
#include "dom_types/dom_event.hpp"

#include "support/enum_table.hpp"
#include "support/stop.hpp"

namespace dom_types {

namespace {

struct KindRow {
    std::string_view name;
    bool bubbles;
    bool cancelable;
};

// Rows are picked by kind, so they must follow the enumerator order.
constexpr support::EnumTable<DomEventKind::Submit, KindRow> kKinds = {{
    {"pointermove", true, true},
    {"pointerdown", true, true},
    {"pointerup", true, true},
    {"pointerenter", false, false},
    {"pointerleave", false, false},
    {"pointerover", true, true},
    {"pointerout", true, true},
    {"mousemove", true, true},
    {"mousedown", true, true},
    {"mouseup", true, true},
    {"mouseenter", false, false},
    {"mouseleave", false, false},
    {"mouseover", true, true},
    {"mouseout", true, true},
    {"scroll", false, false},
    {"wheel", true, true},
    {"click", true, true},
    {"contextmenu", true, true},
    {"dblclick", true, true},
    {"keypress", true, true},
    {"keydown", true, true},
    {"keyup", true, true},
    {"input", true, false},
    {"composition", true, true},
    {"focus", false, false},
    {"blur", false, false},
    {"focusin", true, false},
    {"focusout", true, false},
    {"applekeybinding", false, true},
    {"submit", true, true},
}};
// This compares sizes only; two swapped rows would still pass.
static_assert(kKinds.size() == kDomEventKindCount);

const KindRow& row(DomEventKind kind) {
    return kKinds[kind];
}

// Relies on enumerator order: the pointer and mouse kinds come first, up to MouseOut, then Click,
// ContextMenu and DoubleClick form a second run. Scroll and Wheel lie between the runs and are
// refused, so a kind inserted inside either run would be accepted as a pointer kind.
bool is_pointer_kind(DomEventKind kind) {
    auto k = static_cast<int>(kind);
    return k <= static_cast<int>(DomEventKind::MouseOut) ||
           (k >= static_cast<int>(DomEventKind::Click) && k <= static_cast<int>(DomEventKind::DoubleClick));
}

}  // namespace

std::string_view dom_event_kind_name(DomEventKind kind) {
    return row(kind).name;
}
bool dom_event_kind_bubbles(DomEventKind kind) {
    return row(kind).bubbles;
}
bool dom_event_kind_cancelable(DomEventKind kind) {
    return row(kind).cancelable;
}

std::optional<DomEventKind> dom_event_kind_from_name(std::string_view name) {
    // Repeats until no prefix is left, so "ononclick" becomes "click" and a bare "on" becomes
    // empty, which matches no row. A kind whose own name began with "on" could not be found.
    while (name.starts_with("on")) {
        name.remove_prefix(2);
    }
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        auto kind = static_cast<DomEventKind>(i);
        // AppleKeyBinding has a row for its flags, but its name is never resolved to a kind.
        if (kind != DomEventKind::AppleKeyBinding && kKinds[kind].name == name) {
            return kind;
        }
    }
    return std::nullopt;
}

DomEventData DomEventData::pointer(DomEventKind kind, PointerEventData data) {
    if (!is_pointer_kind(kind)) {
        support::stop("DomEventData::pointer: not a pointer event kind");
    }
    return {kind, std::move(data)};
}

DomEventData DomEventData::key(DomEventKind kind, KeyEventData data) {
    if (kind != DomEventKind::KeyPress && kind != DomEventKind::KeyDown && kind != DomEventKind::KeyUp) {
        support::stop("DomEventData::key: not a key event kind");
    }
    return {kind, std::move(data)};
}

DomEventData DomEventData::focus(DomEventKind kind) {
    if (kind != DomEventKind::Focus && kind != DomEventKind::Blur && kind != DomEventKind::FocusIn &&
        kind != DomEventKind::FocusOut) {
        support::stop("DomEventData::focus: not a focus event kind");
    }
    return {kind, NoEventData{}};
}

DomEvent DomEvent::make(NodeId target, DomEventData data) {
    // Read the kind before the payload is moved out of `data` below.
    auto kind = data.kind();
    return DomEvent{target, std::move(data), dom_event_kind_bubbles(kind), dom_event_kind_cancelable(kind),
                    false};
}

}  // namespace dom_types
