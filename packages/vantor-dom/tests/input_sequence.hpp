// Drives a hand-laid-out document with window events and mutations picked from a byte sequence,
// and checks that the interaction state still agrees with the tree. Shared by a seeded test and
// the fuzzer.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "input_fixture.hpp"
#include "vantor_dom/events/pointer_actions.hpp"
#include "vantor_dom/focus.hpp"
#include "vantor_dom/interaction/scroll.hpp"

namespace vantor_dom::testing {

// Turns a byte string into a test run: the leading bytes build a random element tree on a Page,
// and the bytes after them are read as operations until they run out. Each operation either sends
// one window event through a fresh EventDriver or changes the tree, the scroll offsets, the focus
// or the fling directly. After each operation check() compares the document's hover, active,
// focus, scroll and selection state with the tree, and the first mismatch ends the run. Every
// choice draws from the same read position, so adding or dropping a next() call changes what all
// later bytes mean. Callers run() once and then read fault().
class InputSequence {
  public:
    // Only a view is kept, so the bytes must outlive this object.
    explicit InputSequence(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The first byte sets the element count, 4 to 23: a byte of 45 gives 4 + 45 % 20 = 9. An
    // element uses ten bytes, or eleven for a label with a "for" attribute, so an input of 41
    // bytes or fewer is used up by the building and no operation or check runs.
    void run(Page& page) {
        std::size_t elements = 4 + next() % 20;
        for (std::size_t i = 0; i < elements; ++i) {
            add_element(page);
        }
        page.link();
        NoopEventHandler noop;
        // Ends because each pass takes at least the operation byte. An operation cut short by the
        // end of the input reads zeros for the rest.
        while (pos_ < bytes_.size()) {
            std::uint8_t op = next() % 16;
            // Operations 0 to 9 are events and 10 to 15 are mutations, so event() and mutate()
            // must keep to the same split.
            if (op < 10) {
                EventDriver driver(page.doc, noop);
                driver.handle_ui_event(event(op));
                // Handling one event must also drain the events it gave rise to. Operation 9, the
                // file selection, is exempt from this.
                if (driver.queued() != 0 && op != 9) {
                    fault_ = "events were left in the queue";
                    return;
                }
            } else {
                mutate(page, op);
            }
            // Checked after every single operation, so the message belongs to the step that broke
            // the state and not to a later one.
            if (auto fault = check(page.doc); !fault.empty()) {
                fault_ = fault;
                return;
            }
        }
    }
    // Empty when no check has failed, which includes a run that was too short to reach one.
    const std::string& fault() const { return fault_; }

    // The hover and active bits mark exactly the layout chain of the hovered and the pressed
    // node (unless `chains` is false: a resolve may have changed the chains since the bits were
    // set), the focus bit exactly the focused node; ids name live nodes; offsets are in range.
    static std::string check(const BaseDocument& doc) {
        std::string fault;
        // No id gives an empty chain, so with nothing hovered or pressed any node that still
        // carries the bit is reported.
        auto chain_of = [&](std::optional<NodeId> id) {
            std::vector<NodeId> chain;
            if (id) {
                chain = layout_ancestors_from_root(doc, *id);
            }
            return chain;
        };
        // Looks for both kinds of mismatch: a node on the chain without the bit, and a node off
        // the chain with it. With a div in the body hovered, html, body and the div must be marked
        // and the div's siblings must not. A vacant id is reported before a chain is built from
        // it.
        auto check_bit = [&](std::optional<NodeId> id, std::uint64_t bit, const char* what) {
            if (id && !doc.nodes().contains(*id)) {
                fault = fmt::format("the {} node {} is vacant", what, *id);
                return;
            }
            auto chain = chain_of(id);
            doc.nodes().for_each([&](const Node& n) {
                bool marked = (n.element_state & bit) != 0;
                bool expected = std::find(chain.begin(), chain.end(), n.id) != chain.end();
                if (marked != expected && fault.empty()) {
                    fault = fmt::format("node {} has its {} bit {}", n.id, what, marked ? "set" : "clear");
                }
            });
        };
        check_bit(doc.hover_node_id, element_state::kHover, "hover");
        check_bit(doc.active_node_id, element_state::kActive, "active");
        if (doc.focus_node_id && !doc.nodes().contains(*doc.focus_node_id)) {
            return "the focus names a vacant node";
        }
        doc.nodes().for_each([&](const Node& n) {
            bool focused = (n.element_state & element_state::kFocus) != 0;
            // An empty optional equals no id, so without a focus every node must have the bit
            // clear.
            if (focused != (doc.focus_node_id == n.id) && fault.empty()) {
                fault = fmt::format("node {} has its focus bit {}", n.id, focused ? "set" : "clear");
            }
            // There is no upper limit here, as mutate() writes offsets without regard to the
            // content size. The finiteness test is what catches infinity, which would pass the
            // comparison with zero.
            bool scroll_ok =
                std::isfinite(n.scroll_x) && std::isfinite(n.scroll_y) && n.scroll_x >= 0 && n.scroll_y >= 0;
            if (!scroll_ok && fault.empty()) {
                fault = fmt::format("node {} scrolled to {}, {}", n.id, n.scroll_x, n.scroll_y);
            }
        });
        if (!(doc.viewport_scroll_x >= 0 && doc.viewport_scroll_y >= 0 &&
              std::isfinite(doc.viewport_scroll_x) && std::isfinite(doc.viewport_scroll_y)) &&
            fault.empty()) {
            fault = "the viewport scroll left its range";
        }
        // A collapsed selection has to yield no range at all, and a backwards drag has to come out
        // with its ends in order.
        for (const auto& range : doc.text_selection_ranges()) {
            if (range.start >= range.end && fault.empty()) {
                fault = "an empty selection range";
            }
        }
        return fault;
    }

  private:
    // Past the end it gives 0 for ever, so callers need no length checks and pos_ never exceeds
    // the size.
    std::uint8_t next() { return pos_ < bytes_.size() ? bytes_[pos_++] : 0; }
    // Even values from -20 (byte 0) to 490 (byte 255), so some points and boxes start left of or
    // above their origin.
    float coordinate() { return static_cast<float>(next()) * 2.0f - 20.0f; }
    // The result may be the document node 0 or a text node, so callers filter for what they can
    // handle. The list must not be empty, or the modulo divides by zero; mutate() keeps node 0 for
    // that reason among others. One byte reaches only the first 256 nodes.
    NodeId pick(const BaseDocument& doc) {
        std::vector<NodeId> live;
        doc.nodes().for_each([&](const Node& n) { live.push_back(n.id); });
        return live[next() % live.size()];
    }

    void add_element(Page& page) {
        static const char* kNames[] = {"div", "button", "input", "a", "label", "span", "p", "textarea"};
        static const char* kTypes[] = {"checkbox", "radio", "range", "file", "text", "button"};
        std::vector<NodeId> elements;
        page.doc.nodes().for_each([&](const Node& n) {
            if (n.is_element()) {
                elements.push_back(n.id);
            }
        });
        // mutate() may remove any element, html included, so there may be no parent left to
        // choose.
        if (elements.empty()) {
            return;
        }
        NodeId parent = elements[next() % elements.size()];
        // One bit per option: 1 disabled, 2 tabindex with 4 choosing its value, 8 href, 16 name,
        // 32 a label's "for", 64 oversized content. For example 70 = 64 + 4 + 2 gives tabindex "0"
        // and content larger than the box.
        std::uint8_t flags = next();
        std::string name = kNames[next() % 8];
        std::vector<Attribute> attrs;
        // Read for every element although only an input uses it, so the bytes that follow do not
        // shift with the name.
        std::string type = kTypes[next() % 6];
        if (name == "input") {
            attrs.push_back({QualName::html("type"), type});
        }
        if (flags & 1) {
            attrs.push_back({QualName::html("disabled"), ""});
        }
        if (flags & 2) {
            attrs.push_back({QualName::html("tabindex"), (flags & 4) ? "0" : "-1"});
        }
        if (flags & 8) {
            attrs.push_back({QualName::html("href"), "https://example.org/"});
        }
        if (flags & 16) {
            attrs.push_back({QualName::html("name"), "group"});
        }
        // Only eight ids exist, so duplicates are common and a label's "for" may match one
        // element, several or none.
        attrs.push_back({QualName::html("id"), fmt::format("e{}", next() % 8)});
        if (name == "label" && (flags & 32)) {
            attrs.push_back({QualName::html("for"), fmt::format("e{}", next() % 8)});
        }
        // Braces evaluate left to right, so the bytes map to x, y, width and height in that order.
        // Adding 20 cancels the lowest coordinate, keeping sizes between 0 and 510.
        Box box{coordinate(), coordinate(), coordinate() + 20, coordinate() + 20};
        NodeId id = page.add(parent, name, std::move(attrs), box);
        Node& node = page.doc.node(id);
        auto& element = node.expect_element_data();
        // The control's state is attached by hand according to the name and type chosen above.
        // File and button inputs are given none here.
        if (name == "input" && (type == "checkbox" || type == "radio")) {
            element.special_data = CheckboxData{};
        } else if (name == "input" && type == "range") {
            element.special_data = RangeData{};
        } else if ((name == "input" && type == "text") || name == "textarea") {
            element.special_data = TextInputSpecificData{std::make_shared<TextInputData>(name == "textarea")};
        }
        if (flags & 64) {
            // Leaves something to scroll: a 100 by 40 box gets 300 by 120 of content.
            node.final_layout.content_size = {box.width * 3, box.height * 3};
        }
        std::uint8_t style = next();
        // Without bit 1 the element gets no computed style here, so styled and unstyled nodes are
        // mixed in one tree. The other bits count only when it is set.
        if (style & 1) {
            page.style(id, [style](css_engine::ComputedStyle& s) {
                s.box.mut().overflow_x =
                    (style & 2) ? css_engine::Overflow::Auto : css_engine::Overflow::Visible;
                s.box.mut().overflow_y =
                    (style & 4) ? css_engine::Overflow::Scroll : css_engine::Overflow::Hidden;
                if (style & 8) {
                    s.ui.mut().visibility = css_engine::Visibility::Hidden;
                }
                if (style & 16) {
                    s.ui.mut().cursor = css_engine::CursorKeyword::Pointer;
                }
            });
        }
    }

    dom_types::UiEvent event(std::uint8_t op) {
        using dom_types::UiEvent;
        using dom_types::UiEventKind;
        // The button and the mask of held buttons are drawn independently, so a press may come
        // with no button held. Six of eight kind values give a mouse, one a pen and one a touch.
        auto pointer = [&] {
            auto data = mouse_at(coordinate(), coordinate(), next() % 6, next() % 32);
            std::uint8_t kind = next() % 8;
            data.id.kind = kind < 6    ? dom_types::PointerKind::Mouse
                           : kind == 6 ? dom_types::PointerKind::Pen
                                       : dom_types::PointerKind::Touch;
            data.modifiers.bits = (next() & 1) ? dom_types::Modifiers::kShift : 0;
            return data;
        };
        switch (op) {
            // Three of the sixteen operation values are moves, so hover changes more often than
            // buttons do.
            case 0:
            case 1:
            case 2:
                return UiEvent::pointer(UiEventKind::PointerMove, pointer());
            case 3:
                return UiEvent::pointer(UiEventKind::PointerDown, pointer());
            case 4:
                return UiEvent::pointer(UiEventKind::PointerUp, pointer());
            case 5: {
                dom_types::WheelEventData wheel;
                wheel.delta_unit =
                    (next() & 1) ? dom_types::WheelDeltaUnit::Lines : dom_types::WheelDeltaUnit::Pixels;
                // The signed cast makes both directions reachable: a byte of 200 becomes -56.
                wheel.delta_x = static_cast<std::int8_t>(next());
                wheel.delta_y = static_cast<std::int8_t>(next());
                return UiEvent::wheel(wheel);
            }
            case 6:
            case 7: {
                static const char* kNamed[] = {"Tab", "Enter", "ArrowLeft", "Escape"};
                // Bit 1 selects a character over a named key, bit 2 picks "c" over "a", bits 4 and
                // 8 index the named keys, 16 is Shift and 32 Control. So 37 is Control with "a",
                // and 20 is Shift with Enter.
                std::uint8_t which = next();
                dom_types::KeyEventData key;
                key.key = (which & 1) ? dom_types::Key::character((which & 2) ? "c" : "a")
                                      : dom_types::Key::named(kNamed[(which >> 2) % 4]);
                key.modifiers.bits = (which & 16 ? dom_types::Modifiers::kShift : 0) |
                                     (which & 32 ? dom_types::Modifiers::kControl : 0);
                return UiEvent::key(op == 6 ? UiEventKind::KeyDown : UiEventKind::KeyUp, std::move(key));
            }
            case 8: {
                std::uint8_t which = next() % 3;
                if (which == 0) {
                    // The last character takes two bytes in UTF-8, so this commits three
                    // characters in four bytes and would expose offsets that count one for the
                    // other.
                    return UiEvent::ime(dom_types::ImeCommit{"xy\xc3\xa9"});
                }
                if (which == 1) {
                    return UiEvent::ime(dom_types::ImePreedit{(next() & 1) ? "" : "k", std::nullopt});
                }
                return UiEvent::ime(dom_types::ImeDisabled{});
            }
            default: {
                // The id may be vacant or name a node that is no file input. Zero to two files
                // follow, numbered downwards: f2 and then f1.
                dom_types::FileSelection selection{static_cast<NodeId>(next() % 40), {}};
                for (std::uint8_t n = next() % 3; n > 0; --n) {
                    selection.files.push_back({fmt::format("/tmp/f{}.png", n), std::nullopt});
                }
                return UiEvent::file_selection(std::move(selection));
            }
        }
    }

    void mutate(Page& page, std::uint8_t op) {
        switch (op) {
            case 10: {
                NodeId id = pick(page.doc);
                // The document node stays, as everything else hangs from it.
                if (id != 0) {
                    page.remove(id);
                }
                break;
            }
            case 11:
                add_element(page);
                page.link();
                break;
            case 12: {
                NodeId id = pick(page.doc);
                // Only elements carry attributes; the document and text nodes are passed over
                // without reading the second byte.
                if (page.doc.node(id).kind == NodeKind::Element) {
                    auto m = page.doc.mutate();
                    if (next() & 1) {
                        m.set_attribute(id, QualName::html("disabled"), "");
                    } else {
                        m.clear_attribute(id, QualName::html("disabled"));
                    }
                }
                break;
            }
            case 13: {
                // Writes 0 to 255 straight into the node, bypassing the scroll code, so later
                // events may start from an offset beyond the content.
                Node& n = page.doc.node(pick(page.doc));
                n.scroll_x = next();
                n.scroll_y = next();
                break;
            }
            case 14:
                clear_focus(page.doc);  // the window lost the focus
                break;
            default:
                // Now, or a clock that reads far earlier than the fling's start.
                page.doc.step_scroll_animation((next() & 1) ? static_cast<double>(unix_time_ms()) : 1e6);
                break;
        }
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    std::string fault_;
};

}  // namespace vantor_dom::testing
