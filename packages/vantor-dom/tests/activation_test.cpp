// Click activation (links, labels, checkboxes, radio buttons, file inputs, double clicks) and the
// document's keys (Tab, copy, and Enter and Space on buttons).
#include <gtest/gtest.h>

#include "input_fixture.hpp"
#include "vantor_dom/events/click_activation.hpp"
#include "vantor_dom/events/keyboard.hpp"
#include "vantor_dom/focus.hpp"

namespace vantor_dom {
namespace {

using testing::Page;
using testing::Queue;
using Log = std::vector<std::string>;

// Builds small pages by hand, feeds them clicks and keys, and checks what comes out: the log of
// events, navigation requests, file dialogs, the clipboard and the state of elements. Input takes
// one of two routes. The page helpers call handle_click or handle_key_down directly with the queue
// as sink, so their logs hold what the default action reported and no "click" or "keydown". The
// later keyboard tests send whole inputs through the driver and read a recorder, which also hears
// those events. Taking a log empties it, so each expectation covers just the steps since the last
// take; tests that need an event's data must read it before that.
Attribute attr(std::string name, std::string value) {
    return {QualName::html(std::move(name)), std::move(value)};
}

struct ClickPage : Page {
    Queue queue{*this};
    // The count has to be set before the call, because it is what tells a double click from a
    // single one. The mouse position stays the same whatever the target is: the target is passed
    // in, not found from the point.
    Log click(NodeId target, std::uint16_t count = 1) {
        doc.clicks.click_count = count;
        handle_click(doc, target, testing::mouse_at(1, 1), queue.sink);
        return queue.take();
    }
    bool checked(NodeId id) {
        // std::get throws when the node holds some other kind of data, so ask this only of nodes
        // made by checkbox() or given CheckboxData by hand.
        return std::get<CheckboxData>(doc.node(id).expect_element_data().special_data).checked;
    }
    // Serves radio buttons as well, since both keep their state in CheckboxData. The state starts
    // unchecked and is attached whatever the attributes say, so a test can pair it with a type
    // that is no checkbox.
    NodeId checkbox(NodeId parent, std::vector<Attribute> attrs) {
        NodeId id = add(parent, "input", std::move(attrs), {0, 0, 20, 20});
        doc.node(id).expect_element_data().special_data = CheckboxData{};
        return id;
    }
};

TEST(ClickActivation, ALinkNavigatesFromTextInsideIt) {
    ClickPage page;
    NodeId link = page.add(page.body, "a", {attr("href", "https://example.org/next?a=1")});
    // The click goes to the text node, which has no action of its own; the walk up through the
    // parents has to find the link.
    NodeId text = page.add_text(link, "go");
    // The bracket of the IPv6 host is never closed, so the URL cannot be parsed.
    NodeId broken = page.add(page.body, "a", {attr("href", "https://[::1")});
    // Following a link reports nothing to the sink; it shows up only as a navigation request.
    EXPECT_EQ(page.click(text), Log{});
    ASSERT_EQ(page.navigation->requests.size(), 1u);
    const auto& request = page.navigation->requests[0];
    EXPECT_EQ(request.url.href(), "https://example.org/next?a=1");
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.content_type, "text/plain");
    EXPECT_EQ(request.source_document, page.doc.id());
    page.click(broken);
    EXPECT_EQ(page.navigation->requests.size(), 1u);  // an href that does not parse goes nowhere
}

TEST(ClickActivation, TheWalkStopsAtDisabledControlsAndTextInputs) {
    ClickPage page;
    // The link encloses the first three targets, so a walk that failed to stop at the button or
    // the field would reach it and navigate.
    NodeId link = page.add(page.body, "a", {attr("href", "https://example.org/")});
    NodeId off = page.add(link, "button", {attr("disabled", "")});
    NodeId inside = page.add(off, "span");
    NodeId field = page.add(link, "input");
    // There is no type attribute here: this data is what makes the element a text input.
    page.doc.node(field).expect_element_data().special_data =
        TextInputSpecificData{std::make_shared<TextInputData>(false)};
    NodeId label = page.add(page.body, "label");
    // The label's first input is the checkbox, so a click on the text field that walked on to the
    // label would toggle it.
    NodeId box = page.checkbox(label, {attr("id", "box")});
    NodeId label_field = page.add(label, "input");
    page.doc.node(label_field).expect_element_data().special_data =
        TextInputSpecificData{std::make_shared<TextInputData>(false)};
    for (NodeId target : {off, inside, field, label_field}) {
        EXPECT_EQ(page.click(target), Log{});
    }
    EXPECT_TRUE(page.navigation->requests.empty());
    EXPECT_FALSE(page.checked(box));
}

TEST(ClickActivation, CheckboxesRadioButtonsAndLabels) {
    ClickPage page;
    NodeId box = page.checkbox(page.body, {attr("type", "checkbox"), attr("id", "box")});
    // The new state is reported before the focus moves.
    EXPECT_EQ(page.click(box), (Log{"input@box", "focus@box", "focusin@box"}));
    EXPECT_TRUE(page.checked(box));
    EXPECT_EQ(page.queue.events.size(), 0u);
    page.doc.clicks.click_count = 1;
    // Called directly because page.click() would empty the queue, and the event's data is needed
    // on the next line.
    handle_click(page.doc, box, testing::mouse_at(1, 1), page.queue.sink);
    EXPECT_EQ(page.queue.events.front().data.get_if<dom_types::InputEventData>()->value, "false");
    EXPECT_FALSE(page.checked(box));
    page.queue.take();

    NodeId a = page.checkbox(page.body, {attr("type", "radio"), attr("name", "g"), attr("id", "a")});
    NodeId b = page.checkbox(page.body, {attr("type", "radio"), attr("name", "g"), attr("id", "b")});
    // Shares the radio buttons' name but not their type, so choosing within the group must leave
    // it alone.
    NodeId shared = page.checkbox(page.body, {attr("type", "checkbox"), attr("name", "g")});
    page.click(a);
    // Choosing b clears a silently: just the newly chosen button reports "input".
    EXPECT_EQ(page.click(b), (Log{"input@b", "blur@a", "focusout@a", "focus@b", "focusin@b"}));
    EXPECT_TRUE(page.checked(b));
    EXPECT_FALSE(page.checked(a) || page.checked(shared));

    // A label toggles the checkbox its "for" names, and the checkbox takes the focus.
    NodeId label = page.add(page.body, "label", {attr("for", "box"), attr("id", "label")});
    NodeId words = page.add_text(label, "Remember me");
    // The second click above left the box off, so this one turns it on. The focus comes from b,
    // the radio button clicked last.
    EXPECT_EQ(page.click(words), (Log{"input@box", "blur@b", "focusout@b", "focus@box", "focusin@box"}));
    EXPECT_TRUE(page.checked(box));
    // A double click reports the control's second click, then the label's.
    EXPECT_EQ(page.click(label, 2), (Log{"input@box", "dblclick@box", "dblclick@label"}));

    // Type names are compared exactly: "checkbox " is no checkbox, the walk goes on.
    NodeId near = page.checkbox(page.body, {attr("type", "checkbox ")});
    EXPECT_EQ(page.click(near), Log{});
    EXPECT_FALSE(page.checked(near));
}

TEST(ClickActivation, ALabelNeverActivatesALabelAgain) {
    // The control inside the label has no activation of its own, so its walk reaches the label.
    ClickPage page;
    NodeId label = page.add(page.body, "label", {attr("id", "label")});
    NodeId plain = page.add(label, "input", {attr("type", "button"), attr("id", "plain")});
    // The label clicks its control, whose walk climbs back to the same label. The label must not
    // click the control a second time, or the two would call each other without end; one
    // "dblclick" from each shows the round was cut short.
    EXPECT_EQ(page.click(label, 2), (Log{"dblclick@plain", "dblclick@label"}));
    // "for" naming a textarea: only inputs are found as labelled controls.
    page.add(page.body, "textarea", {attr("id", "notes")});
    NodeId for_notes = page.add(page.body, "label", {attr("for", "notes"), attr("id", "for-notes")});
    // A labelled control would report its own double click first, as above, so the single entry
    // shows that none was found.
    EXPECT_EQ(page.click(for_notes, 2), Log{"dblclick@for-notes"});
    (void)plain;
}

TEST(ClickActivation, DoubleClicksComeOnlyFromTheSecondClick) {
    ClickPage page;
    NodeId plain = page.add(page.body, "div", {attr("id", "plain")});
    struct Case {
        // The position of a click in its series: the third click of a quick run is no second
        // double click.
        std::uint16_t count;
        Log expected;
    } cases[] = {{1, {}}, {2, {"dblclick@plain"}}, {3, {}}};
    for (const auto& c : cases) {
        EXPECT_EQ(page.click(plain, c.count), c.expected) << c.count;
    }
}

TEST(ClickActivation, AFileInputOpensTheDialog) {
    ClickPage page;
    NodeId input = page.add(page.body, "input",
                            {attr("type", "file"), attr("id", "file"), attr("multiple", ""),
                             attr("accept", "image/png,.jpg, .gif")});
    // Reads the text from the tree on each call, so it sees a label rewritten by the click. It
    // relies on the input's second child being the label, with the text as its first child.
    auto label_text = [&] {
        const Node& label = page.doc.node(page.doc.node(input).children.at(1));
        return page.doc.node(label.children.front()).text_data()->content;
    };
    EXPECT_EQ(page.click(input), Log{});  // cancelled: nothing changes
    EXPECT_EQ(label_text(), "No File Selected");
    ASSERT_EQ(page.shell->dialogs.size(), 1u);
    EXPECT_TRUE(page.shell->dialogs[0].multiple);
    EXPECT_EQ(page.shell->dialogs[0].filter->description, "Accepted files");
    // The list is split at commas and nothing else: the space before ".gif" stays, and a MIME type
    // passes through as if it were an extension.
    EXPECT_EQ(page.shell->dialogs[0].filter->extensions,
              (std::vector<std::string>{"image/png", ".jpg", " .gif"}));

    page.shell->dialog_paths = {"/home/u/a.png", "/home/u/b.png", "/home/u/c.png"};
    page.doc.clicks.click_count = 1;
    handle_click(page.doc, input, testing::mouse_at(1, 1), page.queue.sink);
    ASSERT_EQ(page.queue.events.size(), 1u);
    // A reference into the queue, so nothing may take the queue's events until the last use of
    // data.
    const auto& data = *page.queue.events[0].data.get_if<dom_types::InputEventData>();
    // The value is the first path alone, while the file list carries all three.
    EXPECT_EQ(data.value, "/home/u/a.png");
    EXPECT_EQ(data.files.size(), 3u);
    EXPECT_EQ(*page.doc.node(input).attr("value"), "/home/u/a.png");
    EXPECT_EQ(label_text(), "3 Files Selected");
    EXPECT_EQ(parse_accept_filter("").extensions, std::vector<std::string>{""});
}

// Members are initialized in the order they are declared, and each one appends to the body, so
// this order is the tree order that Tab follows. Swapping two of them changes what the Tab tests
// expect.
struct KeyPage : ClickPage {
    NodeId first = add(body, "button", {attr("id", "first")});
    NodeId middle = add(body, "div", {attr("id", "middle"), attr("tabindex", "0")});
    NodeId last = add(body, "input", {attr("id", "last"), attr("type", "checkbox")});
    Log key(dom_types::Key key, std::uint32_t modifiers = 0) {
        dom_types::KeyEventData data;
        data.key = std::move(key);
        data.modifiers.bits = modifiers;
        // With nothing focused the key goes to the root element, which is how the first Tab below
        // finds its way in. value() throws if there is neither.
        handle_key_down(doc, focus_or_root_element(doc).value(), data, queue.sink);
        return queue.take();
    }
};

TEST(Keyboard, TabMovesTheFocusInTreeOrder) {
    KeyPage page;
    auto tab = dom_types::Key::named("Tab");
    EXPECT_EQ(page.key(tab), (Log{"focus@first", "focusin@first"}));
    EXPECT_EQ(page.key(tab), (Log{"blur@first", "focusout@first", "focus@middle", "focusin@middle"}));
    // Moves on from middle to last; the log is dropped.
    page.key(tab);
    EXPECT_EQ(page.key(tab), (Log{"blur@last", "focusout@last", "focus@first", "focusin@first"}));  // wraps
    EXPECT_EQ(page.key(tab, dom_types::Modifiers::kShift),
              (Log{"blur@first", "focusout@first", "focus@last", "focusin@last"}));
    clear_focus(page.doc);
    // With no focus to start from, going backwards begins at the end of the document.
    EXPECT_EQ(page.key(tab, dom_types::Modifiers::kShift), (Log{"focus@last", "focusin@last"}));
    // Composing keys do nothing.
    dom_types::KeyEventData composing;
    composing.key = tab;
    composing.composing = true;
    // The focus is on last, so a Tab that was obeyed would wrap to first and fill the log.
    handle_key_down(page.doc, page.last, composing, page.queue.sink);
    EXPECT_EQ(page.queue.take(), Log{});
}

TEST(Keyboard, TheCopyShortcutCopiesTheDocumentSelection) {
    KeyPage page;
    if (testing::outfit_regular().empty()) {
        GTEST_SKIP() << "the Outfit font is fetched by scripts/setup.sh";
    }
    NodeId p = page.add_paragraph(page.body, "copy me please", {0, 0, 400, 30});
    // The end offset is exclusive. In "copy me please" the "m" is at 5 and the space after "me" at
    // 7, so 5 to 7 gives "me"; the text is 14 long, so 5 to 14 below gives "me please".
    page.doc.text_selection.anchor = SelectionEnd{p, std::nullopt, 5};
    page.doc.text_selection.focus = SelectionEnd{p, std::nullopt, 7};
    page.key(dom_types::Key::character("c"));
    EXPECT_EQ(page.shell->clipboard, std::nullopt);  // no shortcut modifier
    page.key(dom_types::Key::character("c"), dom_types::Modifiers::kControl);
    EXPECT_EQ(page.shell->clipboard, "me");
    page.doc.text_selection.focus = SelectionEnd{p, std::nullopt, 14};
    page.key(dom_types::Key::character("c"), dom_types::Modifiers::kMeta);
    EXPECT_EQ(page.shell->clipboard, "me please");
    // A focused text input copies its own selection: the document's is left alone.
    page.doc.node(page.last).expect_element_data().special_data =
        TextInputSpecificData{std::make_shared<TextInputData>(false)};
    set_focus_to(page.doc, page.last);
    // Clears the earlier "me please", so anything found afterwards was copied by this key. The
    // fresh input has no text to copy.
    page.shell->clipboard.reset();
    page.key(dom_types::Key::character("c"), dom_types::Modifiers::kControl);
    EXPECT_EQ(page.shell->clipboard, std::nullopt);
}

// Enter on its press and Space on its release press the focused control as a click does, through
// the driver: listeners hear the same "click" at the control and its default action runs. A
// checkbox or radio button takes Space only; other elements take neither.
TEST(Keyboard, EnterAndSpacePressTheFocusedButton) {
    using testing::key_down;
    using testing::key_up;
    const auto enter = dom_types::Key::named("Enter");
    const auto space = dom_types::Key::character(" ");
    struct Case {
        const char* name;
        std::vector<Attribute> attrs;
        bool by_enter;
        bool by_space;
    };
    // Type names are compared exactly here too, so "Submit" is not pressed by either key.
    const Case cases[] = {
        {"button", {}, true, true},
        {"input", {attr("type", "submit")}, true, true},
        {"input", {attr("type", "button")}, true, true},
        {"input", {attr("type", "reset")}, true, true},
        {"input", {attr("type", "checkbox")}, false, true},
        {"input", {attr("type", "radio"), attr("name", "r")}, false, true},
        {"input", {attr("type", "Submit")}, false, false},
        {"input", {attr("type", "image")}, false, false},
        {"a", {attr("href", "#top")}, false, false},
        {"div", {attr("tabindex", "0")}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.attrs.empty() ? "" : c.attrs[0].value));
        // A new page for each case keeps focus, key state and checked state from leaking into the
        // next.
        Page page;
        testing::Recorder recorder{page};
        std::vector<Attribute> attrs = c.attrs;
        attrs.push_back(attr("id", "it"));
        NodeId it = page.add(page.body, c.name, attrs, {10, 10, 80, 30});
        // Comparing with a std::string compares the characters; two const char pointers would
        // compare addresses.
        if (c.name == std::string("input")) {
            // Submit, button and reset inputs get this data as well, so the outcomes in the table
            // depend on the type attribute and not on the data held.
            page.doc.node(it).expect_element_data().special_data = CheckboxData{};
        }
        set_focus_to(page.doc, it);
        testing::send(page, recorder, key_down(enter));
        // The names passed to take() are left out of the log, so a checkbox's "input" does not
        // disturb the comparison.
        EXPECT_EQ(recorder.take({"input", "focus", "focusin"}),
                  c.by_enter ? (Log{"keydown@it", "click@it"}) : (Log{"keydown@it"}));
        testing::send(page, recorder, key_down(space));
        testing::send(page, recorder, key_up(space));
        // Enter clicks right after its "keydown", but Space clicks after "keyup".
        EXPECT_EQ(recorder.take({"input", "focus", "focusin"}),
                  c.by_space ? (Log{"keydown@it", "keyup@it", "click@it"}) : (Log{"keydown@it", "keyup@it"}));
    }
}

