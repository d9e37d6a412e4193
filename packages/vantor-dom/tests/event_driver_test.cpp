// The event driver over hand-placed layouts: the order listeners see, targets, hover
// transitions, prevention, hosted documents, file selections and removed nodes.
#include <gtest/gtest.h>

#include <random>

#include "input_fixture.hpp"
#include "input_sequence.hpp"
#include "vantor_dom/focus.hpp"

namespace vantor_dom {
namespace {

using dom_types::UiEvent;
using dom_types::UiEventKind;
using testing::Box;
using testing::move_to;
using testing::Page;
using testing::press_at;
using testing::Recorder;
using testing::release_at;
using testing::send;
using Log = std::vector<std::string>;

// The recorder's log names a node by this attribute after the @. A node without one shows under
// its tag, as html and body do, and as the scrolled box does in "wheel@div".
QualName id_attr() {
    return QualName::html("id");
}

// html > body > card (0, 0, 300, 200) > button#go (10, 10, 100, 30); other (400, 0, 100, 100).
struct ButtonPage : Page {
    // Boxes are relative to the parent's box. go therefore spans 10 to 110 across and 10 to 40
    // down, so the (20, 20) of most tests hits it, while (900, 900) lies outside everything.
    NodeId card = add(body, "div", {{id_attr(), "card"}}, {0, 0, 300, 200});
    NodeId go = add(card, "button", {{id_attr(), "go"}}, {10, 10, 100, 30});
    NodeId other = add(body, "div", {{id_attr(), "other"}}, {400, 0, 100, 100});
    Recorder recorder{*this};
    // Runs one event through the driver with the page's recorder listening. The log grows over
    // several calls until take() empties it, so a test has to take what it does not want to see in
    // the next check.
    void operator()(UiEvent event) { send(*this, recorder, std::move(event)); }
};

// Follows one click from the first move to the release. Each pointer event comes before its mouse
// twin, and the default actions come after both: the focus after mousedown, the click after
// mouseup.
TEST(EventDriver, PressAndReleaseOnAButtonInListenerOrder) {
    ButtonPage page;
    page(move_to(20, 20));
    // The pointer comes from outside the document, so the whole chain from html to go is entered,
    // outermost first. The over events name the target alone, and the move itself comes last.
    EXPECT_EQ(page.recorder.take(),
              (Log{"pointerover@go", "mouseover@go", "pointerenter@html", "mouseenter@html",
                   "pointerenter@body", "mouseenter@body", "pointerenter@card", "mouseenter@card",
                   "pointerenter@go", "mouseenter@go", "pointermove@go", "mousemove@go"}));
    page(press_at(20, 20));
    EXPECT_EQ(page.recorder.take(), (Log{"pointerdown@go", "mousedown@go", "focus@go", "focusin@go"}));
    // The active bit lives from the press to the release, while the focus set by the press
    // outlasts it.
    EXPECT_TRUE(page.doc.node(page.go).element_state & element_state::kActive);
    page(release_at(20, 20));
    EXPECT_EQ(page.recorder.take(), (Log{"pointerup@go", "mouseup@go", "click@go"}));
    EXPECT_FALSE(page.doc.node(page.go).element_state & element_state::kActive);
    EXPECT_EQ(page.doc.focus_node_id, page.go);
}

// With node inspection on, the next release dumps the node it targets, once: the flag goes off.
TEST(EventDriver, NodeInspectionDumpsTheReleasedNodeOnce) {
    ButtonPage page;
    // Set before the press, which prints nothing: the capture begins just ahead of the release,
    // and the flag is still on then.
    page.doc.node_inspection_enabled = true;
    page(move_to(20, 20));
    page(press_at(20, 20));
    ::testing::internal::CaptureStdout();
    page(release_at(20, 20));
    std::string dump = ::testing::internal::GetCapturedStdout();
    // rfind from position 0 can match at the start and nowhere else, so this tests for a prefix.
    EXPECT_EQ(dump.rfind("\nNode " + std::to_string(page.go) + " ", 0), 0u) << dump;
    EXPECT_NE(dump.find("Attrs:\n    id: go\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Layout:\n  x: 10 y: 10 w: 100 h: 30 "), std::string::npos) << dump;
    EXPECT_NE(dump.find("Parent: Some(" + std::to_string(page.card) + ")\n"), std::string::npos) << dump;
    EXPECT_FALSE(page.doc.node_inspection_enabled);
    EXPECT_EQ(page.recorder.take().back(), "click@go");  // the release goes on as ever

    // The second click runs with the flag already off, so the captured output has to be empty.
    page(press_at(20, 20));
    ::testing::internal::CaptureStdout();
    page(release_at(20, 20));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// A press can be stopped at two points. Preventing pointerdown also drops the mousedown that would
// follow it; preventing mousedown leaves both events in the log but still keeps the focus from
// moving.
TEST(EventDriver, PreventingThePointerDownOrItsMouseTwinSuppressesTheFocus) {
    struct Case {
        const char* prevented;
        Log seen;
    } cases[] = {
        {"pointerdown", {"pointerdown@go"}},                // no mouse twin, no focus
        {"mousedown", {"pointerdown@go", "mousedown@go"}},  // the twin prevents the press's action
    };
    // Each case gets a new page, since a focus or hover left by the one before would change the
    // log.
    for (const auto& c : cases) {
        ButtonPage page;
        page(move_to(20, 20));
        // Drops the hover events of the move, so that the log below holds the press alone.
        page.recorder.take();
        page.recorder.prevent = {c.prevented};
        page(press_at(20, 20));
        EXPECT_EQ(page.recorder.take(), c.seen) << c.prevented;
        EXPECT_EQ(page.doc.focus_node_id, std::nullopt);
    }
}

// Out and over go to the old and the new target, whereas leave and enter go to the nodes that are
// in one of the two chains but not in the other. Moving from outer to deep enters inner and deep,
// because html, body and outer are in both chains. Leave events run outermost first, as the enter
// events do.
TEST(EventDriver, HoverTransitionsBetweenNestedNodes) {
    Page page;
    NodeId outer = page.add(page.body, "div", {{id_attr(), "outer"}}, {0, 0, 300, 300});
    NodeId inner = page.add(outer, "div", {{id_attr(), "inner"}}, {10, 10, 100, 100});
    page.add(inner, "div", {{id_attr(), "deep"}}, {10, 10, 20, 20});
    Recorder recorder(page);
    // These are filtered out because a move event follows every transition that ends on a node and
    // would hide the order under test.
    std::set<std::string> moves{"pointermove", "mousemove"};
    struct Step {
        float x, y;
        Log expected;
    } steps[] = {
        {200,
         200,
         {"pointerover@outer", "mouseover@outer", "pointerenter@html", "mouseenter@html", "pointerenter@body",
          "mouseenter@body", "pointerenter@outer", "mouseenter@outer"}},
        {210, 210, {}},  // within the same node
        {50,
         50,
         {"pointerout@outer", "mouseout@outer", "pointerover@inner", "mouseover@inner", "pointerenter@inner",
          "mouseenter@inner"}},
        {200,
         200,
         {"pointerout@inner", "mouseout@inner", "pointerleave@inner", "mouseleave@inner", "pointerover@outer",
          "mouseover@outer"}},
        {25,
         25,
         {"pointerout@outer", "mouseout@outer", "pointerover@deep", "mouseover@deep", "pointerenter@inner",
          "mouseenter@inner", "pointerenter@deep", "mouseenter@deep"}},
        {900,
         900,
         {"pointerout@deep", "mouseout@deep", "pointerleave@html", "mouseleave@html", "pointerleave@body",
          "mouseleave@body", "pointerleave@outer", "mouseleave@outer", "pointerleave@inner",
          "mouseleave@inner", "pointerleave@deep", "mouseleave@deep"}},
    };
    // The steps build on each other: each one starts from the hover that the step before it left,
    // so their order cannot be changed. The last leaves the document, which is why the pen below
    // enters from html down again.
    for (const auto& step : steps) {
        send(page, recorder, move_to(step.x, step.y));
        EXPECT_EQ(recorder.take(moves), step.expected) << step.x << "," << step.y;
    }
    // A pen gets the pointer kinds only.
    auto pen = testing::mouse_at(200, 200);
    pen.id.kind = dom_types::PointerKind::Pen;
    send(page, recorder, UiEvent::pointer(UiEventKind::PointerMove, pen));
    EXPECT_EQ(recorder.take(), (Log{"pointerover@outer", "pointerenter@html", "pointerenter@body",
                                    "pointerenter@outer", "pointermove@outer"}));
}

// Walks through the fallbacks for a target: a release goes to the node under it, then to the
// pressed node, then to the root element. Keys go to the focus and the wheel to the hover, and
// both fall back to the root.
TEST(EventDriver, TargetsWhenNothingIsUnderThePointerOrFocused) {
    ButtonPage page;
    page(press_at(20, 20));
    page(release_at(900, 900));  // off the document: the release goes where the press went
    // The filter takes out the events of leaving the page and of the focus, so the release at
    // (900, 900) is seen to reach go as pointerup, mouseup and click.
    EXPECT_EQ(
        page.recorder.take({"pointerout", "mouseout", "pointerleave", "mouseleave", "focus", "focusin"}),
        (Log{"pointerover@go", "mouseover@go", "pointerenter@html", "mouseenter@html", "pointerenter@body",
             "mouseenter@body", "pointerenter@card", "mouseenter@card", "pointerenter@go", "mouseenter@go",
             "pointerdown@go", "mousedown@go", "pointerup@go", "mouseup@go", "click@go"}));

    // Without a pressed node the release has only the root left to go to, and it still makes a
    // click there.
    page.doc.pressed_node.reset();
    page(release_at(900, 900));
    EXPECT_EQ(page.recorder.take(), (Log{"pointerup@html", "mouseup@html", "click@html"}));

    // The wheel goes to the hovered node and does not move the hover; keys go to the focus.
    page(move_to(450, 50));
    page.recorder.take();
    dom_types::WheelEventData wheel;
    // This position lies over go while the hover is on other, so the two possible targets differ
    // and the log shows which one was used.
    wheel.page_x = 20;
    wheel.page_y = 20;
    page(UiEvent::wheel(wheel));
    EXPECT_EQ(page.recorder.take(), Log{"wheel@other"});
    EXPECT_EQ(page.doc.hover_node_id, page.other);
    // go still has the focus from the press at the top of this test; moving the pointer to other
    // did not change that.
    page(testing::key_down(dom_types::Key::character("x")));
    EXPECT_EQ(page.recorder.take(), Log{"keydown@go"});
    clear_focus(page.doc);
    page(testing::key_down(dom_types::Key::character("x")));
    page(UiEvent::ime(dom_types::ImeCommit{"x"}));
    // The hover is cleared by hand, as the focus was above, so that the wheel has no node of its
    // own either.
    page.doc.hover_node_id.reset();
    page(UiEvent::wheel(wheel));
    EXPECT_EQ(page.recorder.take(), (Log{"keydown@html", "composition@html", "wheel@html"}));
}

// Covers a node that goes between two events and one that goes while its own event is being
// handled.
TEST(EventDriver, RemovedNodesAreNoTargets) {
    ButtonPage page;
    page(press_at(20, 20));
    page.remove(page.go);  // the pressed and focused node goes
    EXPECT_EQ(page.doc.focus_node_id, std::nullopt);
    page.recorder.take();
    // go was pressed and focused, so without the removal both the release and the key would have
    // gone to it. Now both land on html.
    page(release_at(900, 900));
    page(testing::key_down(dom_types::Key::named("Tab")));
    EXPECT_EQ(page.recorder.take({"pointerout", "mouseout", "pointerleave", "mouseleave"}),
              (Log{"pointerup@html", "mouseup@html", "click@html", "keydown@html"}));

    // A listener that removes the pressed node: its default action and the events queued for it
    // are dropped, and the program goes on.
    NodeId again = page.add(page.card, "button", {{id_attr(), "again"}}, {10, 50, 100, 30});
    page.recorder.on_event = [&](dom_types::DomEvent& event, DocumentInterface& document) {
        if (event.name() == "pointerdown") {
            // The listener changes the document through a guard that lives to the end of this
            // block, so the borrow is over when the driver takes the next step.
            auto guard = document.borrow_mut();
            guard->mutate().remove_node(again);
        }
    };
    page(press_at(20, 60));
    page.recorder.on_event = nullptr;
    EXPECT_FALSE(page.doc.nodes().contains(again));
    EXPECT_EQ(page.doc.focus_node_id, std::nullopt);
    // Nothing is expected of this release but that it completes with its pressed node gone.
    page(release_at(20, 60));
}

// A listener removes the button at one step of a press; with `reuse` it builds a new button at
// once, which takes the freed id. No later step of the press reaches either: not the mouse twin,
// not the default action (focus), not the enter events of the transition.
TEST(EventDriver, ANodeRemovedDuringAPressGetsNoLaterStepOfIt) {
    struct Case {
        const char* remover;
        bool reuse;
        Log seen;
    } cases[] = {
        {"pointerdown", false, {"pointerdown@go"}},
        {"pointerdown", true, {"pointerdown@go"}},
        {"mousedown", true, {"pointerdown@go", "mousedown@go"}},
        // The target chosen before the transition is gone: the press falls back to the root.
        {"pointerover", true, {"pointerdown@html", "mousedown@html"}},
    };
    for (const auto& c : cases) {
        ButtonPage page;
        std::optional<NodeId> built;
        page.recorder.on_event = [&](dom_types::DomEvent& event, DocumentInterface& document) {
            // Checking the target as well keeps the listener to the one step on go that the case
            // is about.
            if (event.name() != c.remover || event.target != page.go) {
                return;
            }
            auto guard = document.borrow_mut();
            auto m = guard->mutate();
            m.remove_node(page.go);
            if (c.reuse) {
                // The new button is made in the same mutation, directly after the removal, so the
                // freed id is taken before the driver gets control back.
                NodeId made = m.create_element(QualName::html("button"), {{id_attr(), "new"}});
                NodeId children[] = {made};
                m.append_children(page.card, children);
                built = made;
            }
        };
        page(press_at(20, 20));
        if (c.reuse) {
            // This is the premise of the case: with a different id, a driver that compares bare
            // ids would pass without telling the old button from the new one.
            ASSERT_EQ(built, page.go) << c.remover;  // the id came back at once
        }
        // The transition events are filtered out because the cases differ in how far the
        // transition got; what counts is the press that follows it.
        EXPECT_EQ(page.recorder.take({"pointerover", "mouseover", "pointerenter", "mouseenter"}), c.seen)
            << c.remover;
        EXPECT_EQ(page.doc.focus_node_id, std::nullopt) << c.remover;
    }
}

// Every record of the interaction state that names a node forgets it when it goes, so the new
// node that takes its id is not pressed, dragged, flung or selected.
TEST(EventDriver, RemovalDropsEveryRecordThatNamesTheNode) {
    ButtonPage page;
    page(press_at(20, 20));
    NodeId go = page.go;
    ASSERT_EQ(page.doc.pressed_node, go);
    // One press leaves the pressed node, the focus and the hover. The drag, the scroll animation
    // and the selection are written by hand so that all the records name go at once.
    page.doc.drag_state = RangeDrag{go};
    page.doc.scroll_animation = ScrollAnimation{true, go, 0, 1, 1};
    page.doc.text_selection.anchor = SelectionEnd{go, std::nullopt, 0};
    // The focus end names card, which stays in the document. The removal still has to clear both
    // ends, as the check below shows, because a selection with one end left would be half a
    // selection.
    page.doc.text_selection.focus = SelectionEnd{page.card, std::nullopt, 1};
    page.remove(go);
    NodeId stranger = page.add(page.body, "button", {{id_attr(), "stranger"}}, {400, 300, 50, 50});
    ASSERT_EQ(stranger, go);
    EXPECT_EQ(page.doc.pressed_node, std::nullopt);
    EXPECT_EQ(page.doc.focus_node_id, std::nullopt);
    EXPECT_EQ(page.doc.hover_node_id, std::nullopt);
    EXPECT_TRUE(std::holds_alternative<PointerDrag>(page.doc.drag_state));  // the release makes no click
    EXPECT_FALSE(page.doc.scroll_animation.active);
    EXPECT_FALSE(page.doc.text_selection.anchor || page.doc.text_selection.focus);

    // A release over nothing falls back to the root, not to the stranger in the pressed node's slot.
    page.recorder.take();
    page(release_at(900, 900));
    EXPECT_EQ(page.recorder.take({"pointerout", "mouseout", "pointerleave", "mouseleave"}),
              (Log{"pointerup@html", "mouseup@html"}));
}

// The hover is kept in two places, hover_node_id and the node's hover bit, and both have to agree
// after the release. A lifted finger rests on nothing, while a mouse still stands over the button.
TEST(EventDriver, ATouchReleaseEndsTheHoverAndAMouseKeepsIt) {
    for (auto kind : {dom_types::PointerKind::Touch, dom_types::PointerKind::Mouse}) {
        ButtonPage page;
        auto data = testing::mouse_at(20, 20, 0, 1);
        data.id.kind = kind;
        page(UiEvent::pointer(UiEventKind::PointerDown, data));
        // The same data serves for the release, so the held button is cleared from it first.
        data.buttons = 0;
        page(UiEvent::pointer(UiEventKind::PointerUp, data));
        bool touch = kind == dom_types::PointerKind::Touch;
        EXPECT_EQ(page.doc.hover_node_id, touch ? std::nullopt : std::optional<NodeId>(page.go));
        EXPECT_EQ((page.doc.node(page.go).element_state & element_state::kHover) != 0, !touch);
    }
}

TEST(EventDriver, PointerPositionsJoinTheViewportScrollOnce) {
    ButtonPage page;
    // html and body are made 2000 high so that the scrolled position, 720 down the document, still
    // lies inside them.
    page.place(page.html, {0, 0, 800, 2000});
    page.place(page.body, {0, 0, 800, 2000});
    NodeId low = page.add(page.body, "div", {{id_attr(), "low"}}, {0, 700, 100, 50});
    page.doc.viewport_scroll_y = 680;
    page(move_to(20, 40));  // the window's y 40 is the document's 720
    EXPECT_EQ(page.doc.hover_node_id, low);
    // The scroll is added once: 40 + 680 = 720. Added twice it would give 1400 and miss the node,
    // which spans 700 to 750.
    EXPECT_FLOAT_EQ(page.recorder.events.back().data.get_if<dom_types::PointerEventData>()->page_y, 720);
}

TEST(EventDriver, EventsOverAHostedDocumentGoOnInItsCoordinates) {
    Page host;
    Page inner;
    NodeId frame = host.add(host.body, "iframe", {{id_attr(), "frame"}}, {40, 20, 200, 200});
    host.doc.node(frame).expect_element_data().special_data =
        SubDocumentData{std::make_unique<testing::HostedHandle>(inner.doc)};
    // The special data was put in after the element was built, so whether the frame can take the
    // focus has to be worked out again; the host is expected to focus it below.
    host.doc.node(frame).expect_element_data().update_focussable();
    inner.doc.node(inner.html).final_layout.size.height = 1000;
    // The button spans 55 to 65 across and 35 to 45 down, and the press lands on (60, 40). Without
    // the inner scroll it would be (60, 30), above the button, so leaving out an offset fails the
    // test.
    NodeId target = inner.add(inner.body, "button", {{id_attr(), "target"}}, {55, 35, 10, 10});
    inner.doc.viewport_scroll_y = 10;

    Recorder recorder(host);
    send(host, recorder, press_at(100, 50));
    // 100 - 40 and 50 - 20 + 10 in the hosted document: the button there is pressed and focused.
    EXPECT_EQ(inner.doc.pressed_node, target);
    EXPECT_EQ(inner.doc.focus_node_id, target);
    EXPECT_EQ(host.doc.focus_node_id, frame);
    // The host's listener sees the press and the focus at the frame, and none of what happens
    // inside the hosted document.
    EXPECT_EQ(recorder.take({"pointerover", "mouseover", "pointerenter", "mouseenter"}),
              (Log{"pointerdown@frame", "mousedown@frame", "focus@frame", "focusin@frame"}));
    // inner is declared after host and so is destroyed first. Dropping the handle here keeps the
    // host from holding one to a document that no longer exists.
    host.doc.node(frame).expect_element_data().special_data = NoSpecificData{};
}

TEST(EventDriver, WheelLinesAndPixels) {
    // A positive delta lowers the offset, which starts at 100. A line counts 20 px, so deltas of 1
    // and 2 give 100 - 20 = 80 and 100 - 40 = 60; pixels are taken as they are and give 99 and 98.
    struct Case {
        dom_types::WheelDeltaUnit unit;
        double x, y;
    } cases[] = {{dom_types::WheelDeltaUnit::Lines, 80, 60}, {dom_types::WheelDeltaUnit::Pixels, 99, 98}};
    for (const auto& c : cases) {
        ButtonPage page;
        NodeId box = page.add(page.other, "div", {}, {0, 0, 100, 100});
        // 300 px of content in a box of 100 leaves 200 px to scroll. Starting at 100 on both axes
        // keeps every result clear of the ends, so no clamping enters the numbers.
        page.doc.node(box).final_layout.content_size = {300, 300};
        page.doc.node(box).scroll_x = page.doc.node(box).scroll_y = 100;
        page.style(box, [](auto& s) {
            s.box.mut().overflow_x = css_engine::Overflow::Scroll;
            s.box.mut().overflow_y = css_engine::Overflow::Scroll;
        });
        page(move_to(450, 50));
        dom_types::WheelEventData wheel;
        wheel.delta_unit = c.unit;
        wheel.delta_x = 1;
        wheel.delta_y = 2;
        // Read after the move, so that a redraw asked for by the hover change is not counted as
        // the wheel's.
        int redraws = page.shell->redraws;
        page(UiEvent::wheel(wheel));
        EXPECT_EQ(page.doc.node(box).scroll_x, c.x);
        EXPECT_EQ(page.doc.node(box).scroll_y, c.y);
        EXPECT_EQ(page.shell->redraws, redraws + 1);
        EXPECT_EQ(page.recorder.take(
                      {"pointermove", "mousemove", "pointerover", "mouseover", "pointerenter", "mouseenter"}),
                  (Log{"wheel@div", "scroll@div"}));
    }
}

TEST(EventDriver, AFileSelectionFillsTheFileInput) {
    ButtonPage page;
    NodeId input = page.add(page.card, "input", {{QualName::html("type"), "file"}, {id_attr(), "file"}}, {});
    // The input has children of its own, and the second holds the label. The text is looked up
    // anew on each call, so it shows the state after the latest event.
    const Node& label = page.doc.node(page.doc.node(input).children.at(1));
    auto label_text = [&] { return page.doc.node(label.children.front()).text_data()->content; };
    EXPECT_EQ(label_text(), "No File Selected");

    // A selection without files sends no input event.
    page(UiEvent::file_selection({input, {}}));
    EXPECT_TRUE(page.recorder.take().empty());
    page(UiEvent::file_selection({input, {{"/tmp/a/one.png", {}}, {"/tmp/two.txt", {}}}}));
    EXPECT_EQ(page.recorder.take(), Log{"input@file"});
    // With several files the value is the path of the first, while the label gives their count.
    // With one file the label gives its name without the directories.
    EXPECT_EQ(*page.doc.node(input).attr("value"), "/tmp/a/one.png");
    EXPECT_EQ(label_text(), "2 Files Selected");
    const auto& files =
        std::get<FileInputData>(page.doc.node(input).expect_element_data().special_data).files;
    EXPECT_EQ(files.size(), 2u);
    // A new selection replaces the earlier one: the label names one file, not three.
    page(UiEvent::file_selection({input, {{"/tmp/b/three.png", {}}}}));
    EXPECT_EQ(label_text(), "three.png");
    EXPECT_EQ(page.recorder.events.back().data.get_if<dom_types::InputEventData>()->value,
              "/tmp/b/three.png");
    page.recorder.take();

    // Not a file input ("File" differs by case), a removed node: nothing happens.
    page.doc.mutate().set_attribute(input, QualName::html("type"), "File");
    page(UiEvent::file_selection({input, {{"/tmp/x", {}}}}));
    page(UiEvent::file_selection({9999, {{"/tmp/x", {}}}}));
    EXPECT_EQ(page.recorder.take(), Log{});
}

TEST(EventDriver, CommittedTextEntersTheFocusedInput) {
    ButtonPage page;
    NodeId field = page.add(page.card, "input", {{id_attr(), "field"}}, {10, 100, 200, 24});
    auto data = std::make_shared<TextInputData>(false);
    {
        // The font context is locked for this block alone, and the lock is released before any
        // event runs.
        auto fonts = page.doc.font_context().lock();
        data->set_text_from_value(*fonts, page.doc.layout_context(), "ab");
    }
    // The node and the test share the data, so the editor's text can be read here after each
    // event.
    page.doc.node(field).expect_element_data().special_data = TextInputSpecificData{data};
    set_focus_to(page.doc, field);
    page(UiEvent::ime(dom_types::ImeCommit{"cde"}));
    EXPECT_EQ(data->editor->text(), "abcde");
    // A commit changes the value and so sends input after composition. The preedits below change
    // what the editor shows but send composition alone.
    EXPECT_EQ(page.recorder.take(), (Log{"composition@field", "input@field"}));
    EXPECT_EQ(page.recorder.events.size(), 0u);

    page(UiEvent::ime(dom_types::ImePreedit{"xy", std::nullopt}));
    EXPECT_EQ(data->editor->text(), "abcdexy");
    page(UiEvent::ime(dom_types::ImePreedit{"", std::nullopt}));  // an empty preedit takes it away
    EXPECT_EQ(data->editor->text(), "abcde");
    EXPECT_EQ(page.recorder.take(), (Log{"composition@field", "composition@field"}));
}

TEST(EventDriver, RandomEventsAndMutationsKeepTheStateConsistent) {
    // The seed is fixed, so a failure comes back on the next run. One generator feeds all the
    // runs, so a failing run gets the same bytes only if the runs before it are drawn too.
    std::mt19937 random(18);
    for (int run = 0; run < 200; ++run) {
        std::vector<std::uint8_t> bytes(600);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        Page page({0, 0, 400, 300});
        testing::InputSequence sequence(bytes);
        sequence.run(page);
        // The assertion ends the test at the first run with a fault, and the message gives its
        // number.
        ASSERT_EQ(sequence.fault(), "") << "run " << run;
    }
}

}  // namespace
}  // namespace vantor_dom
