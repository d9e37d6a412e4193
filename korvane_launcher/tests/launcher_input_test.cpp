// Window input on the launcher's own document, styled and laid out by the resolve pipeline: what
// listeners see of a press on Update, the worker command it sends, and the hover it shows.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "../ui/tests/test_launcher_config.hpp"
#include "corrin_native_dom/corrin_document.hpp"
#include "korvane_launcher/frame_loop.hpp"
#include "korvane_launcher_core/release_settings.hpp"
#include "korvane_launcher_core/shared_launcher.hpp"
#include "vantor_dom/events/event_driver.hpp"
#include "vantor_dom/focus.hpp"

namespace korvane_launcher {
namespace {

namespace core = korvane_launcher_core;
using dom_types::UiEvent;
using dom_types::UiEventKind;
using vantor_dom::NodeId;
using Log = std::vector<std::string>;

struct CursorShell : dom_types::ShellServices {
    std::vector<dom_types::CursorKind> cursors;
    void set_cursor(dom_types::CursorKind kind) override { cursors.push_back(kind); }
};

struct Launcher {
    support::Receiver<core::WorkerCommand> commands;
    core::SharedLauncher launcher;
    std::unique_ptr<corrin_native_dom::CorrinDocument> doc;
    std::shared_ptr<CursorShell> shell = std::make_shared<CursorShell>();

    static Launcher make(bool installed = false) {
        auto [tx, rx] = support::make_channel<core::WorkerCommand>();
        core::LauncherConfig config =
            korvane_launcher_ui::testing::test_launcher_config("/nonexistent/korvane-input-test");
        auto launcher = core::SharedLauncher::create(std::move(tx), config);
        if (installed) {
            launcher.set_installed_label("1.2.0");
        }
        Launcher l{std::move(rx), launcher, make_launcher_document(launcher)};
        {
            auto guard = l.doc->borrow_mut();
            guard->set_shell_services(l.shell);
            guard->set_viewport(dom_types::Viewport{620, 330, 1.0f, 1.0f});
        }
        l.resolve();
        return l;
    }

    void resolve() {
        doc->poll();
        auto guard = doc->borrow_mut();
        guard->resolve(0);
    }

    NodeId button(std::string_view label) {
        auto guard = doc->borrow();
        std::optional<NodeId> found;
        guard->walk_tree_order(0, [&](const vantor_dom::Node& n) {
            if (n.is_element_named("button") && n.text_content() == label) {
                found = n.id;
                return false;
            }
            return true;
        });
        return found.value();
    }

    std::pair<float, float> centre(NodeId id) {
        auto guard = doc->borrow();
        auto rect = guard->node_viewport_rect(id).value();
        return {static_cast<float>(rect.x + rect.width / 2), static_cast<float>(rect.y + rect.height / 2)};
    }

    std::string background(NodeId id) {
        auto guard = doc->borrow();
        const auto* style = guard->node(id).primary_styles();
        auto c = style->background->color.rgba;
        return fmt::format("{} {} {} {}", c.r, c.g, c.b, c.a);
    }

    // As #rrggbb.
    std::string background_colour(NodeId id) {
        auto guard = doc->borrow();
        auto c = guard->node(id).primary_styles()->background->color.rgba;
        auto byte = [](float v) { return static_cast<int>(std::lround(v * 255)); };
        return fmt::format("#{:02x}{:02x}{:02x}", byte(c.r), byte(c.g), byte(c.b));
    }

    int updates_sent() {
        int updates = 0;
        while (auto command = commands.try_recv()) {
            updates += std::holds_alternative<core::command::Update>(*command) ? 1 : 0;
        }
        return updates;
    }

    void key(UiEventKind kind, dom_types::Key key) {
        dom_types::KeyEventData data;
        data.key = std::move(key);
        data.state = kind == UiEventKind::KeyUp ? 1 : 0;
        doc->handle_ui_event(UiEvent::key(kind, std::move(data)));
    }

    // The outline the focused control draws, as "style width colour", or "none".
    std::string outline(NodeId id) {
        auto guard = doc->borrow();
        const auto* style = guard->node(id).primary_styles();
        if (style->outline->style_auto || style->outline->style == css_engine::BorderStyle::None) {
            return "none";
        }
        auto c = style->outline->color.rgba;
        auto byte = [](float v) { return static_cast<int>(std::lround(v * 255)); };
        return fmt::format("solid {}px #{:02x}{:02x}{:02x}", style->outline->used_width_app_units() / 60,
                           byte(c.r), byte(c.g), byte(c.b));
    }

