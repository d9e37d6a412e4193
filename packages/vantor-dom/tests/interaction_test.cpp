// Hit testing, hover and the cursor, scrolling and the text selection over hand-placed layouts.
#include <gtest/gtest.h>

#include "input_fixture.hpp"
#include "vantor_dom/focus.hpp"
#include "vantor_dom/interaction/hit_test.hpp"
#include "vantor_dom/interaction/scroll.hpp"

namespace vantor_dom {
namespace {

using testing::Box;
using testing::Page;
using Overflow = css_engine::Overflow;

std::string hit_name(const Page& page, float x, float y) {
    auto hit = page.doc.hit_test(x, y);
    return hit ? page.name(hit->node_id) : "nothing";
}

TEST(HitTest, TheTopmostBoxUnderThePointWins) {
    Page page;
    NodeId a = page.add(page.body, "div", {{QualName::html("id"), "a"}}, {10, 10, 100, 100});
    page.doc.node(a).final_layout.content_size = {200, 100};
    page.add(a, "div", {{QualName::html("id"), "overflowing"}}, {150, 0, 40, 40});
    page.add(page.body, "div", {{QualName::html("id"), "b"}}, {50, 60, 100, 100});
    NodeId hidden = page.add(page.body, "div", {{QualName::html("id"), "hidden"}}, {300, 300, 50, 50});
    NodeId inside = page.add(hidden, "div", {{QualName::html("id"), "inside"}}, {0, 0, 50, 50});
    page.style(hidden, [](auto& s) { s.ui.mut().visibility = css_engine::Visibility::Hidden; });
    page.style(inside, [](auto& s) { s.ui.mut().visibility = css_engine::Visibility::Visible; });

    // A scrolled container: its child sits at 100 in its content, scrolled up by 50.
    NodeId scroller = page.add(page.body, "div", {{QualName::html("id"), "scroller"}}, {400, 400, 100, 100});
    page.doc.node(scroller).final_layout.content_size = {100, 300};
    page.doc.node(scroller).scroll_y = 50;
    page.add(scroller, "div", {{QualName::html("id"), "scrolled"}}, {0, 100, 100, 20});

    struct Case {
        float x, y;
        const char* expected;
    } cases[] = {
        {20, 20, "a"},
        {60, 70, "b"},             // the later sibling paints over the earlier one
        {110, 20, "a"},            // the right edge belongs to the box
        {170, 20, "overflowing"},  // outside its parent's box, inside the parent's content
        {120, 20, "body"},         // in the parent's content but on no child: the parent is not hit
        {310, 310, "body"},        // a hidden box hides its visible children too
        {410, 455, "scrolled"},    // 400 + 100 - 50
        {410, 360, "body"},        // above the scroller: its scroll offset does not widen its box
        {410, 420, "scroller"},
        {900, 900, "nothing"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hit_name(page, c.x, c.y), c.expected) << c.x << "," << c.y;
    }
    // The hit point is local to the box hit, its content moved by its own scroll offset.
    EXPECT_EQ(page.doc.hit_test(410, 420), (HitResult{scroller, 10, 70, false}));
}

TEST(HitTest, StackingEntriesAboveAndBelowTheInFlowChildren) {
    Page page;
    NodeId above = page.add(page.body, "div", {{QualName::html("id"), "above"}}, {0, 0, 50, 50});
    NodeId below = page.add(page.body, "div", {{QualName::html("id"), "below"}}, {0, 100, 150, 50});
    page.add(page.body, "div", {{QualName::html("id"), "flow"}}, {0, 0, 50, 150});
    auto& body = page.doc.node(page.body);
    body.paint_children = std::vector<NodeId>{page.doc.node(page.body).children.back()};
    body.stacking_context = std::make_unique<StackingContext>();
    body.stacking_context->children = {{below, 0, 0, -1}, {above, 0, 0, 1}};
    body.stacking_context->negative_split = 1;
    body.stacking_context->bounds = {0, 150, 0, 150};
    EXPECT_EQ(hit_name(page, 10, 10), "above");    // a non-negative z-index paints over the flow
    EXPECT_EQ(hit_name(page, 10, 110), "flow");    // the flow paints over a negative z-index
    EXPECT_EQ(hit_name(page, 100, 110), "below");  // which still paints over the parent's own box
}

TEST(HitTest, TextHitsNameTheRunAndPaddingNamesTheParagraph) {
    Page page;
    if (testing::outfit_regular().empty()) {
        GTEST_SKIP() << "the Outfit font is fetched by scripts/setup.sh";
    }
    NodeId p = page.add_paragraph(page.body, "Hello world", {0, 0, 300, 60}, 10);
    auto text = page.doc.hit_test(14, 20);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->node_id, p);
    EXPECT_TRUE(text->is_text);
    EXPECT_FLOAT_EQ(text->x, 4);  // relative to the content box
    auto padding = page.doc.hit_test(2, 2);
    ASSERT_TRUE(padding);
    EXPECT_EQ(padding->node_id, p);
    EXPECT_FALSE(padding->is_text);
    // The caret goes to the nearest cluster boundary.
    auto start = page.doc.text_position_at_point(11, 20);
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, (std::pair<NodeId, std::size_t>{p, 0}));
    EXPECT_EQ(page.doc.text_position_at_point(290, 20)->second, 11u);
}

