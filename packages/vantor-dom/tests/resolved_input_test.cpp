// Window input over documents the resolve pipeline styled and laid out, not placed by hand: the
// wheel over a scrolling box, the hit test inside it, selection by drag and by double click, and
// Tab through the focusable controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "css_engine/serialize.hpp"
#include "layout_support.hpp"
#include "resolved_input_sequence.hpp"
#include "vantor_dom/events/event_driver.hpp"

namespace vantor_dom::testing {
namespace {

using dom_types::UiEvent;
using dom_types::UiEventKind;

dom_types::PointerEventData mouse(float x, float y, std::uint8_t buttons) {
    dom_types::PointerEventData data;
    data.page_x = data.screen_x = data.client_x = x;
    data.page_y = data.screen_y = data.client_y = y;
    data.buttons = buttons;
    return data;
}

void move(BaseDocument& doc, float x, float y, std::uint8_t buttons = 0) {
    doc.handle_ui_event(UiEvent::pointer(UiEventKind::PointerMove, mouse(x, y, buttons)));
}
void press(BaseDocument& doc, float x, float y) {
    doc.handle_ui_event(UiEvent::pointer(UiEventKind::PointerDown, mouse(x, y, 1)));
}
void release(BaseDocument& doc, float x, float y) {
    doc.handle_ui_event(UiEvent::pointer(UiEventKind::PointerUp, mouse(x, y, 0)));
}
void wheel_lines(BaseDocument& doc, double lines) {
    dom_types::WheelEventData wheel;
    wheel.delta_unit = dom_types::WheelDeltaUnit::Lines;
    wheel.delta_y = lines;
    doc.handle_ui_event(UiEvent::wheel(wheel));
}

// Ten rows of 40 px in a box 100 px tall: 300 px to scroll. The page below it is 2000 px tall.
constexpr const char* kScrollingCss =
    "body { margin: 0 } #list { width: 200px; height: 100px; overflow: auto; border: 0 }"
    "#list div { height: 40px } #tall { height: 2000px }";

std::vector<T> scrolling_body() {
    std::vector<T> rows;
    for (int i = 0; i < 10; ++i) {
        std::string id = "r";  // appended: GCC 12 at -O3 warns falsely (-Wrestrict) on "r" + a temporary
        id += std::to_string(i);
        rows.push_back(el("div", {{"id", id}}));
    }
    return {el("div", {{"id", "list"}}, std::move(rows)), el("div", {{"id", "tall"}})};
}

// A span removed after the last resolve still has its text in the paragraph's lines. A pointer over
// that text finds the paragraph, and hovering it does not stop on the node that is gone, nor on the
// node built next in its slot, which has no box yet.
TEST(ResolvedInput, TextOfASpanRemovedSinceTheLastResolveHitsItsParagraph) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    LayoutDoc d("body { margin: 0; font-size: 20px } p { margin: 0 }",
                {el("p", {{"id", "p"}}, {el("span", {{"id", "s"}}, {tx("gone soon")})})});
    d.resolve();
    auto before = d.doc.hit_test(10, 10);
    ASSERT_TRUE(before && before->is_text);
    ASSERT_NE(before->node_id, d.find("p"));

    NodeId s = d.find("s");
    d.doc.mutate().remove_node(s);
    auto after = d.doc.hit_test(10, 10);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->node_id, d.find("p"));
    // The removed span and its text freed two slots; the next nodes take them back.
    {
        auto m = d.doc.mutate();
        NodeId kids[] = {m.create_element(QualName::html("b"), {}),
                         m.create_element(QualName::html("b"), {})};
        m.append_children(d.find("p"), kids);
    }
    ASSERT_TRUE(d.doc.nodes().contains(s));
    auto reused = d.doc.hit_test(10, 10);
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->node_id, d.find("p"));
    move(d.doc, 10, 10);
    EXPECT_EQ(d.doc.hover_node_id, d.find("p"));
}

