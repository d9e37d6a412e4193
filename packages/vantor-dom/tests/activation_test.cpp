// Click activation (links, labels, checkboxes, radio buttons, file inputs, double clicks) and the
// document's keys (Tab and copy).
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

Attribute attr(std::string name, std::string value) {
    return {QualName::html(std::move(name)), std::move(value)};
}

struct ClickPage : Page {
    Queue queue{*this};
    Log click(NodeId target, std::uint16_t count = 1) {
        doc.clicks.click_count = count;
        handle_click(doc, target, testing::mouse_at(1, 1), queue.sink);
        return queue.take();
    }
    bool checked(NodeId id) {
        return std::get<CheckboxData>(doc.node(id).expect_element_data().special_data).checked;
    }
    NodeId checkbox(NodeId parent, std::vector<Attribute> attrs) {
        NodeId id = add(parent, "input", std::move(attrs), {0, 0, 20, 20});
        doc.node(id).expect_element_data().special_data = CheckboxData{};
        return id;
    }
};

TEST(ClickActivation, ALinkNavigatesFromTextInsideIt) {
    ClickPage page;
    NodeId link = page.add(page.body, "a", {attr("href", "https://example.org/next?a=1")});
    NodeId text = page.add_text(link, "go");
    NodeId broken = page.add(page.body, "a", {attr("href", "https://[::1")});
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
    NodeId link = page.add(page.body, "a", {attr("href", "https://example.org/")});
    NodeId off = page.add(link, "button", {attr("disabled", "")});
    NodeId inside = page.add(off, "span");
    NodeId field = page.add(link, "input");
    page.doc.node(field).expect_element_data().special_data =
        TextInputSpecificData{std::make_shared<TextInputData>(false)};
    NodeId label = page.add(page.body, "label");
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
    EXPECT_EQ(page.click(box), (Log{"input@box", "focus@box", "focusin@box"}));
    EXPECT_TRUE(page.checked(box));
    EXPECT_EQ(page.queue.events.size(), 0u);
    page.doc.clicks.click_count = 1;
    handle_click(page.doc, box, testing::mouse_at(1, 1), page.queue.sink);
    EXPECT_EQ(page.queue.events.front().data.get_if<dom_types::InputEventData>()->value, "false");
    EXPECT_FALSE(page.checked(box));
    page.queue.take();

    NodeId a = page.checkbox(page.body, {attr("type", "radio"), attr("name", "g"), attr("id", "a")});
    NodeId b = page.checkbox(page.body, {attr("type", "radio"), attr("name", "g"), attr("id", "b")});
    NodeId shared = page.checkbox(page.body, {attr("type", "checkbox"), attr("name", "g")});
    page.click(a);
    EXPECT_EQ(page.click(b), (Log{"input@b", "blur@a", "focusout@a", "focus@b", "focusin@b"}));
    EXPECT_TRUE(page.checked(b));
    EXPECT_FALSE(page.checked(a) || page.checked(shared));

    // A label toggles the checkbox its "for" names, and the checkbox takes the focus.
    NodeId label = page.add(page.body, "label", {attr("for", "box"), attr("id", "label")});
    NodeId words = page.add_text(label, "Remember me");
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
    EXPECT_EQ(page.click(label, 2), (Log{"dblclick@plain", "dblclick@label"}));
    // "for" naming a textarea: only inputs are found as labelled controls.
    page.add(page.body, "textarea", {attr("id", "notes")});
    NodeId for_notes = page.add(page.body, "label", {attr("for", "notes"), attr("id", "for-notes")});
    EXPECT_EQ(page.click(for_notes, 2), Log{"dblclick@for-notes"});
    (void)plain;
}

