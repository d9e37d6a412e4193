// Invalidation and the restyle traversal: a change restyles exactly the elements whose
// selectors depend on it, and a frame without change restyles nothing.
#include <gtest/gtest.h>

#include "css_engine/restyle.hpp"
#include "css_engine/serialize.hpp"
#include "test_support.hpp"
#include "test_tree.hpp"

namespace css_engine {
namespace {

using testing::read_fixture;
using testing::read_launcher_sheet;
using testing::rgb;
using testing::TestTree;

class Restyle : public ::testing::Test {
  protected:
    void SetUp() override {
        SheetParseOptions ua;
        ua.origin = Origin::UserAgent;
        stylist.append_sheet(parse_stylesheet(read_fixture("ua_subset.css"), ua));
        stylist.append_sheet(parse_stylesheet(read_launcher_sheet(), ua));
        stylist.append_sheet(
            parse_stylesheet("[data-mode=busy] { opacity: 0.5 }\n"
                             ".marker + div { color: red }\n"
                             ".theme-dark { color: #000 }\n"
                             "#picked { outline: 1px solid red }\n"));
        html = t.add(0, "html");
        body = t.add(html, "body");
        main = t.add(body, "main", {{"class", "launcher"}});
        track = t.add(main, "div", {{"class", "progress-track"}});
        value = t.add(track, "div", {{"class", "progress-value"}});
        footer = t.add(main, "footer");
        first = t.add(footer, "div");
        second = t.add(footer, "div");
        ElementId actions = t.add(footer, "div", {{"class", "actions"}});
        update = t.add(actions, "button", {{"class", "secondary"}});
        run = t.add(actions, "button");
    }

    std::size_t frame() {
        for (ElementId e = 1; e <= t.size(); ++e)
            t.node(e).data.restyled = false;
        return restyle(stylist, t).styled;
    }
    std::vector<ElementId> restyled() const {
        std::vector<ElementId> out;
        for (ElementId e = 1; e <= t.size(); ++e) {
            if (t.node(e).data.restyled)
                out.push_back(e);
        }
        return out;
    }

