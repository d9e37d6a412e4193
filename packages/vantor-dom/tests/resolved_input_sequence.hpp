// Window events over random pages that the resolve pipeline styled and laid out, interleaved with
// changes to the page, resolves, and listeners that change the page while events are dispatched
// (they remove the target or its parent, build new nodes that take the freed ids, change classes
// and text, prevent defaults). After every step: nothing stopped, every event reached a live node
// and no pointer event reached a node built during its own window event, the focus bit marks the
// focused node, and every node the interaction state names is live and is the node it named
// before the step, unless the step was an event that moved it. Shared by a seeded test and the
// fuzzer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "input_sequence.hpp"
#include "resolve_sequence.hpp"
#include "vantor_dom/events/event_driver.hpp"
#include "vantor_dom/focus.hpp"

namespace vantor_dom::testing {

using resolve_sequence::build_page;
using resolve_sequence::change_page;
using resolve_sequence::PageNodes;
using resolve_sequence::pick_viewport;

// Every node the interaction state names, with what names it.
inline std::vector<std::pair<const char*, NodeId>> interaction_ids(const BaseDocument& doc) {
    std::vector<std::pair<const char*, NodeId>> out;
    auto add = [&](const char* what, std::optional<NodeId> id) {
        if (id) {
            out.emplace_back(what, *id);
        }
    };
    add("hover", doc.hover_node_id);
    add("focus", doc.focus_node_id);
    add("active", doc.active_node_id);
    add("pressed", doc.pressed_node);
    if (const auto* drag = std::get_if<RangeDrag>(&doc.drag_state)) {
        add("range drag", drag->node);
    } else if (const auto* pan = std::get_if<PanState>(&doc.drag_state)) {
        add("pan", pan->node);
    }
    if (doc.scroll_animation.active) {
        add("fling", doc.scroll_animation.target);
    }
    if (doc.text_selection.anchor) {
        add("selection anchor", doc.text_selection.anchor->node_id);
    }
    if (doc.text_selection.focus) {
        add("selection focus", doc.text_selection.focus->node_id);
    }
    return out;
}

// A node that listeners and changes may take out: in the document, under the body, not the body.
inline bool removable(const BaseDocument& doc, const PageNodes& page, NodeId id) {
    const Node* n = doc.nodes().get(id);
    if (!n || !n->in_document() || !n->parent || id == page.body || id == page.html ||
        (n->kind != NodeKind::Element && n->kind != NodeKind::Text)) {
        return false;
    }
    for (std::optional<NodeId> at = n->parent; at; at = doc.node(*at).parent) {
        if (*at == page.body) {
            return true;
        }
    }
    return false;
}

// Listeners that, told by the bytes, act on the events they receive, and that check each event's
// target as it arrives.
class MeddlingListeners final : public DocumentEventHandler {
  public:
    MeddlingListeners(resolve_sequence::Bytes& bytes, resolve_sequence::Builder& builder, PageNodes& page)
        : bytes_(bytes), builder_(builder), page_(page) {}

    // A new window event: the nodes built so far are old ones for it.
    void begin() { born_.clear(); }
    const std::string& fault() const { return fault_; }
    std::size_t events() const { return events_; }

