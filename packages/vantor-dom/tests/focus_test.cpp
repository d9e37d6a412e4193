/*
 * Checks how the focus, the active and hover states, the Tab order and the lookups for radio
 * groups and labels act on a document. Most tests build a small tree with a mutator, write the
 * layout fields they need by hand, call one function and read back the state bits, the ids in the
 * document and the log of a fake shell. That log keeps the order of the calls, which is how the
 * tests see the input method go on and off. One test resolves a real layout and is skipped when
 * the fixture fonts are absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "layout_support.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/focus.hpp"
#include "vantor_dom/mutator.hpp"

namespace vantor_dom {
namespace {

// Writes each call to the shell as a line of text. Tests compare the whole list, so a call too
// many fails them as well as a missing one. Coordinates are cut to whole numbers, which loses
// nothing for the sizes used here.
struct ImeLog : dom_types::ShellServices {
    std::vector<std::string> calls;
    void set_ime_enabled(bool on) override { calls.push_back(on ? "ime on" : "ime off"); }
    void set_ime_cursor_area(float x, float y, float w, float h) override {
        calls.push_back("area " + std::to_string(int(x)) + " " + std::to_string(int(y)) + " " +
                        std::to_string(int(w)) + " " + std::to_string(int(h)));
    }
};

// Creates the element and then appends it as the last child of the parent. append_children takes a
// range of ids, hence the array of one.
NodeId append_element(DocumentMutator& m, const char* name, std::vector<Attribute> attrs, NodeId parent) {
    NodeId id = m.create_element(QualName::html(name), std::move(attrs));
    NodeId one[] = {id};
    m.append_children(parent, one);
    return id;
}

// html > body > (button a, div (span), input b, p tabindex=-1, a href)
struct Page {
    std::shared_ptr<ImeLog> shell = std::make_shared<ImeLog>();
    BaseDocument doc;
    NodeId html = 0, body = 0, button = 0, div = 0, span = 0, input = 0, p = 0, link = 0;

    Page() {
        // Set before the tree is built, so the log covers the building as well; tests that expect
        // an empty log rely on the building making no calls.
        doc.set_shell_services(shell);
        auto m = doc.mutate();
        auto make = [&](const char* name, std::vector<Attribute> attrs, NodeId parent) {
            return append_element(m, name, std::move(attrs), parent);
        };
        // Parent 0 is the document node, under which the root element hangs.
        html = make("html", {}, 0);
        body = make("body", {}, html);
        button = make("button", {}, body);
        div = make("div", {}, body);
        span = make("span", {}, div);
        input = make("input", {}, body);
        p = make("p", {{QualName::html("tabindex"), "-1"}}, body);
        link = make("a", {{QualName::html("href"), "#x"}}, body);
    }
    std::uint64_t state(NodeId id) const { return doc.node(id).element_state; }
};

// Tested together because setting the focus from code turns on both bits, and moving it away has
// to clear both.
constexpr std::uint64_t kFocusBits = element_state::kFocus | element_state::kFocusVisible;

TEST(Focus, MovesBetweenNodesWithSnapshotsAndRestyleMarks) {
    Page page;
    // No resolve has run, so the node is given style data by hand; without it there would be no
    // hint to read below.
    page.doc.node(page.div).style_data = NodeStyleData{};
    EXPECT_TRUE(set_focus_to(page.doc, page.div));  // not focusable, still focusable by request
    EXPECT_EQ(page.state(page.div) & kFocusBits, kFocusBits);
    // No restyle hint: the snapshot lets the next restyle find what the change reaches.
    EXPECT_EQ(page.doc.node(page.div).style_data->hint, 0);
    EXPECT_TRUE(page.doc.snapshots().contains(page.div));
    EXPECT_EQ(page.doc.snapshots().at(page.div).state.value() & kFocusBits, 0u);  // taken before the change
    // The result tells whether the focus moved, so asking for the node that already has it gives
    // false.
    EXPECT_FALSE(set_focus_to(page.doc, page.div));

    EXPECT_TRUE(set_focus_to(page.doc, page.button));
    EXPECT_EQ(page.state(page.div) & kFocusBits, 0u);
    EXPECT_EQ(page.state(page.button) & kFocusBits, kFocusBits);
    EXPECT_EQ(focus_or_root_element(page.doc), page.button);
    EXPECT_TRUE(page.shell->calls.empty());  // no text input involved

    clear_focus(page.doc);
    EXPECT_EQ(page.state(page.button) & kFocusBits, 0u);
    EXPECT_EQ(page.doc.focus_node_id, std::nullopt);
    // With nothing focused the answer is the root element, here html.
    EXPECT_EQ(focus_or_root_element(page.doc), page.html);
    clear_focus(page.doc);  // nothing focused: nothing happens
}

// Goes through both ways of leaving a removed node: moving the focus to another one and clearing
// it. Neither may look the old node up in the table, since it is gone.
TEST(Focus, FocusedNodeThatLeftTheTableIsForgottenQuietly) {
    Page page;
    set_focus_to(page.doc, page.span);
    page.doc.mutate().remove_node(page.span);
    EXPECT_TRUE(set_focus_to(page.doc, page.button));
    set_focus_to(page.doc, page.div);
    page.doc.mutate().remove_node(page.div);
    clear_focus(page.doc);
    EXPECT_EQ(page.doc.focus_node_id, std::nullopt);
    // An empty document has no root element to fall back to, so the result is empty too.
    EXPECT_EQ(focus_or_root_element(BaseDocument{}), std::nullopt);
}

TEST(Focus, TextInputTurnsTheInputMethodOnWithItsContentBox) {
    Page page;
    Node& input = page.doc.node(page.input);
    // Nothing here is laid out, so the input is made a text input by hand, along with its box and
    // its layout parent.
    input.expect_element_data().special_data = TextInputSpecificData{};
    input.final_layout.location = {10, 20};
    input.final_layout.size = {100, 30};
    input.final_layout.border = {1, 1, 1, 1};
    input.final_layout.padding = {2, 2, 3, 3};
    input.layout_parent = page.body;
    page.doc.node(page.body).final_layout.location = {5, 5};
    page.doc.node(page.body).scroll_y = 5;
    // Its own scroll moves what the input holds, not where its box is.
    input.scroll_x = 7;
    input.scroll_y = 7;
    set_focus_to(page.doc, page.input);
    EXPECT_TRUE(focus_is_text_input(page.doc));
    set_focus_to(page.doc, page.button);
    EXPECT_FALSE(focus_is_text_input(page.doc));
    // The area is the content box in window coordinates. x is 5 + 10 + 1 + 2 = 18, and y is 5 + 20
    // + 1 + 3 less the body's scroll of 5, so 24. The width is 100 - 2 - 4 = 94 and the height 30
    // - 2 - 6 = 22.
    EXPECT_EQ(page.shell->calls, (std::vector<std::string>{"ime on", "area 18 24 94 22", "ime off"}));
}

// Until the next resolve a text input may name a layout parent that has been removed since (it was
// moved out from under it first); focused by Tab, it places the input method by its own box.
TEST(Focus, ATextInputWhoseOldLayoutParentIsGoneTakesTheFocus) {
    Page page;
    Node& input = page.doc.node(page.input);
    input.expect_element_data().special_data = TextInputSpecificData{};
    input.final_layout.location = {10, 20};
    input.final_layout.size = {100, 30};
    // The div is the layout parent while the tree parent is the body, so removing the div leaves
    // the input in the document with a layout parent that is gone.
    input.layout_parent = page.div;
    page.doc.mutate().remove_node(page.div);
    ASSERT_FALSE(page.doc.nodes().contains(page.div));
    EXPECT_EQ(focus_next_node(page.doc, false), page.button);
    EXPECT_EQ(focus_next_node(page.doc, false), page.input);
    // No parent offset is added, and without border or padding the content box is the whole box.
    EXPECT_EQ(page.shell->calls, (std::vector<std::string>{"ime on", "area 10 20 100 30"}));
}

// Taking the focused text input out of the document ends its focus as a blur would: nothing is left
// to type into, so the input method goes off, and the input, put back, is no longer :focus.
TEST(Focus, ATextInputTakenOutWithItsFocusTurnsTheInputMethodOff) {
    enum class Way { RemoveInput, RemoveParent, MoveParentOut };
    for (Way way : {Way::RemoveInput, Way::RemoveParent, Way::MoveParentOut}) {
        SCOPED_TRACE(static_cast<int>(way));
        Page page;
        NodeId input = 0;
        {
            auto m = page.doc.mutate();
            // The input goes inside the span rather than directly under the body, so that removing
            // or moving its parent takes it along.
            input = append_element(m, "input", {}, page.span);
        }
        page.doc.node(input).expect_element_data().special_data = TextInputSpecificData{};
        set_focus_to(page.doc, input);
        ASSERT_EQ(page.shell->calls.front(), "ime on");
        // remove_node hands the removed node over. Keeping it allows its state bits to be read
        // after it has left the table.
        std::unique_ptr<Node> kept;
        {
            auto m = page.doc.mutate();
            if (way == Way::RemoveInput) {
                kept = m.remove_node(input);
            } else if (way == Way::RemoveParent) {
                m.remove_node(page.span);
            } else {
                // The holder is never put into the document, so moving the span under it takes the
                // span and the input out without removing either.
                NodeId holder = m.create_element(QualName::html("div"), {});
                NodeId one[] = {page.span};
                m.append_children(holder, one);
                // Checked while the mutator is still alive: the focus ends with the move itself,
                // and putting the span back does not restore it.
                EXPECT_EQ(page.state(input) & kFocusBits, 0u);
                NodeId back[] = {page.span};
                m.append_children(page.div, back);  // in again, without the focus
                EXPECT_EQ(page.state(input) & kFocusBits, 0u);
            }
        }
        EXPECT_EQ(page.shell->calls.back(), "ime off");
        // Exactly one call, also when the input goes out and comes in again within one mutation.
        EXPECT_EQ(std::count(page.shell->calls.begin(), page.shell->calls.end(), "ime off"), 1);
        EXPECT_EQ(page.doc.focus_node_id, std::nullopt);
        if (kept) {
            EXPECT_EQ(kept->element_state & kFocusBits, 0u);
        }
    }
    // A focused node that is not a text input leaves the input method alone.
    Page page;
    set_focus_to(page.doc, page.button);
    page.doc.mutate().remove_node(page.button);
    EXPECT_TRUE(page.shell->calls.empty());
}

TEST(Focus, TabOrderFollowsTheTreeAndWraps) {
    Page page;
    // Focusable: button, input, link (the p has a negative tabindex, the div none).
    EXPECT_EQ(focusable_nodes(page.doc), (std::vector<NodeId>{page.button, page.input, page.link}));
    struct Step {
        bool backwards;
        NodeId expected;
    };
    EXPECT_EQ(focus_next_node(page.doc, false), page.button);  // nothing focused: the first
    // Starting from the button, the forward steps reach the input and the link and wrap to the
    // button; stepping back from there wraps to the link and then goes to the input.
    for (Step step : {Step{false, page.input}, Step{false, page.link}, Step{false, page.button},
                      Step{true, page.link}, Step{true, page.input}}) {
        EXPECT_EQ(focus_next_node(page.doc, step.backwards), step.expected);
    }
    set_focus_to(page.doc, page.span);  // not in the list: Shift+Tab goes to the last
    EXPECT_EQ(focus_next_node(page.doc, true), page.link);
    // With nothing focusable there is no next node, and the call returns nothing instead of
    // wrapping over an empty list.
    BaseDocument empty;
    EXPECT_EQ(focus_next_node(empty, false), std::nullopt);
}

// Elements that are not rendered are left out of the Tab order, with everything inside them.
TEST(Focus, TabOrderLeavesOutElementsThatAreNotRendered) {
    if (!testing::fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    using testing::el;
    // b is hidden through its parent and c by its own class, so both ways of not being rendered
    // are covered.
    testing::LayoutDoc d(
        ".gone { display: none }",
        {el("button", {{"id", "a"}}), el("div", {{"class", "gone"}}, {el("button", {{"id", "b"}})}),
         el("button", {{"id", "c"}, {"class", "gone"}}), el("button", {{"id", "e"}})});
    d.resolve();
    EXPECT_EQ(focusable_nodes(d.doc), (std::vector<NodeId>{d.find("a"), d.find("e")}));
    EXPECT_EQ(focus_next_node(d.doc, false), d.find("a"));
    EXPECT_EQ(focus_next_node(d.doc, false), d.find("e"));

    // A button below a chain of divs deeper than boxes go has no box either, and Tab passes it by.
    NodeId deep = 0;
    {
        auto m = d.doc.mutate();
        NodeId parent = d.find("e");
        // The chain hangs beside e, under the same parent, so the deep button comes after e in
        // tree order and would be the next Tab stop if it were counted.
        parent = d.doc.node(parent).parent.value();
        for (int i = 0; i < 450; ++i) {
            parent = append_element(m, "div", {}, parent);
        }
        deep = append_element(m, "button", {}, parent);
    }
    d.resolve();
    EXPECT_EQ(d.doc.node(deep).final_layout.size.width, 0);
    EXPECT_EQ(focusable_nodes(d.doc), (std::vector<NodeId>{d.find("a"), d.find("e")}));
    // The focus was on e, the last in the list, so Tab wraps to a and does not reach the deep
    // button.
    EXPECT_EQ(focus_next_node(d.doc, false), d.find("a"));
}

// The active state follows the layout parents, not the tree. They are set by hand, and the body
// gets none, so the chain starts at the body and html stays out of it.
TEST(Active, FollowsTheHoveredLayoutChain) {
    Page page;
    page.doc.node(page.span).layout_parent = page.div;
    page.doc.node(page.div).layout_parent = page.body;
    page.doc.node(page.button).layout_parent = page.body;
    EXPECT_EQ(layout_ancestors_from_root(page.doc, page.span),
              (std::vector<NodeId>{page.body, page.div, page.span}));
    EXPECT_FALSE(activate_hovered_node(page.doc));
    page.doc.hover_node_id = page.span;
    EXPECT_TRUE(activate_hovered_node(page.doc));
    // Repeating the call with the same hover gives true again and leaves the chain active.
    EXPECT_TRUE(activate_hovered_node(page.doc));
    for (NodeId id : {page.body, page.div, page.span}) {
        EXPECT_NE(page.state(id) & element_state::kActive, 0u);
    }
    // The two chains share the body. It keeps the bit while the div and the span lose it, and the
    // button gains it.
    page.doc.hover_node_id = page.button;
    EXPECT_TRUE(activate_hovered_node(page.doc));
    EXPECT_EQ(page.state(page.span) & element_state::kActive, 0u);
    EXPECT_EQ(page.state(page.div) & element_state::kActive, 0u);
    EXPECT_NE(page.state(page.body) & element_state::kActive, 0u);
    EXPECT_NE(page.state(page.button) & element_state::kActive, 0u);
    EXPECT_TRUE(clear_active(page.doc));
    // The second call finds nothing active and says so.
    EXPECT_FALSE(clear_active(page.doc));
    EXPECT_EQ(page.state(page.body) & element_state::kActive, 0u);
}

// Adds the cursor and the redraw requests to the same list, so their order can be checked along
// with their number.
struct Cursors : ImeLog {
    void set_cursor(dom_types::CursorKind kind) override {
        calls.push_back("cursor " + std::to_string(int(kind)));
    }
    void request_redraw() override { calls.push_back("redraw"); }
};

TEST(Hover, ClearingTakesTheWholeChainAndResetsTheCursor) {
    Page page;
    auto shell = std::make_shared<Cursors>();
    // Takes the place of the shell the page was built with; from here on the calls go to this log
    // and not to page.shell.
    page.doc.set_shell_services(shell);
    EXPECT_FALSE(clear_hover(page.doc));
    EXPECT_TRUE(shell->calls.empty());
    page.doc.node(page.span).layout_parent = page.div;
    // The bits are set on the hovered node and on its layout parent, as a hover would leave them,
    // so clearing has a chain of two to undo.
    for (NodeId id : {page.div, page.span}) {
        page.doc.node(id).element_state |= element_state::kHover;
    }
    page.doc.hover_node_id = page.span;
    page.doc.hover_node_is_text = true;
    EXPECT_TRUE(clear_hover(page.doc));
    EXPECT_EQ(page.state(page.div) & element_state::kHover, 0u);
    EXPECT_EQ(page.state(page.span) & element_state::kHover, 0u);
    EXPECT_FALSE(page.doc.hover_node_is_text);
    // One cursor change and one redraw for the whole chain, however many nodes lose the bit.
    EXPECT_EQ(shell->calls, (std::vector<std::string>{"cursor 0", "redraw"}));
}

TEST(Forms, RadioGroupsAndLabels) {
    BaseDocument doc;
    auto m = doc.mutate();
    auto add = [&](const char* name, std::vector<Attribute> attrs, NodeId parent) {
        return append_element(m, name, std::move(attrs), parent);
    };
    NodeId html = add("html", {}, 0);
    auto input = [&](const char* name, const char* id) {
        NodeId n = add("input", {{QualName::html("name"), name}, {QualName::html("id"), id}}, html);
        // All inputs start out checked, so the test sees which ones get cleared: a loses its mark
        // to b, and the input of group h keeps its own.
        doc.node(n).expect_element_data().special_data = CheckboxData{true};
        return n;
    };
    NodeId a = input("g", "a"), b = input("g", "b"), other = input("h", "c");
    add("textarea", {{QualName::html("id"), "t"}}, html);
    check_radio_in_group(doc, "g", b);
    auto checked = [&](NodeId id) {
        return std::get<CheckboxData>(doc.node(id).expect_element_data().special_data).checked;
    };
    EXPECT_FALSE(checked(a));
    EXPECT_TRUE(checked(b));
    EXPECT_TRUE(checked(other));  // another group

    NodeId for_b = add("label", {{QualName::html("for"), "b"}}, html);
    NodeId for_textarea = add("label", {{QualName::html("for"), "t"}}, html);
    NodeId wrapping = add("label", {}, html);
    NodeId inner = add("span", {}, wrapping);
    NodeId nested = add("input", {}, inner);
    NodeId empty = add("label", {}, html);
    // A label with a for attribute finds its control by id. One without it takes an input among
    // its descendants, here one inside a span.
    EXPECT_EQ(labelled_control(doc, for_b), b);
    EXPECT_EQ(labelled_control(doc, for_textarea), std::nullopt);  // only inputs count
    EXPECT_EQ(labelled_control(doc, wrapping), nested);
    EXPECT_EQ(labelled_control(doc, empty), std::nullopt);
    // A text node is no label, so it has no control.
    EXPECT_EQ(labelled_control(doc, doc.create_text_node("x")), std::nullopt);
}

}  // namespace
}  // namespace vantor_dom