TEST(Hover, FollowsTheLayoutChainAndTheCursorFollowsTheHoveredNode) {
    Page page;
    NodeId outer = page.add(page.body, "div", {}, {0, 0, 200, 200});
    NodeId inner = page.add(outer, "div", {}, {10, 10, 50, 50});
    for (NodeId id : {page.html, page.body, outer, inner}) {
        page.style(id, [](auto&) {});
    }
    page.style(inner, [](auto& s) { s.ui.mut().cursor = css_engine::CursorKeyword::Pointer; });
    auto hovered = [&](NodeId id) { return (page.doc.node(id).element_state & element_state::kHover) != 0; };

    EXPECT_TRUE(page.doc.set_hover_to(20, 20));
    EXPECT_TRUE(hovered(inner) && hovered(outer) && hovered(page.body) && hovered(page.html));
    EXPECT_EQ(page.shell->cursors.back(), dom_types::CursorKind::Pointer);

    int redraws = page.shell->redraws;
    EXPECT_FALSE(page.doc.set_hover_to(30, 30));  // the same node: nothing changes, the shell is not asked
    EXPECT_EQ(page.shell->redraws, redraws);

    EXPECT_TRUE(page.doc.set_hover_to(100, 100));  // out to the parent: only the child loses its bit
    EXPECT_FALSE(hovered(inner));
    EXPECT_TRUE(hovered(outer) && hovered(page.body));
    EXPECT_EQ(page.shell->cursors.back(), dom_types::CursorKind::Default);

    EXPECT_TRUE(page.doc.set_hover_to(900, 900));  // off the document: the whole chain clears
    EXPECT_FALSE(hovered(outer) || hovered(page.html));
    EXPECT_EQ(page.doc.hover_node_id, std::nullopt);
    auto cursors = page.shell->cursors.size();
    EXPECT_FALSE(page.doc.set_hover_to(901, 901));
    EXPECT_EQ(page.shell->cursors.size(), cursors);
}

TEST(Cursor, AutomaticChoiceByWhatIsHovered) {
    Page page;
    NodeId link = page.add(page.body, "a", {}, {0, 0, 100, 20});
    NodeId span = page.add(link, "span", {}, {0, 0, 50, 20});
    NodeId input = page.add(page.body, "input", {}, {0, 40, 100, 20});
    page.doc.node(input).expect_element_data().special_data =
        TextInputSpecificData{std::make_shared<TextInputData>(false)};
    NodeId plain = page.add(page.body, "div", {}, {0, 80, 100, 20});
    NodeId none = page.add(page.body, "div", {}, {0, 120, 100, 20});
    for (NodeId id : {span, input, plain}) {
        page.style(id, [](auto&) {});
    }
    page.style(link, [](auto& s) { s.ui.mut().cursor = css_engine::CursorKeyword::Default; });
    page.style(none, [](auto& s) { s.ui.mut().cursor = css_engine::CursorKeyword::None; });

    using dom_types::CursorKind;
    struct Case {
        NodeId node;
        bool text;
        std::optional<CursorKind> expected;
    } cases[] = {
        {span, false, CursorKind::Pointer},  // inside a link
        {link, false, CursorKind::Pointer},  // "default" on a link is still the automatic choice
        {input, false, CursorKind::Text},   {plain, false, CursorKind::Default},
        {plain, true, CursorKind::Text},                                       // plain text
        {none, false, CursorKind::Default}, {page.html, false, std::nullopt},  // not styled yet
    };
    for (const auto& c : cases) {
        page.doc.hover_node_id = c.node;
        page.doc.hover_node_is_text = c.text;
        EXPECT_EQ(page.doc.get_cursor(), c.expected) << page.name(c.node) << c.text;
    }
}