TEST(Keyboard, AKeysClickHasThePointersDefaultActionsAndNoSeries) {
    using testing::key_down;
    using testing::key_up;
    ClickPage page;
    testing::Recorder recorder{page};
    NodeId form = page.add(page.body, "form", {attr("action", "https://example.org/send")});
    NodeId submit = page.add(form, "button", {attr("id", "go")}, {10, 10, 80, 30});
    NodeId box = page.checkbox(page.body, {attr("type", "checkbox"), attr("id", "box")});

    // The click lands at the button's centre, and submits its form.
    set_focus_to(page.doc, submit);
    page.doc.clicks.click_count = 2;  // a double click elsewhere just before
    testing::send(page, recorder, key_down(dom_types::Key::named("Enter")));
    ASSERT_EQ(recorder.events.size(), 3u);
    // The events are "keydown", "click", "submit", so index 1 is the click. This points into the
    // recorder's events and has to be read before take() below.
    const auto& at = *recorder.events[1].data.get_if<dom_types::PointerEventData>();
    // The button's box starts at (10, 10) and measures 80 by 30, so its centre is (10 + 40, 10 +
    // 15) = (50, 25).
    EXPECT_EQ(std::pair(at.page_x, at.page_y), std::pair(50.0f, 25.0f));
    EXPECT_EQ(at.button, 0);
    EXPECT_EQ(recorder.take(), (Log{"keydown@go", "click@go", "submit@form"}));
    EXPECT_EQ(page.navigation->requests.size(), 1u);
    // A key's click ends the pointer's series: both the count and the press time are cleared, so a
    // later press has nothing to pair with.
    EXPECT_EQ(page.doc.clicks.click_count, 0);
    EXPECT_FALSE(page.doc.clicks.last_press_time);

    // Space toggles a checkbox on its release, once however long it is held.
    set_focus_to(page.doc, box);
    auto held = key_down(dom_types::Key::character(" "));
    testing::send(page, recorder, held);
    // The same press again, marked as the repeat a held key produces.
    std::get<dom_types::KeyEventData>(held.payload).repeat = true;
    testing::send(page, recorder, held);
    // Two presses have arrived and the box is still off, because the click waits for the release.
    EXPECT_FALSE(page.checked(box));
    testing::send(page, recorder, key_up(dom_types::Key::character(" ")));
    EXPECT_TRUE(page.checked(box));
    EXPECT_EQ(recorder.take(), (Log{"keydown@box", "keydown@box", "keyup@box", "click@box", "input@box"}));

    // A Space let go after the focus moved on, or came back, or let go without its press, clicks
    // nothing.
    testing::send(page, recorder, key_down(dom_types::Key::character(" ")));
    set_focus_to(page.doc, submit);
    testing::send(page, recorder, key_up(dom_types::Key::character(" ")));
    // This release has no press of its own, since the one before it used up the pair.
    testing::send(page, recorder, key_up(dom_types::Key::character(" ")));
    EXPECT_EQ(recorder.take(), (Log{"keydown@box", "keyup@go", "keyup@go"}));
    EXPECT_TRUE(page.checked(box));
    set_focus_to(page.doc, box);
    testing::send(page, recorder, key_down(dom_types::Key::character(" ")));
    set_focus_to(page.doc, submit);
    // The focus is back where the press happened, yet the press is already forgotten: losing the
    // focus even briefly cancels it.
    set_focus_to(page.doc, box);
    testing::send(page, recorder, key_up(dom_types::Key::character(" ")));
    EXPECT_EQ(recorder.take(), (Log{"keydown@box", "keyup@box"}));
    EXPECT_TRUE(page.checked(box));
}