// The hovered node moved to another parent keeps its old layout parent until the next box
// construction; removing that old parent then cuts its chain. The bits above the cut go, or
// nothing would clear them: the body stayed hovered with the pointer gone.
TEST(ResolvedInput, RemovingTheOldParentOfAMovedHoveredNodeLeavesNoHoverBitBehind) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    LayoutDoc d("body { margin: 0 } div { height: 40px }",
                {el("div", {{"id", "old"}}, {el("div", {{"id", "t"}})}), el("div", {{"id", "new"}})});
    d.resolve();
    NodeId t = d.find("t");
    move(d.doc, 10, 10);
    ASSERT_EQ(d.doc.hover_node_id, t);
    {
        auto m = d.doc.mutate();
        NodeId moved[] = {t};
        m.append_children(d.find("new"), moved);
        m.remove_node(d.find("old"));
    }
    EXPECT_EQ(d.doc.hover_node_id, t);
    EXPECT_EQ(InputSequence::check(d.doc), "");
    move(d.doc, 10, 500);
    EXPECT_NE(d.doc.hover_node_id, t);
    EXPECT_EQ(InputSequence::check(d.doc), "");
    d.resolve();
    move(d.doc, 10, 10);
    EXPECT_EQ(d.doc.hover_node_id, t);
    EXPECT_EQ(InputSequence::check(d.doc), "");
}

// A resolve that moves the hovered and pressed node under another box, away from the pointer that
// stays: the hover goes to the box now under the pointer, which keeps matching :hover, and the
// active bits move with the pressed node, so the box it joined matches :active and the one it left
// does not. The same resolve restyles both.
TEST(ResolvedInput, AResolveThatMovesTheHoveredNodeAwayMovesTheHoverToWhatIsUnderThePointer) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    LayoutDoc d(
        "body { margin: 0 } div { height: 40px } #t { height: 20px }"
        "#a:hover { background-color: red } #b:hover { background-color: blue }"
        "#b:active { color: green }",
        {el("div", {{"id", "a"}}, {el("div", {{"id", "t"}})}), el("div", {{"id", "b"}})});
    d.resolve();
    NodeId a = d.find("a"), b = d.find("b"), t = d.find("t");
    move(d.doc, 10, 10);
    press(d.doc, 10, 10);
    ASSERT_EQ(d.doc.hover_node_id, t);
    d.resolve();
    auto style = [&](NodeId id, const char* property) {
        return css_engine::serialize_computed_value(*d.doc.node(id).primary_styles(), property).value_or("?");
    };
    ASSERT_EQ(style(a, "background-color"), "rgb(255, 0, 0)");
    std::string resting = style(b, "color");

    {
        auto m = d.doc.mutate();
        NodeId moved[] = {t};
        m.append_children(b, moved);
    }
    d.resolve();
    EXPECT_EQ(d.doc.hover_node_id, a);
    EXPECT_EQ(d.doc.active_node_id, t);
    EXPECT_EQ(InputSequence::check(d.doc), "");
    EXPECT_EQ(style(a, "background-color"), "rgb(255, 0, 0)");
    EXPECT_EQ(style(b, "background-color"), "rgba(0, 0, 0, 0)");
    EXPECT_EQ(style(b, "color"), "rgb(0, 128, 0)");

    // Released over the moved node, the active chain goes and the hover comes to it.
    release(d.doc, 10, 50);
    d.resolve();
    EXPECT_EQ(d.doc.hover_node_id, t);
    EXPECT_EQ(style(a, "background-color"), "rgba(0, 0, 0, 0)");
    EXPECT_EQ(style(b, "background-color"), "rgb(0, 0, 255)");
    EXPECT_EQ(style(b, "color"), resting);
    EXPECT_EQ(InputSequence::check(d.doc), "");
}

// The anonymous block that wraps a block's loose content lists the wrapped nodes as its children
// until the next box construction. One of them moved elsewhere, then the block removed: the moved
// node lives on in its new parent.
TEST(ResolvedInput, RemovingABlockKeepsTheNodeThatMovedOutOfItsAnonymousBlock) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    LayoutDoc d("body { margin: 0 }", {el("div", {{"id", "old"}},
                                          {tx("loose "), el("span", {{"id", "s"}}, {tx("moved")}), el("p")}),
                                       el("div", {{"id", "new"}})});
    d.resolve();
    NodeId old = d.find("old"), s = d.find("s"), to = d.find("new");
    const Node& wrapper = d.doc.node(d.doc.node(old).layout_children->at(0));
    ASSERT_EQ(wrapper.kind, NodeKind::AnonymousBlock);
    ASSERT_NE(std::find(wrapper.children.begin(), wrapper.children.end(), s), wrapper.children.end());
    {
        auto m = d.doc.mutate();
        NodeId moved[] = {s};
        m.append_children(to, moved);
        m.remove_node(old);
    }
    ASSERT_TRUE(d.doc.nodes().contains(s));
    EXPECT_EQ(d.doc.node(to).children, std::vector<NodeId>{s});
    d.resolve();
    EXPECT_EQ(d.doc.node(s).layout_parent, to);
    EXPECT_EQ(d.doc.node(s).text_content(), "moved");
}

