/*
 * Drives a VantorView through its input, update and resize calls without a real window and checks
 * what reaches the document. ViewFixture::make builds the view over a RecordingDocument, which
 * stores the UiEvents it is handed, and keeps a raw pointer to it while the view owns it. Scale
 * and time come from fixture fields that the view reads through the ViewHost callbacks, so a test
 * changes them by assignment. Each test calls make before it uses view, document or sender, and a
 * further call replaces all three.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "rich_text/font_collection.hpp"
#include "test_window.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/mutator.hpp"
#include "vantor_shell_zindle/vantor_view.hpp"
#include "vantor_shell_zindle/zindle_shell_services.hpp"

namespace {

using dom_types::UiEvent;
using dom_types::UiEventKind;
using vantor_shell_zindle::ShellEvent;
using vantor_shell_zindle::VantorView;
using zindle::KeyCode;
using zindle::KeyMods;
using zindle::MouseButton;
using Clock = std::chrono::steady_clock;

// A real document that also keeps every UiEvent it was handed.
class RecordingDocument final : public vantor_dom::DocumentInterface {
  public:
    RecordingDocument() : cell_(config()) {}

    vantor_dom::DocumentTypeId type_id() const override { return {1, 2}; }
    vantor_dom::DocumentReadGuard borrow() override { return cell_.borrow(); }
    vantor_dom::DocumentGuard borrow_mut() override { return cell_.borrow_mut(); }
    void handle_ui_event(UiEvent event) override {
        // The view must not hold a borrow while the document handles an event.
        (void)cell_.borrow_mut();
        // The event is only stored and not passed on to the DOM, so a recorded press moves no
        // focus by itself.
        events.push_back(std::move(event));
    }
    // Takes the same mutable borrow as handle_ui_event, so a borrow the view still holds while
    // polling conflicts here too.
    bool poll() override {
        (void)cell_.borrow_mut();
        ++polls;
        return poll_result;
    }
    std::uint64_t id() const override { return cell_.id(); }

    std::vector<UiEvent> events;
    int polls = 0;
    bool poll_result = false;

  private:
    // Static because the constructor calls it to build cell_. System fonts are switched off so
    // that the font collection does not depend on what the machine has installed.
    static vantor_dom::DocumentConfig config() {
        vantor_dom::DocumentConfig c;
        c.font_context = rich_text::SharedFontContext(
            rich_text::FontContext(rich_text::FontCollection({.system_fonts = false})));
        return c;
    }
    vantor_dom::DocumentCell cell_;
};

struct ViewFixture : ::testing::Test {
    // The window state outlives a single test, so requests and clipboard text from an earlier one
    // are cleared first.
    void SetUp() override { vantor_shell_zindle::testing::reset_window(); }

    void make(float scale = 1.0f) {
        scale_ = scale;
        auto doc = std::make_unique<RecordingDocument>();
        // Taken before the document moves into the view. The pointer is good until the next make,
        // which destroys the old view and its document.
        document = doc.get();
        auto channel = support::make_channel<ShellEvent>();
        // Keeps a copy of the sending end, because the channel itself is moved into the view
        // below.
        sender.emplace(channel.first);
        // Both callbacks read the fixture's fields at the time of the call, so setting scale_ or
        // advancing now affects a view that already exists.
        vantor_shell_zindle::ViewHost host{[this] { return scale_; }, [this] { return now; }};
        view = VantorView::with_renderer(std::move(doc), std::move(channel),
                                         pictorel_nimbragl::WindowRenderer::create_empty({}), 620, 330, host);
    }
    // at() and std::get both throw, so a missing event or one with another payload fails the test
    // instead of reading something unrelated.
    const dom_types::PointerEventData& pointer(std::size_t i) {
        return std::get<dom_types::PointerEventData>(document->events.at(i).payload);
    }
    std::vector<UiEventKind> kinds() {
        std::vector<UiEventKind> out;
        for (const UiEvent& e : document->events) {
            out.push_back(e.kind);
        }
        return out;
    }
    // A focused element that counts as a text input.
    void focus_text_input() {
        auto guard = document->borrow_mut();
        vantor_dom::NodeId input = 0;
        {
            // The inner scope ends the mutator before the node is changed directly through the
            // guard.
            auto m = guard->mutate();
            input = m.create_element(vantor_dom::QualName::html("input"), {});
            vantor_dom::NodeId kids[] = {input};
            m.append_children(0, kids);
        }
        // The input data and the focus are written straight into the document, so no UiEvent is
        // recorded for them.
        guard->node(input).expect_element_data().special_data = vantor_dom::TextInputSpecificData{};
        guard->focus_node_id = input;
    }
    bool caret_visible() { return document->borrow()->caret_visible; }

    float scale_ = 1.0f;
    // Time passes only when a test changes this value, so the blink test needs no sleeping.
    Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
    RecordingDocument* document = nullptr;
    std::optional<support::Sender<ShellEvent>> sender;
    std::unique_ptr<VantorView> view;
};

TEST_F(ViewFixture, CreationSetsTheViewportAndInstallsTheWindowServices) {
    make(1.5f);
    auto guard = document->borrow();
    // The window size stays in unscaled units, 620 by 330, with the scale of 1.5 stored beside it.
    EXPECT_EQ(guard->viewport().window_width, 620u);
    EXPECT_EQ(guard->viewport().window_height, 330u);
    EXPECT_EQ(guard->viewport().scale, 1.5f);
    EXPECT_EQ(guard->viewport().zoom, 1.0f);
    EXPECT_NE(dynamic_cast<vantor_shell_zindle::ZindleShellServices*>(guard->shell_services_handle().get()),
              nullptr);
    // A new view wants a first frame before any input has arrived.
    EXPECT_TRUE(view->needs_redraw());
}

TEST_F(ViewFixture, MotionsBeforeAPressBecomeOneMoveAtThePressPosition) {
    make();
    view->mouse_motion(10, 10);
    view->mouse_motion(20, 20);
    view->mouse_motion(30, 30);
    EXPECT_TRUE(document->events.empty());
    // The three motions are held back and sent only now, as one move. It takes the press position
    // (100, 50), not the last motion's (30, 30), so the document sees the pointer arrive where the
    // press happens.
    view->mouse_button_down(MouseButton::Left, 100, 50);
    ASSERT_EQ(kinds(), (std::vector<UiEventKind>{UiEventKind::PointerMove, UiEventKind::PointerDown}));
    EXPECT_EQ(pointer(0).page_x, 100);
    EXPECT_EQ(pointer(0).client_y, 50);
    // The move goes out before the button joins the pressed set, so it carries 0, while the press
    // that follows already carries 1.
    EXPECT_EQ(pointer(0).buttons, 0);
    EXPECT_EQ(pointer(1).buttons, 1);
}

TEST_F(ViewFixture, AMotionAloneReachesTheDocumentAtTheUpdate) {
    make();
    view->mouse_motion(5, 6);
    view->update();
    ASSERT_EQ(kinds(), (std::vector<UiEventKind>{UiEventKind::PointerMove}));
    EXPECT_EQ(pointer(0).screen_x, 5);
    // The first update used up the waiting move, so a second one adds nothing.
    view->update();
    EXPECT_EQ(document->events.size(), 1u);
}

TEST_F(ViewFixture, PositionsAreDividedByTheScaleWhenItIsPositive) {
    // With scale 1.5 the press at (300, 150) becomes (200, 100). Scale 0 cannot be divided by, so
    // the position passes through unchanged.
    for (const auto& [scale, x, y] : {std::tuple{1.5f, 200.0f, 100.0f}, std::tuple{0.0f, 300.0f, 150.0f}}) {
        make(scale);
        view->mouse_button_down(MouseButton::Left, 300, 150);
        EXPECT_FLOAT_EQ(pointer(0).page_x, x) << scale;
        EXPECT_FLOAT_EQ(pointer(0).page_y, y) << scale;
    }
}

TEST_F(ViewFixture, ButtonBitsAndDomButtons) {
    make();
    view->mouse_button_down(MouseButton::Left, 1, 1);
    view->mouse_button_down(MouseButton::Right, 1, 1);
    view->mouse_button_up(MouseButton::Left, 1, 1);
    view->mouse_button_up(MouseButton::Middle, 1, 1);  // never pressed: the set stays
    view->mouse_button_down(MouseButton::Middle, 1, 1);
    struct Expect {
        UiEventKind kind;
        std::uint8_t button, buttons;
    };
    // The bits are 0x01 left, 0x02 right and 0x04 middle, but the button numbers are 0 left, 1
    // middle and 2 right. The set goes from 0x01 to 0x03, drops to 0x02 when left is released,
    // stays there for the stray middle release and ends at 0x02 | 0x04 = 0x06. A release reports
    // the set after its own button has left it.
    const Expect expected[] = {{UiEventKind::PointerDown, 0, 0x01},
                               {UiEventKind::PointerDown, 2, 0x03},
                               {UiEventKind::PointerUp, 0, 0x02},
                               {UiEventKind::PointerUp, 1, 0x02},
                               {UiEventKind::PointerDown, 1, 0x06}};
    ASSERT_EQ(document->events.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(document->events[i].kind, expected[i].kind) << i;
        EXPECT_EQ(pointer(i).button, expected[i].button) << i;
        EXPECT_EQ(pointer(i).buttons, expected[i].buttons) << i;
    }
}

TEST_F(ViewFixture, AnUnknownButtonNeitherClicksNorReleasesTheMainButton) {
    make();
    view->mouse_button_down(MouseButton::Left, 1, 1);
    view->mouse_motion(4, 4);
    view->mouse_button_down(MouseButton::Unknown, 2, 2);
    view->mouse_button_up(MouseButton::Unknown, 2, 2);
    // The unknown button does not even flush the waiting motion, so no PointerMove appears beside
    // the first press.
    EXPECT_EQ(kinds(), (std::vector<UiEventKind>{UiEventKind::PointerDown}));
    EXPECT_EQ(view->pressed_buttons(), 0x01);
}

TEST_F(ViewFixture, TypedTextIsCommittedUnlessItIsAShortcutOrAControlCharacter) {
    struct Case {
        std::u32string typed;
        KeyMods mods;
        std::optional<std::string> committed;
    };
    // The control characters include U+007F and U+0085, while U+00A0 is the first code point after
    // that range and counts as text. 0xD800 is half of a surrogate pair and has no UTF-8 form, so
    // nothing is committed.
    const Case cases[] = {
        {U"a", {}, "a"},
        {U"A", KeyMods{.shift = true}, "A"},
        {U"a", KeyMods{.ctrl = true}, std::nullopt},
        {U"a", KeyMods{.logo = true}, std::nullopt},
        // Ctrl with Alt is how AltGr arrives on some systems: its characters are text.
        {U"@", KeyMods{.ctrl = true, .alt = true}, "@"},
        {U"\t", {}, std::nullopt},
        {U"\u007f", {}, std::nullopt},
        {U"\u0085", {}, std::nullopt},
        {U"\u00a0", {}, "\xC2\xA0"},
        {U"\u00e9", {}, "\xC3\xA9"},
        {U"\U0001F600", {}, "\xF0\x9F\x98\x80"},
        {std::u32string(1, char32_t(0xD800)), {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new view and document for each case, so that events from the previous one cannot be
        // counted.
        make();
        view->char_event(c.typed[0], c.mods);
        if (!c.committed) {
            EXPECT_TRUE(document->events.empty()) << int(c.typed[0]);
            continue;
        }
        ASSERT_EQ(kinds(), (std::vector<UiEventKind>{UiEventKind::Ime})) << int(c.typed[0]);
        const auto& ime = std::get<dom_types::ImeEvent>(document->events[0].payload);
        EXPECT_EQ(std::get<dom_types::ImeCommit>(ime).text, *c.committed);
    }
    make();
    // A control character in the middle drops the whole text, not just that character, and empty
    // text gives no event.
    view->text_event("ab\ncd", {});
    view->text_event("", {});
    EXPECT_TRUE(document->events.empty());
}

TEST_F(ViewFixture, KeysCarryTheirModifiersIntoLaterPointerAndWheelEventsAndFlushNoMove) {
    make();
    view->mouse_motion(40, 30);
    view->key_down(static_cast<KeyCode>(0xFFE1), KeyMods{.shift = true}, false);
    // The wheel flushes the waiting move, which the key press before it did not. The delta of -120
    // reaches the document as pixels with its sign and size unchanged.
    view->mouse_wheel(0, -120);
    view->key_up(static_cast<KeyCode>(0xFFE1), KeyMods{});
    view->mouse_button_down(MouseButton::Left, 40, 30);
    ASSERT_EQ(kinds(),
              (std::vector<UiEventKind>{UiEventKind::KeyDown, UiEventKind::PointerMove, UiEventKind::Wheel,
                                        UiEventKind::KeyUp, UiEventKind::PointerDown}));
    const auto& wheel = std::get<dom_types::WheelEventData>(document->events[2].payload);
    EXPECT_EQ(wheel.delta_unit, dom_types::WheelDeltaUnit::Pixels);
    EXPECT_EQ(wheel.delta_y, -120.0);
    // mouse_wheel takes no position, so the event uses the one from the last motion.
    EXPECT_EQ(wheel.page_x, 40);
    EXPECT_EQ(wheel.modifiers.bits, dom_types::Modifiers::kShift);
    // The motion came before Shift was pressed, yet its move carries Shift, because modifiers are
    // those known when the move is sent.
    EXPECT_EQ(pointer(1).modifiers.bits, dom_types::Modifiers::kShift);
    EXPECT_EQ(pointer(4).modifiers.bits, 0u);
}

TEST_F(ViewFixture, CaretBlinksInStepsOf530MillisecondsWhileATextInputHasFocus) {
    make();
    view->update();
    EXPECT_TRUE(caret_visible());
    // 600 ms is longer than one blink step, so the caret would be hidden by now if it blinked
    // without a focused text input.
    now += std::chrono::milliseconds(600);
    view->update();
    EXPECT_TRUE(caret_visible()) << "no text input has focus";

    focus_text_input();
    view->key_down(KeyCode::A, {}, false);  // restarts the blink
    const struct {
        // The caret is visible while the number of whole 530 ms steps since the restart is even:
        // 529 gives 0, 530 and 1059 give 1, 1060 gives 2, and 1600 gives 3, which is hidden.
        int ms;
        bool visible;
    } steps[] = {{0, true}, {529, true}, {530, false}, {1059, false}, {1060, true}, {1600, false}};
    const Clock::time_point start = now;
    for (const auto& step : steps) {
        // Set from start each time, so the table holds times since the key press and not gaps
        // between steps.
        now = start + std::chrono::milliseconds(step.ms);
        view->update();
        EXPECT_EQ(caret_visible(), step.visible) << step.ms;
    }
    // A press makes it visible at once and restarts the cycle; a release does neither.
    view->key_up(KeyCode::A, {});
    // The last step left the caret hidden, and the key release has not changed that.
    EXPECT_FALSE(caret_visible());
    view->mouse_button_down(MouseButton::Left, 1, 1);
    // Visible straight after the press, with no update in between.
    EXPECT_TRUE(caret_visible());
    now += std::chrono::milliseconds(529);
    view->update();
    EXPECT_TRUE(caret_visible());
}

TEST_F(ViewFixture, ShellEventsPollAndRedrawAndPayloadsAreReleased) {
    make();
    auto payload = std::make_shared<int>(7);
    std::weak_ptr<int> watch = payload;
    sender->send(ShellEvent{ShellEvent::Kind::Poll, nullptr});
    // Moving the payload leaves the channel with the only strong reference, so watch expires once
    // the view has taken the event and let go of it.
    sender->send(ShellEvent{ShellEvent::Kind::Payload, std::move(payload)});
    view->update();
    EXPECT_EQ(document->polls, 2);  // the shell event's and the frame's
    EXPECT_TRUE(watch.expired());
}

TEST_F(ViewFixture, ResizeAppliesTheWindowScaleEvenWhenTheSizeIsUnchanged) {
    make(1.0f);
    // Only the host's scale changes here. The next resize repeats the size given at creation, so
    // an early return for an equal size would miss the new scale.
    scale_ = 1.5f;
    view->resize(620, 330);
    {
        // Scoped so that this borrow ends before the next resize, which has to write the viewport.
        auto guard = document->borrow();
        EXPECT_EQ(guard->viewport().scale, 1.5f);
        EXPECT_EQ(guard->viewport().window_width, 620u);
    }
    view->resize(800, 600);
    EXPECT_EQ(document->borrow()->viewport().window_height, 600u);
    // The renderer must follow the new size as well as the document's viewport.
    EXPECT_EQ(view->renderer().width(), 800u);
}

}  // namespace