    Stylist stylist{Device{"screen", 620, 330, 1, ColorScheme::Light, nullptr}};
    TestTree t;
    ElementId html, body, main, track, value, footer, first, second, update, run;
};

TEST_F(Restyle, FirstFrameStylesEverythingAndAnIdleFrameNothing) {
    EXPECT_EQ(frame(), t.size());
    RestyleStats idle = restyle(stylist, t);
    EXPECT_EQ(idle.styled, 0u);
    EXPECT_EQ(idle.visited, 0u);
    // The descendants hint on an element covers its whole subtree, not only its children.
    t.style_data(body).hint |= restyle_hint::kSubtree;
    t.mark_dirty_descendants(html);
    EXPECT_EQ(frame(), t.size() - 1);
}

TEST_F(Restyle, SheetChangesRestyleTheDocument) {
    frame();
    auto extra = parse_stylesheet("footer { color: rgb(1, 2, 3) }");
    stylist.append_sheet(extra);
    // A style query in between flushes the sheets first; the next frame still sees the change.
    stylist.compute_style(t, footer, {t.node(main).data.primary.get(), t.node(html).data.primary.get()});
    EXPECT_EQ(frame(), t.size());
    EXPECT_EQ(rgb(t.node(footer).data.primary->text->color), "rgb(1, 2, 3)");
    EXPECT_EQ(frame(), 0u);
    EXPECT_TRUE(stylist.remove_sheet(extra.get()));
    EXPECT_EQ(frame(), t.size());
    EXPECT_EQ(rgb(t.node(footer).data.primary->text->color), "rgb(244, 247, 251)");  // inherited again
}

TEST_F(Restyle, StateChangesRestyleOnlyTheDependentElement) {
    frame();
    t.change_state(run, element_state::kHover, 0);
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(restyled(), std::vector<ElementId>{run});
    // The way down to it is walked without styling.
    for (ElementId e : {html, body, main, footer})
        EXPECT_TRUE(t.node(e).data.traversed_without_styling) << e;
    EXPECT_FALSE(t.node(run).data.traversed_without_styling);
    EXPECT_EQ(rgb(t.node(run).data.primary->background->color), "rgb(28, 75, 98)");
    EXPECT_EQ(t.node(run).data.damage & damage::kRepaint, damage::kRepaint);

    t.change_state(update, element_state::kDisabled, element_state::kEnabled);
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(restyled(), std::vector<ElementId>{update});
    EXPECT_EQ(rgb(t.node(update).data.primary->text->color), "rgb(95, 107, 124)");

    // Focus is a state no rule here looks at.
    t.change_state(run, element_state::kFocus, 0);
    EXPECT_EQ(frame(), 0u);
}

TEST_F(Restyle, ClassChangesFollowTheRulesThatUseTheClass) {
    frame();
    // `.progress-track.indeterminate .progress-value`: the track and the value below it.
    t.change_attr(track, "class", "progress-track indeterminate");
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(restyled(), std::vector<ElementId>{value});
    EXPECT_EQ(t.node(value).data.primary->box->width, Size::length(LengthPct::from_fraction(0.38f)));

    // A class that no rule mentions restyles nothing.
    t.change_attr(first, "class", "unused");
    EXPECT_EQ(frame(), 0u);

    // `.marker + div` reaches the next sibling only.
    t.change_attr(first, "class", "marker");
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(restyled(), std::vector<ElementId>{second});
    EXPECT_EQ(rgb(t.node(second).data.primary->text->color), "rgb(255, 0, 0)");
}

// A sibling combinator further out than the subject's own: the class reaches the children of a
// later sibling.
TEST_F(Restyle, ClassChangesReachInsideTheLaterSiblingsARuleNames) {
    stylist.append_sheet(parse_stylesheet(".flag ~ .actions > button { color: rgb(1, 2, 3) }"));
    frame();
    t.change_attr(first, "class", "flag");
    EXPECT_EQ(frame(), 2u);
    EXPECT_EQ(restyled(), (std::vector<ElementId>{update, run}));
    EXPECT_EQ(rgb(t.node(run).data.primary->text->color), "rgb(1, 2, 3)");
    t.change_attr(first, "class", "");
    EXPECT_EQ(frame(), 2u);
    EXPECT_NE(rgb(t.node(run).data.primary->text->color), "rgb(1, 2, 3)");
}

TEST_F(Restyle, InheritedChangesReachTheSubtree) {
    frame();
    t.change_attr(footer, "class", "theme-dark");
    EXPECT_EQ(frame(), 6u);  // the footer and its five element descendants
    EXPECT_EQ(rgb(t.node(first).data.primary->text->color), "rgb(0, 0, 0)");
    // The buttons set their own colour; their inherited record is rebuilt all the same.
    EXPECT_EQ(rgb(t.node(run).data.primary->text->color), "rgb(234, 250, 255)");
}

TEST_F(Restyle, AttributeAndIdChanges) {
    frame();
    t.change_attr(main, "data-mode", "idle");
    EXPECT_EQ(frame(), 1u);  // [data-mode=busy] might have matched: checked again
    EXPECT_EQ(t.node(main).data.primary->effects->opacity, 1);
    t.change_attr(main, "data-mode", "busy");
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(t.node(main).data.primary->effects->opacity, 0.5f);
    EXPECT_NE(t.node(main).data.damage & damage::kStackingContext, 0);
    t.change_attr(main, "data-other", "x");
    EXPECT_EQ(frame(), 0u);
    t.change_attr(second, "id", "picked");
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(t.node(second).data.primary->outline->width, 1);
}

TEST_F(Restyle, DeepTreesDoNotExhaustTheStack) {
    ElementId parent = value;
    for (int i = 0; i < 20000; ++i)
        parent = t.add(parent, "div");
    EXPECT_EQ(frame(), t.size());
}

}  // namespace
}  // namespace css_engine