// A finger panning over a box that box construction builds again: the pan ends with the box, where
// it once went on naming the new box that took the old one's slot.
TEST(ResolvedInput, APanOverABoxThatIsBuiltAgainEnds) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    LayoutDoc d(
        "body { margin: 0 } #list { width: 200px; height: 100px; overflow: auto } p { height: 400px }",
        {el("div", {{"id", "list"}}, {tx("x"), el("p")})});
    d.resolve();
    NodeId list = d.find("list");
    NodeId wrapper = d.doc.node(list).layout_children->at(0);
    ASSERT_EQ(d.doc.node(wrapper).kind, NodeKind::AnonymousBlock);
    auto finger = [&](UiEventKind kind, float y, std::uint8_t buttons) {
        dom_types::PointerEventData data = mouse(150, y, buttons);
        data.id.kind = dom_types::PointerKind::Touch;
        d.doc.handle_ui_event(UiEvent::pointer(kind, data));
    };
    finger(UiEventKind::PointerDown, 5, 1);
    finger(UiEventKind::PointerMove, 4, 1);
    finger(UiEventKind::PointerMove, 1, 1);
    const auto* pan = std::get_if<PanState>(&d.doc.drag_state);
    ASSERT_TRUE(pan);
    ASSERT_EQ(pan->node, wrapper);
    {
        auto m = d.doc.mutate();
        NodeId more[] = {m.create_element(QualName::html("p"), {})};
        m.append_children(list, more);
    }
    d.resolve();
    EXPECT_FALSE(std::holds_alternative<PanState>(d.doc.drag_state));
    EXPECT_EQ(InputSequence::check(d.doc), "");
}

TEST(ResolvedInput, TheWheelScrollsTheBoxUnderThePointerThenThePage) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    LayoutDoc d(kScrollingCss, scrolling_body(), 800, 600);
    d.resolve();
    NodeId list = d.find("list");
    move(d.doc, 50, 50);
    ASSERT_EQ(d.doc.hit_test(50, 50)->node_id, d.find("r1"));

    // Three lines down: 60 px. The same point now lies over the row 60 px further down the list.
    wheel_lines(d.doc, -3);
    EXPECT_EQ(d.doc.node(list).scroll_y, 60);
    EXPECT_EQ(d.doc.viewport_scroll_y, 0);
    d.resolve();
    EXPECT_EQ(d.doc.hit_test(50, 50)->node_id, d.find("r2"));

    // Far more than the list holds (400 px): it stops at its end and the other 160 px scroll the page.
    wheel_lines(d.doc, -20);
    EXPECT_EQ(d.doc.node(list).scroll_y, 300);
    EXPECT_EQ(d.doc.viewport_scroll_y, 160);

    // The page moved under the pointer: the same window point is over the tall block now, so the
    // wheel back up scrolls the page and leaves the list. Over the list again, it scrolls the list,
    // and neither goes below 0.
    d.resolve();
    move(d.doc, 50, 50);
    EXPECT_EQ(d.doc.hover_node_id, d.find("tall"));
    wheel_lines(d.doc, 100);
    EXPECT_EQ(d.doc.viewport_scroll_y, 0);
    EXPECT_EQ(d.doc.node(list).scroll_y, 300);
    d.resolve();
    move(d.doc, 50, 50);
    wheel_lines(d.doc, 100);
    EXPECT_EQ(d.doc.node(list).scroll_y, 0);
    EXPECT_EQ(d.doc.viewport_scroll_y, 0);
}

