/*
 * Builds small pages with StylePage, changes them and checks what the next style recalculation
 * did. Computed values show that the result is right, and the counters in style_recalc_stats()
 * show how much work it took. `traversals` adds up over the document's life, so tests compare it
 * with an earlier reading, while `styled`, `visited` and `from_sibling` describe the latest
 * recalculation. A test that needs to know which elements were restyled takes a watch() after one
 * recalculation and before the change, then asks it after the next. Hover tests must link layout
 * parents first.
 */
#include <gtest/gtest.h>

#include "style_page.hpp"
#include "vantor_dom/focus.hpp"

namespace vantor_dom {
namespace {

using testing::attr;
using testing::StylePage;

TEST(StyleRecalc, FirstPassStylesEveryElementAndAnIdleFrameWalksNothing) {
    // Both rules reach the page as the user-agent sheet, since no author sheet is given here.
    StylePage page("p { color: rgb(1, 2, 3) } body { margin: 8px }");
    NodeId p = page.add(page.body, "p");
    NodeId text = page.text(p, "hello");
    page.recalc();
    EXPECT_EQ(page.value(p, "color"), "rgb(1, 2, 3)");
    EXPECT_EQ(page.value(page.body, "margin-top"), "8px");
    // An element styled for the first time reports full damage.
    EXPECT_EQ(page.doc.node(p).style_data->damage, damage::kAll);
    EXPECT_FALSE(page.doc.node(text).style_data);         // text never gets style data
    EXPECT_EQ(page.doc.style_recalc_stats().styled, 4u);  // html, head, body, p
    EXPECT_FALSE(page.doc.animations_running);

    // `traversals` is cumulative, so idleness means it stays equal to this reading; `visited`
    // belongs to the latest recalculation and must be zero.
    auto traversals = page.doc.style_recalc_stats().traversals;
    for (int frame = 0; frame < 3; ++frame) {
        // The clock moves through 0, 1 and 2, yet with no animation running the passing of time
        // alone must not cause a walk.
        page.recalc(frame);
    }
    EXPECT_EQ(page.doc.style_recalc_stats().traversals, traversals);
    EXPECT_EQ(page.doc.style_recalc_stats().visited, 0u);
}

// Siblings that rules see alike share what they matched; a sibling that differs in state,
// attributes, style attribute, form state or content (where a rule reads content) gets its own.
TEST(StyleRecalc, SiblingsAlikeShareMatchesAndEveryDifferenceKeepsItsOwn) {
    // Each rule reads one kind of difference: state, attribute, link, form state or content. The
    // more specific selectors win over the bare `span` and `em` rules, so a wrongly shared match
    // shows up as a wrong color.
    StylePage page(R"(
        span { color: rgb(0, 0, 1) }
        span:hover { color: rgb(0, 0, 2) }
        span[data-x] { color: rgb(0, 0, 3) }
        a:link { color: rgb(0, 0, 4) }
        input:checked { color: rgb(0, 0, 5) }
        input:disabled { color: rgb(0, 0, 6) }
        em { color: rgb(0, 0, 1) }
        em:empty { color: rgb(0, 0, 7) }
    )");
    NodeId p = page.add(page.body, "p");
    std::vector<NodeId> plain;
    for (int i = 0; i < 3; ++i) {
        plain.push_back(page.add(p, "span"));
    }
    // The next three spans each differ in one way from the plain ones. The span after them is
    // plain again, which shows that sharing is not limited to the directly preceding sibling.
    NodeId hovered = page.add(p, "span");
    NodeId attributed = page.add(p, "span", {attr("data-x", "")});
    NodeId inline_styled = page.add(p, "span", {attr("style", "color: rgb(0, 0, 8)")});
    NodeId after = page.add(p, "span");
    NodeId bare_link = page.add(p, "a");
    NodeId link = page.add(p, "a", {attr("href", "#x")});
    NodeId box = page.add(p, "input", {attr("type", "checkbox")});
    // Ticked by the user: the same attributes as `box`, the state only in its form data (which
    // box construction makes; a page that is only styled has none unless given it).
    NodeId checked = page.add(p, "input", {attr("type", "checkbox")});
    // The two boxes have equal attributes, so only this form data can tell them apart. It has to
    // be in place before the recalculation that matches `:checked`.
    page.doc.node(box).expect_element_data().special_data = CheckboxData{false};
    page.doc.node(checked).expect_element_data().special_data = CheckboxData{true};
    NodeId disabled = page.add(p, "input", {attr("type", "checkbox"), attr("disabled", "")});
    NodeId full = page.add(p, "em");
    page.text(full, "word");
    NodeId empty = page.add(p, "em");
    // Hover climbs through layout parents, so the links are made once the whole tree stands and
    // before the hover is set.
    page.link_layout_parents();
    // If the hover reported no change, the color expected of the hovered span would mean nothing,
    // so the test stops here.
    ASSERT_TRUE(set_hover_to_hit(page.doc, hovered, false));
    page.recalc();
    // The second and third plain spans and the one after the styled one; nothing else.
    EXPECT_EQ(page.doc.style_recalc_stats().from_sibling, 3u);
    for (NodeId id : plain) {
        EXPECT_EQ(page.value(id, "color"), "rgb(0, 0, 1)");
    }
    // A link without href does not match `:link`, and the unticked box matches no rule, so both
    // keep the initial black. The style attribute beats the `span` rule.
    const std::pair<NodeId, const char*> expected[] = {
        {hovered, "rgb(0, 0, 2)"}, {attributed, "rgb(0, 0, 3)"}, {inline_styled, "rgb(0, 0, 8)"},
        {after, "rgb(0, 0, 1)"},   {bare_link, "rgb(0, 0, 0)"},  {link, "rgb(0, 0, 4)"},
        {box, "rgb(0, 0, 0)"},     {checked, "rgb(0, 0, 5)"},    {disabled, "rgb(0, 0, 6)"},
        {full, "rgb(0, 0, 1)"},    {empty, "rgb(0, 0, 7)"},
    };
    for (const auto& [id, color] : expected) {
        EXPECT_EQ(page.value(id, "color"), color) << page.doc.node(id).expect_element_data().name.local;
    }
}

// Each change restyles exactly the elements that a selector can see it through.
TEST(StyleRecalc, ChangesRestyleOnlyWhatTheirSelectorsReach) {
    // Each rule depends on a different kind of change, so every case below should reach just the
    // elements its own rule can see.
    StylePage page(R"(
        .on .inner { color: rgb(255, 0, 0) }
        .card:hover { background-color: rgb(0, 0, 255) }
        button:disabled { opacity: 0.5 }
        [data-x="1"] + p { color: rgb(0, 128, 0) }
        input:focus { outline-color: rgb(255, 0, 0) }
        .big { font-size: 30px }
    )");
    // The body holds two branches: the card with a span, two buttons and a paragraph, and the
    // wrapper with a span, an input and a `b`. A change in one branch can thus be seen to leave
    // the other alone.
    NodeId card = page.add(page.body, "div", {attr("class", "card")});
    NodeId inner = page.add(card, "span", {attr("class", "inner")});
    NodeId b1 = page.add(card, "button");
    NodeId b2 = page.add(card, "button");
    NodeId p = page.add(card, "p");
    NodeId wrap = page.add(page.body, "div");
    NodeId deep = page.add(wrap, "span", {attr("class", "inner")});
    NodeId input = page.add(wrap, "input");
    NodeId under = page.add(wrap, "b");
    page.link_layout_parents();
    page.recalc();

    // The cases run in order on one page and build on each other: the paragraph is still green in
    // the last case because the button before it kept data-x. `restyled` must list ids in
    // ascending order, as the watch reads them from a map.
    struct Case {
        const char* change;
        std::function<void()> apply;
        std::vector<NodeId> restyled;
        NodeId probe;
        const char* property;
        const char* value;
    } cases[] = {
        {"class reaching descendants",
         [&] { page.doc.mutate().set_attribute(page.body, QualName::plain("class"), "on"); },
         {inner, deep},
         deep,
         "color",
         "rgb(255, 0, 0)"},
        // The whole chain gains the hover bit, but only the card has a :hover rule.
        {"hover on a child of the card",
         [&] { set_hover_to_hit(page.doc, inner, false); },
         {card},
         card,
         "background-color",
         "rgb(0, 0, 255)"},
        // The card stays hovered: only the two children change, and no rule sees them.
        {"hover moving to a sibling",
         [&] { set_hover_to_hit(page.doc, b2, false); },
         {},
         card,
         "background-color",
         "rgb(0, 0, 255)"},
        {"disabled on a button",
         [&] { page.doc.mutate().set_attribute(b1, QualName::plain("disabled"), ""); },
         {b1},
         b1,
         "opacity",
         "0.5"},
        {"attribute seen by a sibling combinator",
         [&] { page.doc.mutate().set_attribute(b2, QualName::plain("data-x"), "1"); },
         {p},
         p,
         "color",
         "rgb(0, 128, 0)"},
        {"focus", [&] { set_focus_to(page.doc, input); }, {input}, input, "outline-color", "rgb(255, 0, 0)"},
        {"style attribute",
         [&] { page.doc.mutate().set_style_property(deep, "width", "5px"); },
         {deep},
         deep,
         "width",
         "5px"},
        {"inherited change reaches the children",
         [&] { page.doc.mutate().set_attribute(wrap, QualName::plain("class"), "big"); },
         {wrap, deep, input, under},
         under,
         "font-size",
         "30px"},
        {"class nobody selects",
         [&] { page.doc.mutate().set_attribute(p, QualName::plain("class"), "x"); },
         {},
         p,
         "color",
         "rgb(0, 128, 0)"},
    };
    for (const auto& c : cases) {
        // The watch is taken anew for each case, so it holds the records left by the previous
        // recalculation and sees only this case's change.
        auto watch = page.watch();
        c.apply();
        page.recalc();
        EXPECT_EQ(watch.after(page.doc), c.restyled) << c.change;
        // The count must agree with the list: the inherited font size gives 4, the wrapper and its
        // three children, and a class that no selector names gives 0.
        EXPECT_EQ(page.doc.style_recalc_stats().styled, c.restyled.size()) << c.change;
        EXPECT_EQ(page.value(c.probe, c.property), c.value) << c.change;
    }
}

TEST(StyleRecalc, AChildListChangeRestylesTheParentsSubtree) {
    // `li:first-child` is more specific than `li`, so it wins although it comes first. An item
    // turns black only when it stops being the first child.
    StylePage page("li:first-child { color: rgb(255, 0, 0) } li { color: rgb(0, 0, 0) }");
    NodeId list = page.add(page.body, "ul");
    NodeId first = page.add(list, "li");
    NodeId other = page.add(page.body, "p");
    page.recalc();
    auto watch = page.watch();
    // The item is created detached and joins the list only with the insertion below.
    NodeId fresh = page.doc.mutate().create_element(QualName::html("li"), {});
    {
        // The block ends the mutator's life before styles are recalculated.
        auto m = page.doc.mutate();
        NodeId one[] = {fresh};
        m.insert_nodes_before(first, one);
    }
    page.recalc();
    EXPECT_EQ(page.value(fresh, "color"), "rgb(255, 0, 0)");
    EXPECT_EQ(page.value(first, "color"), "rgb(0, 0, 0)");
    auto restyled = watch.after(page.doc);
    // The list and its old item are restyled, while the paragraph beside the list keeps its
    // record.
    EXPECT_EQ(restyled, (std::vector<NodeId>{list, first}));  // the new element was not watched
    EXPECT_EQ(std::count(restyled.begin(), restyled.end(), other), 0);
}

TEST(StyleRecalc, FinishedTransitionsLeaveAndTheDocumentGoesIdle) {
    StylePage page("div { transition: opacity 1s linear } .faded { opacity: 0 }");
    NodeId div = page.add(page.body, "div");
    // This pass gives the div an opacity of 1 to start from. Without an earlier style the class
    // would simply set 0 and no transition would run.
    page.recalc(0);
    page.doc.mutate().set_attribute(div, QualName::plain("class"), "faded");
    page.recalc(10);  // the change starts the transition at time 10
    EXPECT_TRUE(page.doc.animations_running);
    // Halfway through the second that began at 10, linear timing gives 1 - 0.5 = 0.5.
    page.recalc(10.5);
    EXPECT_EQ(page.value(div, "opacity"), "0.5");
    EXPECT_TRUE(page.doc.animations_running);
    // At 11 the full second has passed, so the end value holds and the document stops asking for
    // frames.
    page.recalc(11);
    EXPECT_EQ(page.value(div, "opacity"), "0");
    EXPECT_FALSE(page.doc.animations_running);
    // Taken after the transition has ended, so the frames at 12 and 13 must leave it unchanged.
    auto traversals = page.doc.style_recalc_stats().traversals;
    page.recalc(12);
    page.recalc(13);
    EXPECT_EQ(page.doc.style_recalc_stats().traversals, traversals);
}

TEST(StyleRecalc, AFinishedAnimationThatFillsHoldsStillWithoutRestyling) {
    StylePage page(
        "@keyframes grow { from { width: 0px } to { width: 100px } } div { animation: grow 1s linear "
        "forwards }");
    NodeId div = page.add(page.body, "div");
    page.recalc(0);
    // Half of the one-second run gives half of 100px.
    page.recalc(0.5);
    EXPECT_EQ(page.value(div, "width"), "50px");
    // Time 2 lies past the end, and `forwards` keeps the last keyframe's 100px.
    page.recalc(2);
    EXPECT_EQ(page.value(div, "width"), "100px");
    auto traversals = page.doc.style_recalc_stats().traversals;
    // The fill still decides the width, but its value no longer changes with time, so this frame
    // needs no walk.
    page.recalc(3);
    EXPECT_EQ(page.doc.style_recalc_stats().traversals, traversals);
    EXPECT_EQ(page.value(div, "width"), "100px");
}

TEST(StyleRecalc, TheStyleLockComesFromTheDocumentNotFromNodeOne) {
    StylePage page("p { color: rgb(1, 2, 3) }");
    // The test only has a point while the first root sits in slot 1, so it checks that before
    // going on.
    ASSERT_EQ(page.html, 1u);
    page.recalc();
    // Replace the whole tree: node 1 goes, and a new root takes another slot first.
    NodeId spare = page.doc.mutate().create_element(QualName::html("div"), {});
    page.doc.mutate().remove_node(page.html);
    // Parent 0 is the document itself. From here on page.html and page.body name the removed tree
    // and must not be used.
    NodeId root = page.add(0, "html");
    NodeId p = page.add(root, "p");
    ASSERT_NE(root, 1u);
    // Slot 1 may be empty or reused, but it must not hold an element with a parent, or styling
    // could still succeed by way of node 1.
    ASSERT_FALSE(page.doc.nodes().contains(1) && page.doc.node(1).kind == NodeKind::Element &&
                 page.doc.node(1).parent);
    page.recalc();
    EXPECT_EQ(page.value(p, "color"), "rgb(1, 2, 3)");
    (void)spare;
}

TEST(StyleRecalc, SnapshotsOfRemovedNodesGoWithTheMap) {
    StylePage page(".x { color: rgb(1, 2, 3) }");
    NodeId p = page.add(page.body, "p");
    page.recalc();
    // The class changes and the node goes with no recalculation in between, so the change is still
    // pending when its element leaves the tree.
    page.doc.mutate().set_attribute(p, QualName::plain("class"), "x");
    page.doc.mutate().remove_node(p);
    page.recalc();
    // The pass must empty the map even for an entry whose node it can no longer reach.
    EXPECT_TRUE(page.doc.snapshots().empty());
}

}  // namespace
}  // namespace vantor_dom