    bool sent_update() {
        bool update = false;
        while (auto command = commands.try_recv()) {
            update = update || std::holds_alternative<core::command::Update>(*command);
        }
        return update;
    }
};

dom_types::PointerEventData mouse(std::pair<float, float> at, std::uint8_t buttons) {
    dom_types::PointerEventData data;
    data.page_x = data.screen_x = data.client_x = at.first;
    data.page_y = data.screen_y = data.client_y = at.second;
    data.buttons = buttons;
    return data;
}

// The bridge's own handler, with a record of every event it is handed.
class Tracing final : public vantor_dom::DocumentEventHandler {
  public:
    explicit Tracing(corrin_native_dom::CorrinDocument& doc) : inner_(doc.runtime(), doc.state()) {}
    Log log;
    std::set<std::string> prevent;

    void handle_event(std::span<const NodeId> chain, dom_types::DomEvent& event,
                      vantor_dom::DocumentInterface& document, vantor_dom::EventState& state) override {
        std::string target;
        {
            auto guard = document.borrow();
            const auto* node = &guard->node(event.target);
            // A button's label is laid out in an anonymous block of its own; what is hit there
            // stands for the button. Buttons are named by their labels.
            if (node->kind == vantor_dom::NodeKind::AnonymousBlock && node->parent) {
                node = &guard->node(*node->parent);
            }
            target = node->is_element_named("button") ? node->text_content()
                     : node->is_element()             ? node->expect_element_data().name.local
                                                      : "text";
        }
        log.push_back(fmt::format("{}@{}", event.name(), target));
        if (prevent.contains(std::string(event.name()))) {
            state.default_prevented = true;
        }
        inner_.handle_event(chain, event, document, state);
    }