// A scroll climbs the DOM parents to the page. Between the box under the pointer and the page lie
// 100,000 `display: contents` elements, which give no boxes and so no box depth: the wheel, a
// finger's pan and the fling after it each climb them all and reach the page.
TEST(ResolvedInput, AScrollClimbsADeepChainOfDisplayContentsToThePage) {
    LayoutDoc d(
        "body { margin: 0 } span { display: contents } #box { width: 100px; height: 100px }"
        "#tall { height: 5000px }",
        {el("div", {{"id", "tall"}})});
    constexpr int kDepth = 100000;
    NodeId box = 0;
    NodeId tall = d.find("tall");
    {
        auto m = d.doc.mutate();
        NodeId parent = d.body;
        for (int i = 0; i < kDepth; ++i) {
            NodeId span = m.create_element(QualName::html("span"), {});
            NodeId one[] = {span};
            if (i == 0) {
                m.insert_nodes_before(tall, one);
            } else {
                m.append_children(parent, one);
            }
            parent = span;
        }
        box = m.create_element(QualName::html("div"), {{QualName::html("id"), "box"}});
        NodeId one[] = {box};
        m.append_children(parent, one);
    }
    d.resolve();
    move(d.doc, 50, 50);
    ASSERT_EQ(d.doc.hover_node_id, box);

    wheel_lines(d.doc, -3);
    EXPECT_EQ(d.doc.viewport_scroll_y, 60);

    // A finger 60 px up the box: the first move starts the pan, the second scrolls by 40.
    auto finger = [&](UiEventKind kind, float y, std::uint8_t buttons) {
        dom_types::PointerEventData data = mouse(50, y, buttons);
        data.id.kind = dom_types::PointerKind::Touch;
        d.doc.handle_ui_event(UiEvent::pointer(kind, data));
    };
    d.doc.viewport_scroll_y = 0;
    finger(UiEventKind::PointerDown, 90, 1);
    finger(UiEventKind::PointerMove, 70, 1);
    finger(UiEventKind::PointerMove, 30, 1);
    ASSERT_TRUE(std::holds_alternative<PanState>(d.doc.drag_state));
    EXPECT_EQ(d.doc.viewport_scroll_y, 40);

    d.doc.scroll_animation = ScrollAnimation{true, box, 1000, 0, -1};
    d.doc.step_scroll_animation(1010);
    EXPECT_GT(d.doc.viewport_scroll_y, 40);
}

// A box whose content shrinks after it was scrolled to its end keeps its offset inside the new,
// shorter range.
TEST(ResolvedInput, AScrollOffsetStaysInsideTheRangeWhenTheContentShrinks) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    LayoutDoc d(kScrollingCss, scrolling_body(), 800, 600);
    d.resolve();
    NodeId list = d.find("list");
    move(d.doc, 50, 50);
    wheel_lines(d.doc, -20);
    ASSERT_EQ(d.doc.node(list).scroll_y, 300);
    {
        auto m = d.doc.mutate();
        for (int i = 4; i < 10; ++i) {
            m.remove_node(d.find("r" + std::to_string(i)));
        }
    }
    d.resolve();
    EXPECT_EQ(d.doc.node(list).scroll_y, 60);  // four rows of 40 px in 100 px
}

constexpr const char* kTextCss =
    "body { margin: 0; font: 16px/20px 'DejaVu Sans' } p { margin: 0; width: 400px; height: 20px }"
    "input { display: block; margin: 0; padding: 0; border: 0; width: 300px; height: 20px;"
    " font: 16px 'DejaVu Sans' }";

// The x of the caret before `offset` in a paragraph's laid-out text, in page coordinates.
float x_in_paragraph(const LayoutDoc& d, NodeId p, std::size_t offset) {
    const auto& layout = *d.doc.node(p).element_data()->inline_layout_data;
    return d.box(p)[0] + layout.cursor_rect(offset, rich_text::Affinity::Downstream, 1).x0 + 0.5f;
}

TEST(ResolvedInput, ADragSelectsAcrossParagraphsAndADoubleClickSelectsAWordOfAnInput) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    LayoutDoc d(kTextCss,
                {el("p", {{"id", "a"}}, {tx("first para")}), el("p", {{"id", "b"}}, {tx("second para")}),
                 el("input", {{"id", "field"}, {"value", "hello world"}})});
    d.resolve();
    NodeId a = d.find("a");
    NodeId b = d.find("b");
    press(d.doc, x_in_paragraph(d, a, 6), 10);
    move(d.doc, x_in_paragraph(d, b, 3), 30, 1);
    EXPECT_EQ(d.doc.get_selected_text(), "para sec");
    release(d.doc, x_in_paragraph(d, b, 3), 30);
    EXPECT_EQ(d.doc.get_selected_text(), "para sec");

    NodeId field = d.find("field");
    auto& input = *std::get<TextInputSpecificData>(d.doc.node(field).element_data()->special_data).data;
    float in_world =
        d.box(field)[0] + input.editor->layout().cursor_rect(8, rich_text::Affinity::Downstream, 1).x0;
    float y = d.box(field)[1] + 10;
    for (int i = 0; i < 2; ++i) {
        press(d.doc, in_world, y);
        release(d.doc, in_world, y);
    }
    EXPECT_EQ(input.editor->selected_text().value_or(""), "world");
    EXPECT_EQ(d.doc.focus_node_id, field);
    EXPECT_EQ(d.doc.get_selected_text(), std::nullopt);  // the press in the input cleared the page's
}

