// Documents for the input tests, laid out by hand: each box placed where the test wants it and
// the layout tree mirroring the DOM, as the resolve pipeline leaves it. Also a shell that records
// what the document asks of it, and an event handler that records what it receives.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "offline_config.hpp"
#include "rich_text/layout_context.hpp"
#include "support/path_text.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/events/event_driver.hpp"
#include "vantor_dom/mutator.hpp"

namespace vantor_dom::testing {

struct RecordingShell : dom_types::ShellServices {
    int redraws = 0;
    std::vector<dom_types::CursorKind> cursors;
    std::optional<std::string> clipboard;
    std::vector<std::filesystem::path> dialog_paths;  // what the file dialog chooses
    struct DialogCall {
        bool multiple = false;
        std::optional<dom_types::FileDialogFilter> filter;
    };
    std::vector<DialogCall> dialogs;
    std::vector<bool> ime_enabled;

    void request_redraw() override { ++redraws; }
    void set_cursor(dom_types::CursorKind kind) override { cursors.push_back(kind); }
    void set_ime_enabled(bool enabled) override { ime_enabled.push_back(enabled); }
    tl::expected<void, std::string> set_clipboard_text(const std::string& text) override {
        clipboard = text;
        return {};
    }
    std::vector<std::filesystem::path> open_file_dialog(
        bool multiple, const std::optional<dom_types::FileDialogFilter>& filter) override {
        dialogs.push_back({multiple, filter});
        return dialog_paths;
    }
};

struct NavigationRecorder : dom_types::NavigationProvider {
    std::vector<dom_types::NavigationRequest> requests;
    void navigate_to(dom_types::NavigationRequest request) override {
        requests.push_back(std::move(request));
    }
};

// The Outfit face the launcher embeds; empty when the assets were not fetched.
inline std::vector<std::uint8_t> outfit_regular() {
#ifdef KORVANE_OUTFIT_DIR
    std::ifstream file(support::utf8_path(KORVANE_OUTFIT_DIR) / "400Regular" / "Outfit_400Regular.ttf",
                       std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
#else
    return {};
#endif
}

struct Box {
    float x = 0, y = 0, width = 0, height = 0;
};

class Page {
  public:
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
    std::shared_ptr<NavigationRecorder> navigation = std::make_shared<NavigationRecorder>();
    BaseDocument doc;
    NodeId html = 0;
    NodeId body = 0;

    explicit Page(Box viewport = {0, 0, 800, 600}) : doc(config(viewport, shell, navigation)) {
        html = add(0, "html", {}, viewport);
        body = add(html, "body", {}, viewport);
    }

    // An element appended to `parent` and placed at `box` relative to the parent's border box.
    NodeId add(NodeId parent, const std::string& name, std::vector<Attribute> attrs = {}, Box box = {}) {
        NodeId id;
        {
            auto m = doc.mutate();
            id = m.create_element(QualName::html(name), std::move(attrs));
            NodeId children[] = {id};
            m.append_children(parent, children);
        }
        place(id, box);
        link();
        return id;
    }

    NodeId add_text(NodeId parent, const std::string& text) {
        NodeId id;
        {
            auto m = doc.mutate();
            id = m.create_text_node(text);
            NodeId children[] = {id};
            m.append_children(parent, children);
        }
        link();
        return id;
    }

    // A paragraph whose text is laid out in the Outfit face at 16 px, wrapped at its content width.
    // Its text nodes belong to its inline layout, as box construction leaves them.
    NodeId add_paragraph(NodeId parent, const std::string& text, Box box, float padding = 0) {
        NodeId p = add(parent, "p", {}, box);
        add_text(p, text);
        Node& n = doc.node(p);
        n.flags |= kFlagInlineRoot;
        n.final_layout.padding = {padding, padding, padding, padding};
        n.unrounded_layout = n.final_layout;
        rich_text::TextStyle style;
        style.font_family = {std::string("Outfit")};
        style.brush = p;
        auto fonts = doc.font_context().lock();
        auto layout = rich_text::layout_plain_text(*fonts, doc.layout_context(), text, style, 1.0f);
        layout.break_all_lines(box.width - 2 * padding);
        layout.align(box.width - 2 * padding, rich_text::Alignment::Start);
        n.expect_element_data().inline_layout_data =
            std::make_unique<rich_text::TextLayout>(std::move(layout));
        link();
        return p;
    }

    void place(NodeId id, Box box) {
        auto& layout = doc.node(id).final_layout;
        layout.location = {box.x, box.y};
        layout.size = {box.width, box.height};
        layout.content_size = {box.width, box.height};
        doc.node(id).unrounded_layout = layout;
    }

    // The computed style of a node, changed by `edit` from the initial values.
    void style(NodeId id, const std::function<void(css_engine::ComputedStyle&)>& edit) {
        auto style = std::make_shared<css_engine::ComputedStyle>(*css_engine::initial_style());
        edit(*style);
        auto& node = doc.node(id);
        if (!node.style_data) {
            node.style_data.emplace();
        }
        node.style_data->primary = std::move(style);
    }

    void remove(NodeId id) {
        {
            auto m = doc.mutate();
            m.remove_node(id);
        }
        link();
    }

    // Layout and paint order follow the DOM: every node's layout parent is its parent, and the
    // element children of a box that is no inline root are painted in order.
    void link() {
        doc.nodes().for_each([&](const Node& visited) {
            Node& n = doc.node(visited.id);
            // The root element is the top of the layout tree.
            n.layout_parent = n.parent && *n.parent != 0 ? n.parent : std::nullopt;
            n.layout_children = n.children;
            std::vector<NodeId> painted;
            if (!n.is_inline_root()) {
                for (NodeId child : n.children) {
                    if (doc.node(child).is_element()) {
                        painted.push_back(child);
                    }
                }
            }
            n.paint_children = std::move(painted);
        });
    }

    // "tag" or the element's id attribute, for readable traces.
    std::string name(NodeId id) const {
        const Node* n = doc.nodes().get(id);
        if (!n) {
            return fmt::format("#{}", id);
        }
        if (const auto* element = n->element_data()) {
            if (const auto* id_attr = element->attr("id")) {
                return *id_attr;
            }
            return element->name.local;
        }
        return n->kind == NodeKind::Text ? "text" : "document";
    }

  private:
    static DocumentConfig config(Box viewport, std::shared_ptr<RecordingShell> shell,
                                 std::shared_ptr<NavigationRecorder> navigation) {
        DocumentConfig c = offline_config();
        c.shell_services = std::move(shell);
        c.navigation_provider = std::move(navigation);
        c.viewport = dom_types::Viewport{static_cast<std::uint32_t>(viewport.width),
                                         static_cast<std::uint32_t>(viewport.height)};
        c.ua_stylesheets = std::vector<std::string>{};
        if (auto bytes = outfit_regular(); !bytes.empty()) {
            c.font_context->lock()->collection.register_fonts(support::SharedBytes(std::move(bytes)));
        }
        return c;
    }
};

// A document hosted on an element while the test keeps its own handle on it.
struct HostedHandle final : DocumentInterface {
    BaseDocument& doc;
    explicit HostedHandle(BaseDocument& d) : doc(d) {}
    DocumentTypeId type_id() const override { return doc.type_id(); }
    DocumentReadGuard borrow() override { return doc.borrow(); }
    DocumentGuard borrow_mut() override { return doc.borrow_mut(); }
    void handle_ui_event(dom_types::UiEvent event) override { doc.handle_ui_event(std::move(event)); }
    bool poll() override { return false; }
    std::uint64_t id() const override { return doc.id(); }
};

// Records every event it receives as "name@target" and prevents the kinds it is told to.
class Recorder final : public DocumentEventHandler {
  public:
    explicit Recorder(const Page& page) : page_(page) {}
    std::vector<std::string> log;
    std::set<std::string> prevent;
    std::function<void(dom_types::DomEvent&, DocumentInterface&)> on_event;
    std::vector<dom_types::DomEvent> events;

    void handle_event(std::span<const NodeId> /*chain*/, dom_types::DomEvent& event,
                      DocumentInterface& document, EventState& state) override {
        log.push_back(fmt::format("{}@{}", event.name(), page_.name(event.target)));
        events.push_back(event);
        if (prevent.contains(std::string(event.name()))) {
            state.default_prevented = true;
        }
        if (on_event) {
            on_event(event, document);
        }
    }
    // The log without the kinds listed, and cleared.
    std::vector<std::string> take(const std::set<std::string>& skip = {}) {
        std::vector<std::string> out;
        for (auto& entry : log) {
            if (!skip.contains(entry.substr(0, entry.find('@')))) {
                out.push_back(entry);
            }
        }
        log.clear();
        events.clear();
        return out;
    }

  private:
    const Page& page_;
};

// Collects what the document's own actions queue, readable as "name@target".
class Queue {
  public:
    explicit Queue(const Page& page) : page_(page) {}
    std::vector<dom_types::DomEvent> events;
    EventSink sink = [this](dom_types::DomEvent e) { events.push_back(std::move(e)); };
    std::vector<std::string> take() {
        std::vector<std::string> out;
        for (auto& e : std::exchange(events, {})) {
            out.push_back(fmt::format("{}@{}", e.name(), page_.name(e.target)));
        }
        return out;
    }

  private:
    const Page& page_;
};

inline dom_types::PointerEventData mouse_at(float x, float y, std::uint8_t button = 0,
                                            std::uint8_t buttons = 0) {
    dom_types::PointerEventData data;
    data.page_x = data.screen_x = data.client_x = x;
    data.page_y = data.screen_y = data.client_y = y;
    data.button = button;
    data.buttons = buttons;
    return data;
}

inline dom_types::UiEvent move_to(float x, float y, std::uint8_t buttons = 0) {
    return dom_types::UiEvent::pointer(dom_types::UiEventKind::PointerMove, mouse_at(x, y, 0, buttons));
}
inline dom_types::UiEvent press_at(float x, float y, std::uint8_t button = 0) {
    std::uint8_t held = button == 0 ? 1 : button == 2 ? 2 : 4;
    return dom_types::UiEvent::pointer(dom_types::UiEventKind::PointerDown, mouse_at(x, y, button, held));
}
inline dom_types::UiEvent release_at(float x, float y, std::uint8_t button = 0) {
    return dom_types::UiEvent::pointer(dom_types::UiEventKind::PointerUp, mouse_at(x, y, button, 0));
}
inline dom_types::UiEvent key_down(dom_types::Key key, std::uint32_t modifiers = 0) {
    dom_types::KeyEventData data;
    data.key = std::move(key);
    data.modifiers.bits = modifiers;
    return dom_types::UiEvent::key(dom_types::UiEventKind::KeyDown, std::move(data));
}

inline dom_types::UiEvent key_up(dom_types::Key key, std::uint32_t modifiers = 0) {
    dom_types::KeyEventData data;
    data.key = std::move(key);
    data.modifiers.bits = modifiers;
    data.state = 1;
    return dom_types::UiEvent::key(dom_types::UiEventKind::KeyUp, std::move(data));
}

// Runs one window event through a driver with the recorder.
inline void send(Page& page, Recorder& recorder, dom_types::UiEvent event) {
    EventDriver driver(page.doc, recorder);
    driver.handle_ui_event(std::move(event));
}

}  // namespace vantor_dom::testing