// :focus-visible follows what moved the focus: the keyboard always, a pointer only onto a text
// input, a script as the focus before it; a key pressed later shows it on a control a pointer focused.
TEST(Keyboard, TheFocusIsVisibleWhenTheKeyboardMovedIt) {
    using testing::key_down;
    KeyPage page;
    testing::Recorder recorder{page};
    // The field and the button get boxes that do not overlap, because press() goes through the
    // driver by position.
    NodeId field = page.add(page.body, "input", {attr("id", "field")}, {0, 40, 100, 20});
    page.doc.node(field).expect_element_data().special_data =
        TextInputSpecificData{std::make_shared<TextInputData>(false)};
    NodeId button = page.add(page.body, "button", {attr("id", "b")}, {0, 70, 100, 20});
    auto visible = [&](NodeId id) {
        return (page.doc.node(id).element_state & element_state::kFocusVisible) != 0;
    };
    auto press = [&](NodeId id) {
        auto [x, y] = page.doc.node(id).absolute_position(5, 5);
        // Forgets the previous press, so that quick presses in a row do not join into a double
        // click.
        page.doc.clicks.last_press_time.reset();
        testing::send(page, recorder, testing::press_at(x, y));
        testing::send(page, recorder, testing::release_at(x, y));
        // Checked here so that a later "not visible" cannot simply mean that the focus went
        // elsewhere.
        EXPECT_EQ(page.doc.focus_node_id, id);
    };
    testing::send(page, recorder, key_down(dom_types::Key::named("Tab")));
    EXPECT_TRUE(visible(page.first));
    press(button);
    EXPECT_FALSE(visible(button));
    EXPECT_EQ(page.doc.node(page.first).element_state & element_state::kFocus, 0u);
    set_focus_to(page.doc, page.middle);  // a script after the pointer
    EXPECT_FALSE(visible(page.middle));
    press(field);
    EXPECT_TRUE(visible(field));
    press(button);
    // Taken before the keys, to show that revealing the focus also asks for a redraw. Shift alone
    // reveals nothing; ArrowDown does, though the focus stays where it is.
    const int redraws = page.shell->redraws;
    testing::send(page, recorder, key_down(dom_types::Key::named("Shift")));
    EXPECT_FALSE(visible(button));
    testing::send(page, recorder, key_down(dom_types::Key::named("ArrowDown")));
    EXPECT_TRUE(visible(button));
    EXPECT_GT(page.shell->redraws, redraws);
    set_focus_to(page.doc, page.middle);  // a script after the keyboard
    EXPECT_TRUE(visible(page.middle));
}

}  // namespace
}  // namespace vantor_dom