// A selection covers the text between its ends in document order, whatever order the boxes are
// laid out in: flex items sorted by `order` keep their place in it.
TEST(ResolvedInput, ASelectionCoversDocumentOrderUnderFlexOrder) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    LayoutDoc d(std::string(kTextCss) +
                    "#f { display: flex; flex-direction: column } #a { order: 2 } #b { order: 1 }"
                    "#c { order: 3 }",
                {el("p", {{"id", "top"}}, {tx("top")}),
                 el("div", {{"id", "f"}},
                    {el("p", {{"id", "a"}}, {tx("alpha")}), el("p", {{"id", "b"}}, {tx("bravo")}),
                     el("p", {{"id", "c"}}, {tx("charlie")})}),
                 el("p", {{"id", "z"}}, {tx("zulu")})});
    d.resolve();
    ASSERT_LT(d.box("b")[1], d.box("a")[1]);  // laid out first
    auto selected = [&](const char* from, std::size_t from_offset, const char* to, std::size_t to_offset) {
        d.doc.text_selection.anchor = SelectionEnd{d.find(from), std::nullopt, from_offset};
        d.doc.text_selection.focus = SelectionEnd{d.find(to), std::nullopt, to_offset};
        return d.doc.get_selected_text().value_or("");
    };
    struct Case {
        const char* from;
        std::size_t from_offset;
        const char* to;
        std::size_t to_offset;
        const char* expected;
    } cases[] = {
        {"a", 0, "c", 3, "alpha bravo cha"},
        {"c", 3, "a", 0, "alpha bravo cha"},  // dragged backwards
        {"b", 2, "c", 3, "avo cha"},
        {"top", 1, "b", 2, "op alpha br"},
        {"a", 2, "z", 2, "pha bravo charlie zu"},
        {"top", 1, "a", 2, "op al"},
        {"top", 1, "c", 3, "op alpha bravo cha"},
        {"z", 2, "top", 1, "op alpha bravo charlie zu"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(selected(c.from, c.from_offset, c.to, c.to_offset), c.expected) << c.from << " " << c.to;
    }
}

// Text next to a nested block lives in an anonymous block of its parent. An end there still orders
// with an end in the nested block by where the boxes lie, in either direction of the drag.
TEST(ResolvedInput, ASelectionBetweenANestedBlockAndTheTextAfterIt) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    LayoutDoc d(kTextCss, {el("div", {{"id", "h"}}, {el("p", {{"id", "n"}}, {tx("nested")}), tx("loose")}),
                           el("p", {{"id", "z"}}, {tx("zulu")})});
    d.resolve();
    NodeId h = d.find("h");
    ASSERT_EQ(d.doc.anonymous_block_at(h, 0).has_value(), true);
    SelectionEnd in_nested{d.find("n"), std::nullopt, 2};
    SelectionEnd in_loose{h, 0, 3};
    for (bool backwards : {false, true}) {
        d.doc.text_selection.anchor = backwards ? in_loose : in_nested;
        d.doc.text_selection.focus = backwards ? in_nested : in_loose;
        EXPECT_EQ(d.doc.get_selected_text(), "sted loo") << backwards;
    }
    d.doc.text_selection.anchor = in_loose;
    d.doc.text_selection.focus = SelectionEnd{d.find("z"), std::nullopt, 2};
    EXPECT_EQ(d.doc.get_selected_text(), "se zu");
}