    void handle_event(std::span<const NodeId> chain, dom_types::DomEvent& event, DocumentInterface& document,
                      EventState& state) override {
        auto guard = document.borrow_mut();
        BaseDocument& doc = *guard;
        ++events_;
        std::string name(event.name());
        if (!doc.nodes().contains(event.target)) {
            note(name + " reached the vacant node " + std::to_string(event.target));
            return;
        }
        for (NodeId id : chain) {
            if (!doc.nodes().contains(id)) {
                note(name + " has the vacant node " + std::to_string(id) + " in its chain");
                return;
            }
        }
        bool pointer = name.starts_with("pointer") || name.starts_with("mouse");
        if (pointer && born_.contains(event.target)) {
            note(name + " reached node " + std::to_string(event.target) +
                 ", built by a listener after the event's target was chosen");
            return;
        }
        if (bytes_.done()) {
            return;
        }
        NodeId target = event.target;
        switch (bytes_.below(24)) {
            case 0:
            case 1:
                state.default_prevented = true;
                break;
            case 2:
                if (removable(doc, page_, target)) {
                    doc.mutate().remove_node(target);
                }
                break;
            case 3:
                if (auto parent = doc.node(target).parent; parent && removable(doc, page_, *parent)) {
                    doc.mutate().remove_node(*parent);
                }
                break;
            case 4:
                // The freed ids come back at once for the nodes built next.
                if (removable(doc, page_, target)) {
                    doc.mutate().remove_node(target);
                    build_into_body(doc);
                }
                break;
            case 5:
                build_into_body(doc);
                break;
            case 6:
                if (doc.node(target).kind == NodeKind::Element && removable(doc, page_, target)) {
                    doc.mutate().set_attribute(target, QualName::plain("class"), builder_.classes());
                }
                break;
            case 7:
                change_page(doc, builder_, bytes_, page_);
                break;
            default:
                break;
        }
    }

  private:
    void note(std::string fault) {
        if (fault_.empty()) {
            fault_ = std::move(fault);
        }
    }
    void build_into_body(BaseDocument& doc) {
        auto m = doc.mutate();
        NodeId made = builder_.subtree(m, 3);
        resolve_sequence::Builder::append(m, page_.body, made);
        doc.walk_tree_order(made, [&](const Node& n) {
            born_.insert(n.id);
            return true;
        });
    }