namespace vantor_dom {
namespace {

using testing::attr;
using testing::StylePage;

TEST(StyleRecalc, ViewportChangesRestyleOnlyWhenAnAnswerChanges) {
    StylePage page(R"(
        p { color: rgb(0, 0, 0) }
        @media (prefers-color-scheme: dark) { p { color: rgb(255, 255, 255) } }
        @media (min-width: 1000px) { .wide { color: rgb(1, 1, 1) } }
    )");
    NodeId p = page.add(page.body, "p");
    NodeId wide = page.add(page.body, "div", {attr("class", "wide")});
    page.recalc();
    // This copy collects the edits: each case changes it further and hands the whole of it to the
    // document, so dark mode stays on in the later cases.
    auto viewport = page.doc.viewport();
    auto traversals = [&] { return page.doc.style_recalc_stats().traversals; };
    // The page starts 800 wide. At 900 the 1000px query still fails, at 1200 it matches, and at
    // scale 2 the width counts as 1200 / 2 = 600, so it fails again. The wide div is not a `p`, so
    // the dark rule leaves it alone.
    struct Case {
        const char* change;
        std::function<void(dom_types::Viewport&)> edit;
        bool restyles;
        NodeId probe;
        const char* color;
    } cases[] = {
        {"nothing", [](dom_types::Viewport&) {}, false, p, "rgb(0, 0, 0)"},
        {"dark scheme", [](dom_types::Viewport& v) { v.color_scheme = dom_types::ColorScheme::Dark; }, true,
         p, "rgb(255, 255, 255)"},
        {"a size no query sees", [](dom_types::Viewport& v) { v.window_width = 900; }, false, wide,
         "rgb(0, 0, 0)"},
        {"a size past a query", [](dom_types::Viewport& v) { v.window_width = 1200; }, true, wide,
         "rgb(1, 1, 1)"},
        {"the scale brings it back", [](dom_types::Viewport& v) { v.scale = 2; }, true, wide, "rgb(0, 0, 0)"},
    };
    for (const auto& c : cases) {
        auto before = traversals();
        c.edit(viewport);
        page.doc.set_viewport(viewport);
        page.recalc();
        // One changed answer costs one traversal, and unchanged answers cost none.
        EXPECT_EQ(traversals() - before, c.restyles ? 1u : 0u) << c.change;
        EXPECT_EQ(page.value(c.probe, "color"), c.color) << c.change;
    }
}

TEST(StyleRecalc, ViewportUnitsFollowTheViewportSize) {
    StylePage page(".half { width: 50vw }");
    NodeId rule = page.add(page.body, "div", {attr("class", "half")});
    NodeId inline_style = page.add(page.body, "div", {attr("style", "height: 10vh")});
    page.recalc();
    // 50vw of 800 is 400px, and 10vh of 600 is 60px.
    EXPECT_EQ(page.value(rule, "width"), "400px");
    EXPECT_EQ(page.value(inline_style, "height"), "60px");
    {
        // Both sizes change through one guard, whose scope ends before the recalculation.
        auto guard = page.doc.viewport_mut();
        guard->window_width = 1000;
        guard->window_height = 200;
    }
    page.recalc();
    // 50vw of 1000 is 500px, and 10vh of 200 is 20px, so units in a rule and in a style attribute
    // both follow.
    EXPECT_EQ(page.value(rule, "width"), "500px");
    EXPECT_EQ(page.value(inline_style, "height"), "20px");

    // Here the rule uses a percentage, so the style attribute on the div is the one place with a
    // viewport unit.
    StylePage plain(".half { width: 50% }");
    plain.add(plain.body, "div", {attr("style", "height: 10vh")});
    plain.recalc();
    // The div is the body's only child, and it is removed after a pass that resolved its 10vh.
    plain.doc.mutate().remove_node(plain.doc.node(plain.body).children.front());
    plain.recalc();
    // Read after the removal has been processed, so a later rise could only come from the new
    // width.
    auto before = plain.doc.style_recalc_stats().traversals;
    plain.doc.viewport_mut()->window_width = 1000;  // no element left that uses viewport units
    plain.recalc();
    EXPECT_EQ(plain.doc.style_recalc_stats().traversals, before);
}

}  // namespace
}  // namespace vantor_dom