// An inline-block stands in its paragraph's line but has a text of its own: a selection across
// the paragraph covers that text too. An end inside one has no place among the paragraph's
// roots, and such a drag covers nothing rather than the blocks after it.
TEST(ResolvedInput, ASelectionAndTheInlineBlocksInItsLines) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    auto badge = [](const char* id, const char* text) {
        return el("span", {{"id", id}, {"style", "display: inline-block"}}, {tx(text)});
    };
    LayoutDoc d(kTextCss,
                {el("p", {{"id", "top"}}, {tx("top")}),
                 el("div", {}, {el("p", {}, {tx("a "), badge("badge", "badge"), tx(" b")})}),
                 el("div", {{"id", "mixed"}},
                    {tx("text "), badge("ib", "ib"), tx(" more"), el("p", {{"id", "x"}}, {tx("x")})}),
                 el("p", {{"id", "z"}}, {tx("zulu")})});
    d.resolve();
    NodeId mixed = d.find("mixed");
    ASSERT_TRUE(d.doc.anonymous_block_at(mixed, 0).has_value());
    auto covers = [&](SelectionEnd from, SelectionEnd to, NodeId id) {
        d.doc.text_selection.anchor = from;
        d.doc.text_selection.focus = to;
        auto ranges = d.doc.text_selection_ranges();
        return std::any_of(ranges.begin(), ranges.end(),
                           [&](const SelectionRange& r) { return r.node_id == id; });
    };
    SelectionEnd in_top{d.find("top"), std::nullopt, 1};
    SelectionEnd in_zulu{d.find("z"), std::nullopt, 2};
    SelectionEnd in_text{mixed, 0, 1};
    SelectionEnd in_ib{d.find("ib"), std::nullopt, 1};
    EXPECT_TRUE(covers(in_top, in_zulu, d.find("badge")));
    EXPECT_TRUE(covers(in_zulu, in_top, d.find("badge")));
    EXPECT_TRUE(covers(in_top, in_zulu, d.find("ib")));
    EXPECT_NE(d.doc.get_selected_text().value_or("").find("badge"), std::string::npos);
    NodeId loose = *d.doc.anonymous_block_at(mixed, 0);
    for (bool backwards : {false, true}) {
        EXPECT_FALSE(covers(backwards ? in_ib : in_text, backwards ? in_text : in_ib, d.find("x")))
            << backwards;
        // What follows the inline-block in its line is not skipped for the paragraph after it.
        bool takes_x = covers(backwards ? in_zulu : in_ib, backwards ? in_ib : in_zulu, d.find("x"));
        EXPECT_EQ(takes_x, covers(backwards ? in_zulu : in_ib, backwards ? in_ib : in_zulu, loose))
            << backwards;
    }
}

TEST(ResolvedInput, TabVisitsTheFocusableControlsInTreeOrderAndWraps) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    LayoutDoc d("body { margin: 0 }",
                {el("button", {{"id", "one"}}, {tx("One")}), el("div", {{"id", "plain"}}, {tx("text")}),
                 el("a", {{"id", "link"}, {"href", "#x"}}, {tx("link")}),
                 el("button", {{"id", "off"}, {"disabled", ""}}, {tx("Off")}),
                 el("div", {{"id", "tab"}, {"tabindex", "0"}}), el("input", {{"id", "field"}})});
    d.resolve();
    auto tab = [&](std::uint32_t modifiers = 0) {
        dom_types::KeyEventData key;
        key.key = dom_types::Key::named("Tab");
        key.modifiers.bits = modifiers;
        d.doc.handle_ui_event(UiEvent::key(UiEventKind::KeyDown, std::move(key)));
        return d.doc.focus_node_id;
    };
    std::vector<std::optional<NodeId>> forward;
    for (int i = 0; i < 5; ++i) {
        forward.push_back(tab());
    }
    EXPECT_EQ(forward, (std::vector<std::optional<NodeId>>{d.find("one"), d.find("link"), d.find("tab"),
                                                           d.find("field"), d.find("one")}));
    EXPECT_EQ(tab(dom_types::Modifiers::kShift), d.find("field"));
}

// The targets of the clicks the driver sends out.
class ClickTargets final : public DocumentEventHandler {
  public:
    std::vector<NodeId> targets;
    void handle_event(std::span<const NodeId>, dom_types::DomEvent& event, DocumentInterface&,
                      EventState&) override {
        if (event.data.kind() == dom_types::DomEventKind::Click) {
            targets.push_back(event.target);
        }
    }
};