// The two enumerations are matched by position; each keyword must still land on its own name.
TEST(Cursor, EveryKeywordGivesTheKindOfTheSameName) {
    using K = css_engine::CursorKeyword;
    using C = dom_types::CursorKind;
    const std::pair<K, C> same_name[] = {
        {K::ContextMenu, C::ContextMenu},
        {K::Help, C::Help},
        {K::Pointer, C::Pointer},
        {K::Progress, C::Progress},
        {K::Wait, C::Wait},
        {K::Cell, C::Cell},
        {K::Crosshair, C::Crosshair},
        {K::Text, C::Text},
        {K::VerticalText, C::VerticalText},
        {K::Alias, C::Alias},
        {K::Copy, C::Copy},
        {K::Move, C::Move},
        {K::NoDrop, C::NoDrop},
        {K::NotAllowed, C::NotAllowed},
        {K::Grab, C::Grab},
        {K::Grabbing, C::Grabbing},
        {K::EResize, C::EResize},
        {K::NResize, C::NResize},
        {K::NeResize, C::NeResize},
        {K::NwResize, C::NwResize},
        {K::SResize, C::SResize},
        {K::SeResize, C::SeResize},
        {K::SwResize, C::SwResize},
        {K::WResize, C::WResize},
        {K::EwResize, C::EwResize},
        {K::NsResize, C::NsResize},
        {K::NeswResize, C::NeswResize},
        {K::NwseResize, C::NwseResize},
        {K::ColResize, C::ColResize},
        {K::RowResize, C::RowResize},
        {K::AllScroll, C::AllScroll},
        {K::ZoomIn, C::ZoomIn},
        {K::ZoomOut, C::ZoomOut},
    };
    // Every keyword after the three that leave the choice to the document is listed once.
    ASSERT_EQ(std::size(same_name), static_cast<std::size_t>(K::ZoomOut) - static_cast<std::size_t>(K::None));
    for (const auto& [keyword, kind] : same_name) {
        EXPECT_EQ(cursor_for_keyword(keyword), kind) << static_cast<int>(keyword);
    }
    for (K choice : {K::Auto, K::Default, K::None}) {
        EXPECT_EQ(cursor_for_keyword(choice), std::nullopt) << static_cast<int>(choice);
    }
}

struct ScrollPage : Page {
    NodeId box;
    std::vector<dom_types::DomEvent> events;
    EventSink sink = [this](dom_types::DomEvent e) { events.push_back(std::move(e)); };
    ScrollPage() : Page({0, 0, 800, 600}) {
        box = add(body, "div", {}, {0, 0, 100, 100});
        doc.node(box).final_layout.content_size = {100, 300};
        doc.node(html).final_layout.size.height = 1000;
        style(html, [](auto&) {});
        style(body, [](auto&) {});
        style(box, [](auto& s) {
            s.box.mut().overflow_x = Overflow::Auto;
            s.box.mut().overflow_y = Overflow::Auto;
        });
    }
    std::vector<std::string> scrolled() {
        std::vector<std::string> out;
        for (auto& e : std::exchange(events, {})) {
            out.push_back(name(e.target));
        }
        return out;
    }
};

TEST(Scroll, WhatANodeCannotTakeClimbsToTheViewport) {
    ScrollPage page;
    // At offset 0 a positive delta moves nothing here; it climbs through body and html (whose
    // boxes do not overflow) to the viewport, which is at 0 too.
    EXPECT_FALSE(page.doc.scroll_by(page.box, 0, 10, page.sink));
    EXPECT_TRUE(page.scrolled().empty());

    EXPECT_TRUE(page.doc.scroll_by(page.box, 0, -50, page.sink));
    EXPECT_EQ(page.doc.node(page.box).scroll_y, 50);
    ASSERT_EQ(page.events.size(), 1u);
    EXPECT_EQ(*page.events[0].data.get_if<dom_types::ScrollEventData>(),
              (dom_types::ScrollEventData{50, 0, 0, 200, 100, 100}));
    page.scrolled();

    // The node takes up to its limit, the rest ends at the viewport (root 1000 tall in 600).
    EXPECT_TRUE(page.doc.scroll_by(page.box, 0, -500, page.sink));
    EXPECT_EQ(page.doc.node(page.box).scroll_y, 200);
    EXPECT_EQ(page.scrolled(), std::vector<std::string>{"div"});
    EXPECT_EQ(page.doc.viewport_scroll_y, 350);
    EXPECT_TRUE(page.doc.scroll_by(std::nullopt, 0, -1000, page.sink));
    EXPECT_EQ(page.doc.viewport_scroll_y, 400);

    // Overflow visible never scrolls sideways, not even the root.
    NodeId wide = page.add(page.body, "div", {}, {0, 200, 100, 100});
    page.doc.node(wide).final_layout.content_size = {400, 100};
    page.style(wide, [](auto&) {});
    EXPECT_FALSE(page.doc.scroll_by(wide, -50, 0, page.sink));
    EXPECT_EQ(page.doc.node(wide).scroll_x, 0);
    EXPECT_EQ(page.doc.viewport_scroll_x, 0);
}