TEST(ClickActivation, DoubleClicksComeOnlyFromTheSecondClick) {
    ClickPage page;
    NodeId plain = page.add(page.body, "div", {attr("id", "plain")});
    struct Case {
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
    auto label_text = [&] {
        const Node& label = page.doc.node(page.doc.node(input).children.at(1));
        return page.doc.node(label.children.front()).text_data()->content;
    };
    EXPECT_EQ(page.click(input), Log{});  // cancelled: nothing changes
    EXPECT_EQ(label_text(), "No File Selected");
    ASSERT_EQ(page.shell->dialogs.size(), 1u);
    EXPECT_TRUE(page.shell->dialogs[0].multiple);
    EXPECT_EQ(page.shell->dialogs[0].filter->description, "Accepted files");
    EXPECT_EQ(page.shell->dialogs[0].filter->extensions,
              (std::vector<std::string>{"image/png", ".jpg", " .gif"}));

    page.shell->dialog_paths = {"/home/u/a.png", "/home/u/b.png", "/home/u/c.png"};
    page.doc.clicks.click_count = 1;
    handle_click(page.doc, input, testing::mouse_at(1, 1), page.queue.sink);
    ASSERT_EQ(page.queue.events.size(), 1u);
    const auto& data = *page.queue.events[0].data.get_if<dom_types::InputEventData>();
    EXPECT_EQ(data.value, "/home/u/a.png");
    EXPECT_EQ(data.files.size(), 3u);
    EXPECT_EQ(*page.doc.node(input).attr("value"), "/home/u/a.png");
    EXPECT_EQ(label_text(), "3 Files Selected");
    EXPECT_EQ(parse_accept_filter("").extensions, std::vector<std::string>{""});
}

struct KeyPage : ClickPage {
    NodeId first = add(body, "button", {attr("id", "first")});
    NodeId middle = add(body, "div", {attr("id", "middle"), attr("tabindex", "0")});
    NodeId last = add(body, "input", {attr("id", "last"), attr("type", "checkbox")});
    Log key(dom_types::Key key, std::uint32_t modifiers = 0) {
        dom_types::KeyEventData data;
        data.key = std::move(key);
        data.modifiers.bits = modifiers;
        handle_key_down(doc, focus_or_root_element(doc).value(), data, queue.sink);
        return queue.take();
    }
};

TEST(Keyboard, TabMovesTheFocusInTreeOrder) {
    KeyPage page;
    auto tab = dom_types::Key::named("Tab");
    EXPECT_EQ(page.key(tab), (Log{"focus@first", "focusin@first"}));
    EXPECT_EQ(page.key(tab), (Log{"blur@first", "focusout@first", "focus@middle", "focusin@middle"}));
    page.key(tab);
    EXPECT_EQ(page.key(tab), (Log{"blur@last", "focusout@last", "focus@first", "focusin@first"}));  // wraps
    EXPECT_EQ(page.key(tab, dom_types::Modifiers::kShift),
              (Log{"blur@first", "focusout@first", "focus@last", "focusin@last"}));
    clear_focus(page.doc);
    EXPECT_EQ(page.key(tab, dom_types::Modifiers::kShift), (Log{"focus@last", "focusin@last"}));
    // Composing keys do nothing.
    dom_types::KeyEventData composing;
    composing.key = tab;
    composing.composing = true;
    handle_key_down(page.doc, page.last, composing, page.queue.sink);
    EXPECT_EQ(page.queue.take(), Log{});
}

TEST(Keyboard, TheCopyShortcutCopiesTheDocumentSelection) {
    KeyPage page;
    if (testing::outfit_regular().empty()) {
        GTEST_SKIP() << "the Outfit font is fetched by scripts/setup.sh";
    }
    NodeId p = page.add_paragraph(page.body, "copy me please", {0, 0, 400, 30});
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
    page.shell->clipboard.reset();
    page.key(dom_types::Key::character("c"), dom_types::Modifiers::kControl);
    EXPECT_EQ(page.shell->clipboard, std::nullopt);
}

}  // namespace
}  // namespace vantor_dom