// A card 200 by 100 at (100, 100) holds a 50 by 20 button in its top right corner, from (250, 100)
// to (300, 120) while the card is not transformed. Transformed, the button is found, and clicked,
// where it is drawn: the card's transform turns it about the card's transform-origin, its centre
// unless the style says otherwise, and where the button was there is only the page.
TEST(ResolvedInput, ATransformedButtonIsHitAndClickedWhereItIsDrawn) {
    struct Case {
        const char* transform;
        float x, y;  // the centre of the button as drawn
    };
    const Case cases[] = {
        {"none", 275, 110},
        {"translate(60px, 30px)", 335, 140},
        {"scale(0.5)", 237.5f, 130},
        {"rotate(90deg)", 240, 225},
        {"rotate(90deg); transform-origin: 0 0", 90, 275},
        {"translateX(-100px) rotate(180deg)", 25, 190},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transform);
        LayoutDoc d(std::string("body { margin: 0; padding: 100px } #card { width: 200px; height: 100px; "
                                "transform: ") +
                        c.transform +
                        " } #b { display: block; margin-left: 150px; width: 50px; height: 20px; "
                        "border: 0; padding: 0 }",
                    {el("div", {{"id", "card"}}, {el("button", {{"id", "b"}})})});
        d.resolve();
        const NodeId button = d.find("b");
        const auto hit = d.doc.hit_test(c.x, c.y);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->node_id, button);
        // The point in the button's own box is its centre however the card is turned.
        EXPECT_NEAR(hit->x, 25, 1e-3);
        EXPECT_NEAR(hit->y, 10, 1e-3);
        if (std::string_view(c.transform) != "none") {
            const auto old_place = d.doc.hit_test(275, 110);
            EXPECT_TRUE(!old_place || old_place->node_id != button);
        }
        ClickTargets clicks;
        EventDriver driver(d.doc, clicks);
        driver.handle_ui_event(UiEvent::pointer(UiEventKind::PointerDown, mouse(c.x, c.y, 1)));
        driver.handle_ui_event(UiEvent::pointer(UiEventKind::PointerUp, mouse(c.x, c.y, 0)));
        EXPECT_EQ(clicks.targets, std::vector<NodeId>{button});
    }
}

// A transform may carry an element out past the boxes of its ancestors, which are laid out as if
// nothing were transformed: it is found there all the same, where it is drawn, unless an ancestor
// that clips its overflow cuts that part away. #wrap is 200 by 50 at the page's corner, and the
// page is no taller.
TEST(ResolvedInput, WhatATransformMovesOutPastItsAncestorsIsFoundWhereItIsDrawn) {
    struct Case {
        const char* name;
        const char* css;
        std::vector<T> wrapped;                        // what #wrap holds; #b is the element looked for
        float x, y;                                    // a point of #b as drawn
        std::optional<std::pair<float, float>> local;  // #b's own point there; none: not found
    };
    auto button = [] { return el("button", {{"id", "b"}}); };
    const char* b_css = " #b { display: block; width: 50px; height: 20px; border: 0; padding: 0 }";
    const Case cases[] = {
        {"moved below its parent",
         "#c { width: 100px; height: 40px; transform: translateY(100px) }",
         {el("div", {{"id", "c"}}, {button()})},
         25,
         110,
         std::pair{25.0f, 10.0f}},
        // scale(6) about the centre (25, 10): the button is drawn from y = -50 to 70.
        {"grown past its parent",
         "#b { transform: scale(6) }",
         {button()},
         40,
         60,
         std::pair{27.5f, 18.333f}},
        // The card is drawn below #wrap and its inner box to the right of the card as drawn.
        {"moved out of a transformed parent",
         "#c { width: 200px; height: 40px; transform: translateY(60px) }"
         "#i { width: 100px; height: 40px; transform: translateX(300px) }",
         {el("div", {{"id", "c"}}, {el("div", {{"id", "i"}}, {button()})})},
         325,
         70,
         std::pair{25.0f, 10.0f}},
        // Positioned with a z-index, the button is an entry of the card's own stacking context.
        {"a positioned descendant moved with its card",
         "#c { width: 100px; height: 40px; transform: translateY(100px) }"
         "#b { position: relative; z-index: 1 }",
         {el("div", {{"id", "c"}}, {button()})},
         25,
         110,
         std::pair{25.0f, 10.0f}},
        // The positioned box is an entry of the root's stacking context, which looks for entries
        // only within their boxes: the button is drawn to the right of its box.
        {"moved out of a positioned parent's box",
         "#p { position: relative; z-index: 1; width: 50px; height: 20px }"
         "#b { transform: translateX(100px) }",
         {el("div", {{"id", "p"}}, {button()})},
         125,
         10,
         std::pair{25.0f, 10.0f}},
        // A wrapper that clips its overflow cuts away what is moved out of it: nothing is drawn
        // there, and nothing is found.
        {"cut away by a clipping parent",
         "#wrap { overflow: hidden } #c { width: 100px; height: 40px; transform: translateY(100px) }",
         {el("div", {{"id", "c"}}, {button()})},
         25,
         110,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutDoc d(std::string("body { margin: 0 } #wrap { width: 200px; height: 50px }") + b_css + c.css,
                    {el("div", {{"id", "wrap"}}, c.wrapped)});
        d.resolve();
        const auto hit = d.doc.hit_test(c.x, c.y);
        const bool found = hit && hit->node_id == d.find("b");
        EXPECT_EQ(found, c.local.has_value());
        if (found && c.local) {
            EXPECT_NEAR(hit->x, c.local->first, 1e-3);
            EXPECT_NEAR(hit->y, c.local->second, 1e-3);
        }
    }
}

TEST(ResolvedInput, RandomEventsChangesAndListenersOverResolvedPagesKeepTheStateConsistent) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    rich_text::SharedFontContext fonts = fixture_fonts();
    std::mt19937 random(18);
    std::size_t events = 0;
    for (int run = 0; run < 60; ++run) {
        std::vector<std::uint8_t> bytes(900);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        auto outcome = run_resolved_input(bytes, [&] {
            DocumentConfig config;
            config.font_context = fonts;
            return config;
        });
        ASSERT_EQ(outcome.fault, "") << "run " << run;
        events += outcome.events;
    }
    EXPECT_GT(events, 1000u);  // the listeners saw the events, not only the page changes
}