    resolve_sequence::Bytes& bytes_;
    resolve_sequence::Builder& builder_;
    PageNodes& page_;
    std::unordered_set<NodeId> born_;
    std::string fault_;
    std::size_t events_ = 0;
};

struct ResolvedInputOutcome {
    std::string fault;  // empty: every check held
    std::size_t steps = 0;
    std::size_t resolves = 0;
    std::size_t events = 0;  // DOM events the listeners received
};

// How much one sequence may make and do: the seeded tests take the defaults, the fuzzer less.
struct ResolvedInputBounds {
    int max_nodes = resolve_sequence::Bounds{}.max_nodes;  // nodes the builder makes
    std::size_t max_steps = 400;
    void (*prepare)(BaseDocument&) = nullptr;  // called on the document before anything is built
};

// Runs the sequence the bytes describe in a document made by `make_config` (fonts; the viewport
// is picked here).
template <typename MakeConfig>
ResolvedInputOutcome run_resolved_input(std::span<const std::uint8_t> data, MakeConfig&& make_config,
                                        ResolvedInputBounds bounds = {}) {
    using dom_types::UiEvent;
    using dom_types::UiEventKind;
    resolve_sequence::Bytes bytes(data);
    DocumentConfig config = make_config();
    config.viewport = pick_viewport(bytes);
    BaseDocument doc(std::move(config));
    if (bounds.prepare != nullptr) {
        bounds.prepare(doc);
    }
    resolve_sequence::Builder builder(bytes, bounds.max_nodes);
    PageNodes page = build_page(doc, builder, bytes);
    MeddlingListeners listeners(bytes, builder, page);
    ResolvedInputOutcome out;
    doc.resolve(0);
    ++out.resolves;

    auto css_width = [&] { return static_cast<float>(doc.viewport().window_width) / doc.viewport().scale; };
    auto pointer = [&](std::uint8_t button, std::uint8_t buttons) {
        dom_types::PointerEventData p;
        p.page_x = p.client_x = p.screen_x =
            static_cast<float>(bytes.next()) / 255.0f * (css_width() + 20) - 10;
        p.page_y = p.client_y = p.screen_y = static_cast<float>(bytes.next()) * 2.0f - 10;
        p.button = button;
        p.buttons = buttons;
        std::size_t kind = bytes.below(10);
        p.id.kind = kind < 8    ? dom_types::PointerKind::Mouse
                    : kind == 8 ? dom_types::PointerKind::Touch
                                : dom_types::PointerKind::Pen;
        p.modifiers.bits = (bytes.next() & 3) == 0 ? dom_types::Modifiers::kShift : 0;
        return p;
    };
    auto key = [&](UiEventKind kind) {
        static constexpr std::array<std::string_view, 10> kNamed{
            "Tab",       "Tab",      "Enter", "ArrowLeft", "ArrowDown",
            "Backspace", "PageDown", "Home",  "Escape",    "Delete"};
        static constexpr std::array<std::string_view, 4> kCharacters{"a", "c", " ", "\u00e9"};
        dom_types::KeyEventData k;
        std::uint8_t which = bytes.next();
        k.key = (which & 1) ? dom_types::Key::character(std::string(bytes.pick(kCharacters)))
                            : dom_types::Key::named(std::string(bytes.pick(kNamed)));
        k.modifiers.bits = ((which & 2) ? dom_types::Modifiers::kShift : 0) |
                           ((which & 12) == 4 ? dom_types::Modifiers::kControl : 0);
        k.state = kind == UiEventKind::KeyUp ? 1 : 0;
        return UiEvent::key(kind, std::move(k));
    };
    auto send = [&](UiEvent event) {
        listeners.begin();
        bool binding = event.kind == UiEventKind::AppleKeyBinding;
        EventDriver driver(doc, listeners);
        driver.handle_ui_event(std::move(event));
        if (driver.queued() != 0 && !binding && out.fault.empty()) {
            out.fault = "events were left in the queue";
        }
    };
    auto step = [&](std::size_t op) {
        static constexpr std::array<std::uint8_t, 6> kButtons{0, 0, 0, 1, 2, 7};
        switch (op) {
            case 0:
            case 1:
                return send(
                    UiEvent::pointer(UiEventKind::PointerMove, pointer(0, (bytes.next() & 1) ? 1 : 0)));
            case 2: {
                std::uint8_t button = bytes.pick(kButtons);
                return send(UiEvent::pointer(UiEventKind::PointerDown, pointer(button, button == 0   ? 1
                                                                                       : button == 2 ? 2
                                                                                                     : 4)));
            }
            case 3:
                return send(UiEvent::pointer(UiEventKind::PointerUp, pointer(bytes.pick(kButtons), 0)));
            case 4: {
                // A click or a double click where it lands.
                dom_types::PointerEventData at = pointer(0, 1);
                std::size_t presses = 1 + bytes.below(2);
                for (std::size_t i = 0; i < presses; ++i) {
                    at.buttons = 1;
                    send(UiEvent::pointer(UiEventKind::PointerDown, at));
                    at.buttons = 0;
                    send(UiEvent::pointer(UiEventKind::PointerUp, at));
                }
                return;
            }
            case 5: {
                dom_types::WheelEventData wheel;
                wheel.delta_unit =
                    (bytes.next() & 1) ? dom_types::WheelDeltaUnit::Lines : dom_types::WheelDeltaUnit::Pixels;
                wheel.delta_x = static_cast<std::int8_t>(bytes.next()) / 8.0;
                wheel.delta_y = static_cast<std::int8_t>(bytes.next()) * 2.0;
                return send(UiEvent::wheel(wheel));
            }
            case 6:
                return send(key(UiEventKind::KeyDown));
            case 7:
                return send(key(UiEventKind::KeyUp));
            case 8:
                return send((bytes.next() & 1) ? UiEvent::ime(dom_types::ImeCommit{"xy\xc3\xa9"})
                                               : UiEvent::ime(dom_types::ImePreedit{"k", std::nullopt}));
            case 9:
                clear_focus(doc);  // the window lost the focus
                return;
            case 10:
            case 11:
                return change_page(doc, builder, bytes, page);
            case 12: {
                // Attributes that input reads: disabled controls, focusability, links and labels.
                std::vector<NodeId> elements = resolve_sequence::elements_under(doc, page.body);
                NodeId target = elements[bytes.below(elements.size())];
                static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kAttributes{{
                    {"disabled", ""},
                    {"tabindex", "0"},
                    {"tabindex", "-1"},
                    {"tabindex", "3"},
                    {"href", "#top"},
                    {"id", "e1"},
                    {"for", "e1"},
                    {"type", "checkbox"},
                    {"type", "radio"},
                    {"type", "text"},
                }};
                auto [name, value] = bytes.pick(kAttributes);
                auto m = doc.mutate();
                if (bytes.next() & 1) {
                    m.set_attribute(target, QualName::plain(std::string(name)), std::string(value));
                } else {
                    m.clear_attribute(target, QualName::plain(std::string(name)));
                }
                if ((bytes.next() & 3) == 0 && target != page.body) {
                    // A link or a label next to it.
                    static constexpr std::array<std::string_view, 2> kWrappers{"a", "label"};
                    NodeId made =
                        m.create_element(QualName::html(std::string(bytes.pick(kWrappers))),
                                         {{QualName::plain("href"), "#x"}, {QualName::plain("for"), "e1"}});
                    resolve_sequence::Builder::append(m, made, m.create_text_node(builder.text()));
                    NodeId before[] = {made};
                    m.insert_nodes_before(target, before);
                }
                return;
            }
            case 13:
                doc.resolve(0);
                ++out.resolves;
                return;
            case 14:
                // Now, or a clock that reads far earlier than the fling's start.
                doc.step_scroll_animation((bytes.next() & 1) ? static_cast<double>(unix_time_ms()) : 1e6);
                return;
            default:
                doc.resolve(0);
                ++out.resolves;
                return;
        }
    };
    while (!bytes.done() && out.steps < bounds.max_steps && out.fault.empty()) {
        std::size_t op = bytes.below(16);
        bool event = op <= 8;
        bool resolved = op == 13 || op >= 15;
        std::vector<std::pair<const char*, NodeId>> noted = interaction_ids(doc);
        std::vector<std::uint32_t> generations;
        for (auto [what, id] : noted) {
            generations.push_back(doc.nodes().generation(id));
        }
        step(op);
        ++out.steps;
        std::string where = "step " + std::to_string(out.steps) + " (op " + std::to_string(op) + "): ";
        if (!out.fault.empty()) {
            out.fault = where + out.fault;
        } else if (!listeners.fault().empty()) {
            out.fault = where + listeners.fault();
        } else if (std::string fault = InputSequence::check(doc); !fault.empty()) {
            out.fault = where + fault;
        }
        for (auto [what, id] : interaction_ids(doc)) {
            if (!doc.nodes().contains(id) && out.fault.empty()) {
                out.fault = where + "the " + what + " names the vacant node " + std::to_string(id);
            }
        }
        // A step that is no window event may drop what the state names, never swap it for another
        // node in the same slot; only a resolve moves the hover, to the node now under the pointer,
        // which may be a new one in a slot used before.
        for (std::size_t i = 0; i < noted.size() && !event; ++i) {
            auto [what, id] = noted[i];
            if (resolved && std::string_view(what) == "hover") {
                continue;
            }
            for (auto [now_what, now_id] : interaction_ids(doc)) {
                if (std::string_view(what) == now_what && now_id == id &&
                    doc.nodes().generation(id) != generations[i] && out.fault.empty()) {
                    out.fault = where + "the " + what + " names node " + std::to_string(id) +
                                ", a new node in the slot of the one it named";
                }
            }
        }
    }
    out.events = listeners.events();
    return out;
}

}  // namespace vantor_dom::testing