namespace css_engine {
namespace {

using testing::TestTree;

// :has() restyles the anchors a change can reach, not the whole tree.
class HasInvalidation : public ::testing::Test {
  protected:
    void SetUp() override {
        stylist.append_sheet(
            parse_stylesheet(".card:has(.badge:hover) { background-color: red }\n"
                             ".row:has(> .selected) .label { color: blue }\n"
                             "li:has(+ li.next) { color: green }\n"
                             "p:has(~ .late) { color: gray }\n"
                             ".panel:has(.open .item) { background-color: teal }\n"));
        html = t.add(0, "html");
        for (int i = 0; i < 2; ++i) {
            card[i] = t.add(html, "div", {{"class", "card"}});
            ElementId inner = t.add(card[i], "div", {{"class", "inner"}});
            badge[i] = t.add(inner, "span", {{"class", "badge"}});
        }
        row = t.add(html, "div", {{"class", "row"}});
        cell = t.add(row, "div");
        label = t.add(row, "span", {{"class", "label"}});
        list = t.add(html, "ul");
        for (auto& it : items)
            it = t.add(list, "li");
        panel = t.add(html, "div", {{"class", "panel"}});
        ElementId wrap = t.add(panel, "div");
        item = t.add(wrap, "div", {{"class", "item"}});
        restyle(stylist, t);
    }
    std::vector<ElementId> frame() {
        for (ElementId e = 1; e <= t.size(); ++e)
            t.node(e).data.restyled = false;
        restyle(stylist, t);
        std::vector<ElementId> out;
        for (ElementId e = 1; e <= t.size(); ++e) {
            if (t.node(e).data.restyled)
                out.push_back(e);
        }
        return out;
    }
    std::string color(ElementId e) { return rgb(t.node(e).data.primary->text->color); }
    std::string background(ElementId e) { return rgb(t.node(e).data.primary->background->color); }

    Stylist stylist;
    TestTree t;
    ElementId html, card[2], badge[2], row, cell, label, list, items[4], panel, item;
};

TEST_F(HasInvalidation, DescendantStateRestylesOnlyItsAnchor) {
    t.change_state(badge[1], element_state::kHover, 0);
    EXPECT_EQ(frame(), std::vector<ElementId>{card[1]});
    EXPECT_EQ(background(card[1]), "rgb(255, 0, 0)");
    EXPECT_EQ(background(card[0]), "rgba(0, 0, 0, 0)");
    t.change_state(badge[1], 0, element_state::kHover);
    EXPECT_EQ(frame(), std::vector<ElementId>{card[1]});
    EXPECT_EQ(background(card[1]), "rgba(0, 0, 0, 0)");
}

TEST_F(HasInvalidation, ChildClassReachesTheAnchorsDescendantsThatDependOnIt) {
    t.change_attr(cell, "class", "selected");
    // The row itself has no rule of its own that changed, but its labels do.
    EXPECT_EQ(frame(), std::vector<ElementId>{label});
    EXPECT_EQ(color(label), "rgb(0, 0, 255)");
}

TEST_F(HasInvalidation, SiblingArgumentsReachEarlierSiblings) {
    t.change_attr(items[2], "class", "next");
    EXPECT_EQ(frame(), std::vector<ElementId>{items[1]});
    EXPECT_EQ(color(items[1]), "rgb(0, 128, 0)");
    EXPECT_EQ(color(items[0]), "rgb(0, 0, 0)");
}

TEST_F(HasInvalidation, ChangesInsideTheArgumentsLeftPartWalkUpToTheAnchor) {
    // .open sits on an ancestor of the .item, between it and the panel.
    t.change_attr(t.node(item).parent, "class", "open");
    EXPECT_EQ(frame(), std::vector<ElementId>{panel});
    EXPECT_EQ(background(panel), "rgb(0, 128, 128)");
    // A feature no :has() names restyles nothing.
    t.change_attr(cell, "class", "unrelated");
    EXPECT_TRUE(frame().empty());
}

TEST(HasInvalidationOfChildLists, InsertionsRestyleTheAnchorsAbove) {
    Stylist stylist;
    stylist.append_sheet(
        parse_stylesheet(".card:has(.badge) { background-color: red }\nli:has(+ li) { color: green }"));
    TestTree t;
    ElementId html = t.add(0, "html");
    ElementId card = t.add(html, "div", {{"class", "card"}});
    ElementId inner = t.add(card, "div");
    ElementId list = t.add(html, "ul");
    ElementId first = t.add(list, "li");
    restyle(stylist, t);
    auto insert = [&](ElementId parent, const char* name,
                      std::vector<std::pair<std::string, std::string>> attrs) {
        ElementId e = t.add(parent, name, std::move(attrs));
        // What the document marks itself for a new child: the parent's subtree.
        t.style_data(parent).hint |= restyle_hint::kSubtree;
        t.mark_dirty_descendants(t.parent_element(parent));
        invalidate_child_list_change(stylist, t, parent);
        return e;
    };
    auto frame = [&] {
        for (ElementId e = 1; e <= t.size(); ++e)
            t.node(e).data.restyled = false;
        restyle(stylist, t);
    };
    insert(inner, "span", {{"class", "badge"}});
    frame();
    EXPECT_EQ(rgb(t.node(card).data.primary->background->color), "rgb(255, 0, 0)");
    EXPECT_TRUE(t.node(html).data.restyled);
    EXPECT_FALSE(t.node(first).data.restyled);  // not on the way up, not an earlier sibling of it
    insert(list, "li", {});
    frame();
    EXPECT_EQ(rgb(t.node(first).data.primary->text->color), "rgb(0, 128, 0)");
    // Earlier siblings of the ancestors may anchor a sibling argument: they are looked at again.
    EXPECT_TRUE(t.node(card).data.restyled);
    EXPECT_FALSE(t.node(inner).data.restyled);
}

TEST(HasInvalidationFallback, NestedComplexArgumentsRestyleTheTree) {
    Stylist stylist;
    stylist.append_sheet(parse_stylesheet(".a:has(:is(.b .c)) { color: red }"));
    TestTree t;
    ElementId root = t.add(0, "html");
    ElementId x = t.add(root, "div");
    t.add(root, "div");
    restyle(stylist, t);
    t.change_attr(x, "class", "b");
    EXPECT_EQ(restyle(stylist, t).styled, t.size());
}

}  // namespace
}  // namespace css_engine