TEST(Scroll, OverAHostedDocumentScrollsItsHoveredNode) {
    ScrollPage page;
    auto hosted = std::make_unique<ScrollPage>();
    ScrollPage& inner = *hosted;
    NodeId frame = page.add(page.body, "iframe", {}, {0, 300, 200, 200});
    page.doc.node(frame).expect_element_data().special_data =
        SubDocumentData{std::make_unique<testing::HostedHandle>(inner.doc)};
    inner.doc.hover_node_id = inner.box;
    EXPECT_TRUE(page.doc.scroll_by(frame, 0, -30, page.sink));
    EXPECT_EQ(inner.doc.node(inner.box).scroll_y, 30);
    EXPECT_EQ(page.doc.viewport_scroll_y, 0);
    inner.doc.hover_node_id.reset();  // nothing hovered there: its viewport scrolls
    EXPECT_TRUE(page.doc.scroll_by(frame, 0, -30, page.sink));
    EXPECT_EQ(inner.doc.viewport_scroll_y, 30);
    page.doc.node(frame).expect_element_data().special_data = NoSpecificData{};
}

TEST(Scroll, TheFlingSlowsDownAndNeverTurnsBack) {
    struct Case {
        double dt;
        double velocity;  // after the step
        double offset;    // the node's offset after the step, starting at 100 with velocity -1
        bool active;
    } cases[] = {
        {16, -(1 - 16 * 0.00300000120000048), 100 + 16 * (1 - 16 * 0.00300000120000048), true},
        {400, 0, 100, false},  // a stalled frame stops the fling instead of reversing it
        {-50, -1, 100, true},  // a clock that stepped back leaves it as it was
    };
    for (const auto& c : cases) {
        ScrollPage page;
        page.doc.node(page.box).scroll_y = 100;
        page.doc.scroll_animation = {true, page.box, 1000, 0, -1};
        page.doc.step_scroll_animation(1000 + c.dt);
        EXPECT_NEAR(page.doc.scroll_animation.velocity_y, c.velocity, 1e-12) << c.dt;
        EXPECT_NEAR(page.doc.node(page.box).scroll_y, c.offset, 1e-9) << c.dt;
        EXPECT_EQ(page.doc.scroll_animation.active, c.active) << c.dt;
    }
    // Slowing below 0.1 px/ms on both axes ends it after that step.
    ScrollPage page;
    page.doc.scroll_animation = {true, page.box, 0, 0.105, 0};
    page.doc.step_scroll_animation(16);
    EXPECT_FALSE(page.doc.scroll_animation.active);
}

TEST(Scroll, RangeAndDomIntegers) {
    Page page;
    Node& n = page.doc.node(page.body);
    n.final_layout.size = {300, 100};
    n.final_layout.content_size = {500, 150};
    n.final_layout.scrollbar_size = {0, 15};
    n.final_layout.border.bottom = 2;
    EXPECT_EQ(max_scroll_offset(n), (ScrollRange{200, 67}));
    n.final_layout.scrollbar_size.height = std::numeric_limits<float>::quiet_NaN();
    n.final_layout.content_size.height = 10;
    EXPECT_EQ(max_scroll_offset(n).y, 12);  // the box size stands in for a missing scrollbar
    EXPECT_EQ(saturating_i32(3.9f), 3);
    EXPECT_EQ(saturating_i32(-3.9f), -3);
    EXPECT_EQ(saturating_i32(1e20f), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(saturating_i32(-1e20f), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(saturating_i32(std::numeric_limits<float>::quiet_NaN()), 0);
}

class SelectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (testing::outfit_regular().empty()) {
            GTEST_SKIP() << "the Outfit font is fetched by scripts/setup.sh";
        }
        first = page.add_paragraph(page.body, "first para", {0, 0, 400, 30});
        second = page.add_paragraph(page.body, "second para", {0, 40, 400, 30});
        third = page.add_paragraph(page.body, "third para", {0, 80, 400, 30});
    }
    void select(NodeId a, std::size_t a_offset, NodeId b, std::size_t b_offset) {
        page.doc.text_selection.anchor = SelectionEnd{a, std::nullopt, a_offset};
        page.doc.text_selection.focus = SelectionEnd{b, std::nullopt, b_offset};
    }
    Page page;
    NodeId first = 0, second = 0, third = 0;
};