  private:
    corrin_native_dom::CorrinEventHandler inner_;
};

TEST(LauncherInput, APressOnUpdateInListenerOrderSendsTheCommand) {
    auto l = Launcher::make();
    NodeId update = l.button("Update");
    auto at = l.centre(update);
    Tracing tracing(*l.doc);
    auto run = [&](UiEventKind kind, std::uint8_t buttons) {
        vantor_dom::EventDriver driver(*l.doc, tracing);
        driver.handle_ui_event(UiEvent::pointer(kind, mouse(at, buttons)));
    };
    run(UiEventKind::PointerMove, 0);
    // Enter events come for the whole chain, outermost first: the mount point and the launcher's
    // own main, the footer, the actions row, the button and the box of its label.
    EXPECT_EQ(std::exchange(tracing.log, {}),
              (Log{"pointerover@Update",  "mouseover@Update",  "pointerenter@html",   "mouseenter@html",
                   "pointerenter@body",   "mouseenter@body",   "pointerenter@main",   "mouseenter@main",
                   "pointerenter@main",   "mouseenter@main",   "pointerenter@footer", "mouseenter@footer",
                   "pointerenter@div",    "mouseenter@div",    "pointerenter@Update", "mouseenter@Update",
                   "pointerenter@Update", "mouseenter@Update", "pointermove@Update",  "mousemove@Update"}));

    run(UiEventKind::PointerDown, 1);
    run(UiEventKind::PointerUp, 0);
    EXPECT_EQ(tracing.log, (Log{"pointerdown@Update", "mousedown@Update", "focus@Update", "focusin@Update",
                                "pointerup@Update", "mouseup@Update", "click@Update"}));
    EXPECT_TRUE(l.sent_update());

    // A prevented press has no mouse twin and moves no focus; its release still clicks.
    auto other = Launcher::make();
    NodeId again = other.button("Update");
    Tracing prevented(*other.doc);
    prevented.prevent = {"pointerdown"};
    for (auto [kind, buttons] : {std::pair{UiEventKind::PointerDown, 1}, {UiEventKind::PointerUp, 0}}) {
        vantor_dom::EventDriver driver(*other.doc, prevented);
        driver.handle_ui_event(UiEvent::pointer(kind, mouse(other.centre(again), buttons)));
    }
    std::erase_if(prevented.log, [](const std::string& e) {
        return e.find("over@") != std::string::npos || e.find("enter@") != std::string::npos;
    });
    EXPECT_EQ(prevented.log,
              (Log{"pointerdown@Update", "pointerup@Update", "mouseup@Update", "click@Update"}));
    auto guard = other.doc->borrow();
    EXPECT_EQ(guard->focus_node_id, std::nullopt);
}

TEST(LauncherInput, WindowEventsOnUpdateReachTheWorkerUnlessItIsDisabled) {
    auto l = Launcher::make();
    auto click = [&](NodeId button) {
        auto at = l.centre(button);
        l.doc->handle_ui_event(UiEvent::pointer(UiEventKind::PointerMove, mouse(at, 0)));
        l.doc->handle_ui_event(UiEvent::pointer(UiEventKind::PointerDown, mouse(at, 1)));
        l.doc->handle_ui_event(UiEvent::pointer(UiEventKind::PointerUp, mouse(at, 0)));
    };
    click(l.button("Update"));
    EXPECT_TRUE(l.sent_update());

    // Busy: the button is disabled, and a click on it reaches no handler.
    l.launcher.set_status(core::status::Checking{});
    l.resolve();
    NodeId update = l.button("Update");
    {
        auto guard = l.doc->borrow();
        ASSERT_TRUE(guard->node(update).attr("disabled"));
    }
    click(update);
    EXPECT_FALSE(l.sent_update());
}

TEST(LauncherInput, HoverRestylesTheButtonAndShowsThePointer) {
    auto l = Launcher::make();
    NodeId update = l.button("Update");
    std::string resting = l.background(update);
    l.doc->handle_ui_event(UiEvent::pointer(UiEventKind::PointerMove, mouse(l.centre(update), 0)));
    l.resolve();
    EXPECT_NE(l.background(update), resting);
    EXPECT_EQ(l.shell->cursors.back(), dom_types::CursorKind::Pointer);

    l.doc->handle_ui_event(UiEvent::pointer(UiEventKind::PointerMove, mouse({5, 5}, 0)));
    l.resolve();
    EXPECT_EQ(l.background(update), resting);
    EXPECT_EQ(l.shell->cursors.back(), dom_types::CursorKind::Default);
}

// The pointer rests on Update through a click and the status changes that follow: each rebuilds
// the button's label, and the resolve that lays the new label out already shows the hover.
// Checking disables the button and takes its background from `button.secondary:hover`, the more
// specific rule.
TEST(LauncherInput, TheHoverStaysOnUpdateUnderAStillPointerWhileTheStatusChanges) {
    auto l = Launcher::make();
    NodeId update = l.button("Update");
    auto at = l.centre(update);
    l.doc->handle_ui_event(UiEvent::pointer(UiEventKind::PointerMove, mouse(at, 0)));
    l.doc->handle_ui_event(UiEvent::pointer(UiEventKind::PointerDown, mouse(at, 1)));
    l.doc->handle_ui_event(UiEvent::pointer(UiEventKind::PointerUp, mouse(at, 0)));
    ASSERT_TRUE(l.sent_update());
    l.resolve();
    const std::string hover = "#202e42";
    EXPECT_EQ(l.background_colour(update), hover);

    const core::LauncherStatus statuses[] = {core::status::Checking{}, core::status::Ready{"1.0.0", true},
                                             core::status::Failed{"Unsupported release manifest schema 2."}};
    for (const core::LauncherStatus& status : statuses) {
        l.launcher.set_status(status);
        l.resolve();
        const NodeId now = l.button("Update");
        EXPECT_EQ(l.background_colour(now), hover) << "status " << status.index();
        auto guard = l.doc->borrow();
        ASSERT_TRUE(guard->hover_node_id.has_value()) << "status " << status.index();
        NodeId hovered = *guard->hover_node_id;
        while (hovered != now && guard->node(hovered).layout_parent) {
            hovered = *guard->node(hovered).layout_parent;
        }
        EXPECT_EQ(hovered, now) << "status " << status.index();
    }
    // Disabled, Update shows no hand.
    l.launcher.set_status(core::status::Checking{});
    l.resolve();
    EXPECT_NE(l.shell->cursors.back(), dom_types::CursorKind::Pointer);
}

TEST(LauncherInput, TabWalksTheControlsAndKeysGoToTheFocusedButton) {
    auto l = Launcher::make(true);
    Tracing tracing(*l.doc);
    auto key = [&](dom_types::Key k, std::uint32_t modifiers = 0) {
        dom_types::KeyEventData data;
        data.key = std::move(k);
        data.modifiers.bits = modifiers;
        vantor_dom::EventDriver driver(*l.doc, tracing);
        driver.handle_ui_event(UiEvent::key(UiEventKind::KeyDown, std::move(data)));
        auto guard = l.doc->borrow();
        return guard->focus_node_id;
    };
    auto describe = [&](std::optional<NodeId> id) -> std::string {
        if (!id) {
            return "none";
        }
        auto guard = l.doc->borrow();
        const auto& n = guard->node(*id);
        return fmt::format("{} {}", n.expect_element_data().name.local, n.text_content());
    };
    Log order;
    for (int i = 0; i < 3; ++i) {
        order.push_back(describe(key(dom_types::Key::named("Tab"))));
    }
    EXPECT_EQ(order, (Log{"button Update", "button Run", "button Update"}));
    EXPECT_EQ(describe(key(dom_types::Key::named("Tab"), dom_types::Modifiers::kShift)), "button Run");
    // Each Tab is a keydown on the focused control (the root element before the first), then the
    // focus moves: the control left hears blur and focusout, the one reached focus and focusin.
    EXPECT_EQ(std::vector(tracing.log.begin(), tracing.log.begin() + 9),
              (Log{"keydown@html", "focus@Update", "focusin@Update", "keydown@Update", "blur@Update",
                   "focusout@Update", "focus@Run", "focusin@Run", "keydown@Run"}));
}

// A keyboard user reaches Update with Tab and presses it with Enter (on its press) or Space (on
// its release), which send one update command each as a click does; while the button is disabled
// neither sends anything. The control Tab reached draws the focus ring; one a pointer pressed
// does not, until a key is pressed on it.
TEST(LauncherInput, EnterOrSpaceOnTheFocusedUpdateSendsOneCommandAndNoneWhileDisabled) {
    const auto enter = dom_types::Key::named("Enter");
    const auto space = dom_types::Key::character(" ");
    for (bool by_enter : {true, false}) {
        SCOPED_TRACE(by_enter ? "Enter" : "Space");
        auto l = Launcher::make();
        NodeId update = l.button("Update");
        l.key(UiEventKind::KeyDown, dom_types::Key::named("Tab"));
        l.resolve();
        {
            auto guard = l.doc->borrow();
            ASSERT_EQ(guard->focus_node_id, update);
        }
        EXPECT_EQ(l.outline(update), "solid 2px #4d90fe");
        l.key(UiEventKind::KeyDown, by_enter ? enter : space);
        if (!by_enter) {
            EXPECT_EQ(l.updates_sent(), 0);  // Space clicks on its release
            l.key(UiEventKind::KeyUp, space);
        }
        EXPECT_EQ(l.updates_sent(), 1);
        if (by_enter) {
            l.key(UiEventKind::KeyUp, enter);
            EXPECT_EQ(l.updates_sent(), 0);
        }

        // Checking now: the button is disabled and keeps the focus, and the keys send nothing.
        l.resolve();
        {
            auto guard = l.doc->borrow();
            ASSERT_TRUE(guard->node(update).attr("disabled"));
            ASSERT_EQ(guard->focus_node_id, update);
        }
        l.key(UiEventKind::KeyDown, enter);
        l.key(UiEventKind::KeyDown, space);
        l.key(UiEventKind::KeyUp, space);
        EXPECT_EQ(l.updates_sent(), 0);
    }

    auto l = Launcher::make();
    NodeId update = l.button("Update");
    auto at = l.centre(update);
    l.doc->handle_ui_event(UiEvent::pointer(UiEventKind::PointerDown, mouse(at, 1)));
    l.doc->handle_ui_event(UiEvent::pointer(UiEventKind::PointerMove, mouse({5, 5}, 1)));
    l.doc->handle_ui_event(UiEvent::pointer(UiEventKind::PointerUp, mouse({5, 5}, 0)));
    l.resolve();
    EXPECT_EQ(l.updates_sent(), 0);
    {
        auto guard = l.doc->borrow();
        ASSERT_EQ(guard->focus_node_id, update);
    }
    EXPECT_EQ(l.outline(update), "none");
    l.key(UiEventKind::KeyDown, enter);
    l.resolve();
    EXPECT_EQ(l.updates_sent(), 1);
    EXPECT_EQ(l.outline(update), "solid 2px #4d90fe");
}

}  // namespace
}  // namespace korvane_launcher