// Sequences that once went wrong, by the draw of std::mt19937(1818) that gave their bytes: listeners
// removing nodes during events, then a class change, stopped the resolve on a removed box (11, 177,
// 284); a span moved under an inline root after box construction kept the hover chain without its
// bit (161); a node moved out of an anonymous block was destroyed with the block's container (300,
// 1225, 1375); a pan kept naming an anonymous block built again (353, 1005); removing the old table of
// a cell moved out of it cut the hovered node's chain and left the bits above the cut set (2140); a
// text hit named a node a listener had built in the slot of a removed span (5848).
TEST(ResolvedInput, SequencesThatOnceWentWrongKeepTheStateConsistent) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    rich_text::SharedFontContext fonts = fixture_fonts();
    std::mt19937 random(1818);
    std::vector<std::uint8_t> bytes(900);
    const std::vector<int> runs{11,   161,  177,  284,  300,  353,  997,  1005, 1225,
                                1375, 1403, 2132, 2140, 3230, 4248, 4473, 5047, 5848};
    for (int run = 0; run <= runs.back(); ++run) {
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        if (std::find(runs.begin(), runs.end(), run) == runs.end()) {
            continue;
        }
        auto outcome = run_resolved_input(bytes, [&] {
            DocumentConfig config;
            config.font_context = fonts;
            return config;
        });
        EXPECT_EQ(outcome.fault, "") << "run " << run;
    }
}

// Fuzzer inputs that once went wrong, minimised: a Tab focused a text input whose layout parent a
// change had removed, and placing the input method stopped the program on the vacant link.
TEST(ResolvedInput, FuzzerInputsThatOnceWentWrongKeepTheStateConsistent) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    rich_text::SharedFontContext fonts = fixture_fonts();
    const std::vector<std::string_view> inputs{
        "fd7b5d74150000004c0004159ed68132a149dca85a00002116ef8b8b54614b4b00ab48e7f3e2ef3648bf",
    };
    for (std::string_view hex : inputs) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        }
        auto outcome = run_resolved_input(bytes, [&] {
            DocumentConfig config;
            config.font_context = fonts;
            return config;
        });
        EXPECT_EQ(outcome.fault, "") << hex;
        EXPECT_GT(outcome.steps, 3u) << hex;
    }
}

}  // namespace
}  // namespace vantor_dom::testing