TEST_F(SelectionTest, RangesAcrossParagraphsInDocumentOrder) {
    select(first, 6, third, 5);
    std::vector<SelectionRange> across{{first, 6, 10}, {second, 0, 11}, {third, 0, 5}};
    EXPECT_EQ(page.doc.text_selection_ranges(), across);
    EXPECT_EQ(page.doc.get_selected_text(), "para second para third");
    select(third, 5, first, 6);  // dragged backwards
    EXPECT_EQ(page.doc.text_selection_ranges(), across);

    select(second, 3, second, 3);
    EXPECT_TRUE(page.doc.text_selection_ranges().empty());
    EXPECT_EQ(page.doc.get_selected_text(), std::nullopt);
    select(second, 9, second, 2);
    EXPECT_EQ(page.doc.get_selected_text(), "cond pa");

    // Starting at the very end of one paragraph and ending at the start of another adds nothing
    // for either.
    select(first, 10, third, 0);
    EXPECT_EQ(page.doc.text_selection_ranges(), (std::vector<SelectionRange>{{second, 0, 11}}));
}

TEST_F(SelectionTest, ADragSelectsFromThePressToThePointer) {
    testing::Recorder recorder(page);
    auto x_of = [&](NodeId p, std::size_t offset) {
        const auto& layout = *page.doc.node(p).expect_element_data().inline_layout_data;
        return layout.cursor_rect(offset, rich_text::Affinity::Downstream, 1).x0 + 0.5f;
    };
    testing::send(page, recorder, testing::press_at(x_of(first, 6), 10));
    testing::send(page, recorder, testing::move_to(x_of(second, 3), 50, 1));
    EXPECT_EQ(page.doc.get_selected_text(), "para sec");
    testing::send(page, recorder, testing::move_to(x_of(third, 2), 90, 1));
    testing::send(page, recorder, testing::release_at(x_of(third, 2), 90));
    EXPECT_EQ(page.doc.get_selected_text(), "para second para th");
    // Moving without a button held leaves it; a new press on text starts again.
    testing::send(page, recorder, testing::move_to(x_of(first, 1), 10));
    EXPECT_EQ(page.doc.get_selected_text(), "para second para th");
    testing::send(page, recorder, testing::press_at(x_of(second, 1), 50));
    EXPECT_EQ(page.doc.get_selected_text(), std::nullopt);
}

TEST_F(SelectionTest, AnAnonymousBlockEndSurvivesTheBlockBeingRebuilt) {
    // A block holding text next to a nested block: the text lives in an anonymous block.
    NodeId holder = page.add(page.body, "div", {}, {0, 120, 400, 80});
    auto make_anonymous = [&] {
        auto& nodes = page.doc.nodes();
        NodeId id = nodes.insert(Node::create(&nodes, nodes.next_free_id(), NodeKind::AnonymousBlock,
                                              ElementData(QualName::html("div"), {}), page.doc.style_lock()));
        Node& anon = page.doc.node(id);
        anon.parent = holder;
        anon.layout_parent = holder;
        anon.flags |= kFlagInlineRoot;
        auto fonts = page.doc.font_context().lock();
        rich_text::TextStyle style;
        style.font_family = {std::string("Outfit")};
        anon.expect_element_data().inline_layout_data = std::make_unique<rich_text::TextLayout>(
            rich_text::layout_plain_text(*fonts, page.doc.layout_context(), "loose text", style, 1.0f));
        return id;
    };
    NodeId nested = page.add(holder, "p", {}, {0, 40, 400, 30});
    NodeId anon = make_anonymous();
    page.doc.node(holder).layout_children = std::vector<NodeId>{anon, nested};
    page.doc.text_selection.anchor = SelectionEnd{first, std::nullopt, 0};
    page.doc.text_selection.focus = SelectionEnd{holder, 0, 5};
    EXPECT_EQ(page.doc.get_selected_text(), "first para second para third para loose");

    // Box construction builds the block again under another id.
    NodeId rebuilt = make_anonymous();
    page.doc.node(holder).layout_children = std::vector<NodeId>{rebuilt, nested};
    page.doc.nodes().remove(anon);
    EXPECT_EQ(page.doc.text_selection_ranges().back(), (SelectionRange{rebuilt, 0, 5}));
    page.doc.node(holder).layout_children = std::vector<NodeId>{nested};  // and gone: nothing left to show
    EXPECT_TRUE(page.doc.text_selection_ranges().empty());
}

}  // namespace
}  // namespace vantor_dom