namespace css_engine {
namespace {

using testing::TestTree;

// Children read two non-inherited values of their parent while computing: its inner display
// (flex and grid items are blockified) and a legacy justify-items.
TEST(RestyleTraversal, ChildrenFollowTheParentValuesTheyAreComputedFrom) {
    Stylist stylist;
    stylist.append_sheet(
        parse_stylesheet(".flex { display: flex } .legacy { justify-items: legacy center }"));
    TestTree t;
    ElementId root = t.add(0, "html");
    ElementId parent = t.add(root, "div");
    ElementId child = t.add(parent, "span");
    restyle(stylist, t);
    EXPECT_EQ(serialize_display(t.node(child).data.primary->box->display), "inline");
    for (auto [value, display, justify] :
         {std::tuple{"flex", "block", "normal"}, std::tuple{"legacy", "inline", "legacy center"},
          std::tuple{"", "inline", "normal"}}) {
        t.change_attr(parent, "class", value);
        restyle(stylist, t);
        EXPECT_EQ(serialize_display(t.node(child).data.primary->box->display), display) << value;
        EXPECT_EQ(serialize_computed_value(*t.node(child).data.primary, "justify-items"), justify) << value;
    }
}

// Siblings that match the same blocks under one parent share one computed record; another rule,
// a style attribute or another parent gives a record of its own, and a later change of one parent
// leaves the other's children as they were.
TEST(RestyleTraversal, ElementsWithTheSameBlocksAndParentShareOneRecord) {
    Stylist stylist;
    stylist.append_sheet(
        parse_stylesheet(".item { color: rgb(1, 2, 3) } .item:nth-child(2) { color: rgb(4, 5, 6) }"
                         ".warm { font-size: 20px }"));
    TestTree t;
    ElementId root = t.add(0, "html");
    ElementId cold = t.add(root, "div");
    ElementId warm = t.add(root, "div", {{"class", "warm"}});
    std::vector<ElementId> c, w;
    for (int i = 0; i < 4; ++i) {
        c.push_back(t.add(cold, "p", {{"class", "item"}}));
        w.push_back(t.add(warm, "p", {{"class", "item"}}));
    }
    ElementId inline_styled = t.add(cold, "p", {{"class", "item"}, {"style", "margin-left: 1px"}});
    auto style = [&](ElementId e) { return t.node(e).data.primary.get(); };
    RestyleStats first = restyle(stylist, t);
    EXPECT_EQ(first.styled, 12u);
    EXPECT_EQ(first.shared, 4u);  // the third and fourth item of each list
    for (const auto& list : {c, w}) {
        EXPECT_EQ(style(list[0]), style(list[2]));
        EXPECT_EQ(style(list[0]), style(list[3]));
        EXPECT_NE(style(list[0]), style(list[1]));
        EXPECT_EQ(serialize_computed_value(*style(list[1]), "color"), "rgb(4, 5, 6)");
    }
    EXPECT_NE(style(c[0]), style(w[0]));
    EXPECT_NE(style(c[0]), style(inline_styled));
    EXPECT_EQ(serialize_computed_value(*style(inline_styled), "margin-left"), "1px");
    EXPECT_EQ(serialize_computed_value(*style(inline_styled), "color"), "rgb(1, 2, 3)");
    EXPECT_EQ(serialize_computed_value(*style(w[3]), "font-size"), "20px");

    const ComputedStyle* cold_item = style(c[0]);
    t.change_attr(warm, "class", "");
    RestyleStats second = restyle(stylist, t);
    EXPECT_EQ(second.styled, 5u);  // the parent and its four items
    EXPECT_EQ(second.shared, 2u);
    EXPECT_EQ(serialize_computed_value(*style(w[3]), "font-size"), "16px");
    EXPECT_EQ(style(c[0]), cold_item);
    EXPECT_EQ(serialize_computed_value(*style(c[3]), "font-size"), "16px");
}

// Siblings of one name, attributes and state take the rules matched at the one before them, unless
// a rule that may apply reads their place or content: each list holds four such items, and the
// rule of its own marks the ones it picks.
TEST(RestyleTraversal, SiblingsTakeMatchedRulesOnlyWhereNoRuleReadsTheirPlace) {
    Stylist stylist;
    stylist.append_sheet(parse_stylesheet(
        "p, span { color: rgb(0, 0, 1) } span::before { content: 'x' }"
        "#nth p:nth-child(3) { color: rgb(0, 0, 3) } #last p:last-of-type { color: rgb(0, 0, 3) }"
        "#next i + p { color: rgb(0, 0, 3) } #later i ~ p { color: rgb(0, 0, 3) }"
        "#empty p:empty { color: rgb(0, 0, 3) } #has p:has(b) { color: rgb(0, 0, 3) }"
        "#nested p:is(:not(i) + p) { color: rgb(0, 0, 3) } #hover p:hover { color: rgb(0, 0, 3) }"
        "#nth p:nth-child(3)::after { content: 'z' } #up:first-child span { color: rgb(0, 0, 2) }"));
    TestTree t;
    ElementId root = t.add(0, "html");
    struct Case {
        const char* list;
        std::vector<bool> picked;  // which items the list's rule gives rgb(0, 0, 3)
    };
    const std::vector<Case> cases = {
        {"nth", {false, false, true, false}},  {"last", {false, false, false, true}},
        {"next", {false, true, false, false}}, {"later", {false, true, true, true}},
        {"empty", {true, false, true, true}},  {"has", {false, true, false, false}},
        {"nested", {false, true, true, true}}, {"hover", {false, false, true, false}},
    };
    std::vector<std::vector<ElementId>> items;
    for (const Case& c : cases) {
        ElementId list = t.add(root, "div", {{"id", c.list}});
        std::vector<ElementId>& mine = items.emplace_back();
        for (int i = 0; i < 4; ++i) {
            if (i == 1 && (std::string_view(c.list) == "next" || std::string_view(c.list) == "later")) {
                t.add(list, "i");
            }
            mine.push_back(t.add(list, "p"));
            t.node(mine.back()).has_text = std::string_view(c.list) != "empty" || i == 1;
            if (std::string_view(c.list) == "has" && i == 1) {
                t.add(mine.back(), "b");
            }
        }
        if (std::string_view(c.list) == "hover") {
            t.node(mine[2]).state = element_state::kHover;
        }
    }
    ElementId up = t.add(root, "div", {{"id", "up"}});
    std::vector<ElementId> plain;
    for (int i = 0; i < 4; ++i) {
        plain.push_back(t.add(up, "span"));
    }
    // The first list is the first child, so #up is not: its items keep the plain colour. No rule
    // for them reads their place (the :first-child is an ancestor's).
    RestyleStats stats = restyle(stylist, t);
    // Only #up's spans after its first take what a sibling matched: every p may meet a rule that
    // reads its place, so each matches its own.
    EXPECT_EQ(stats.from_sibling, 3u);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        for (std::size_t i = 0; i < 4; ++i) {
            const ComputedStyle& style = *t.node(items[k][i]).data.primary;
            EXPECT_EQ(serialize_computed_value(style, "color"),
                      cases[k].picked[i] ? "rgb(0, 0, 3)" : "rgb(0, 0, 1)")
                << cases[k].list << " item " << i;
        }
    }
    EXPECT_NE(t.node(items[0][2]).data.after, nullptr);
    EXPECT_EQ(t.node(items[0][1]).data.after, nullptr);
    EXPECT_EQ(t.node(items[0][3]).data.after, nullptr);
    for (ElementId p : plain) {
        EXPECT_EQ(serialize_computed_value(*t.node(p).data.primary, "color"), "rgb(0, 0, 1)");
        EXPECT_NE(t.node(p).data.before, nullptr);
    }
}

}  // namespace
}  // namespace css_engine
