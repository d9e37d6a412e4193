/*
 * Checks how a change of computed style turns into damage flags, and how those flags climb the
 * tree and decide which cached layouts are dropped. One test hands two styles straight to
 * compute_layout_damage. Others edit a page, recalculate and read the flags from style_data; the
 * mutator leaves marks there too, so the flags are zeroed between the edit and the recalculation.
 * The last one sets up a small box tree by hand and follows propagate_damage_flags through it.
 */
#include <gtest/gtest.h>

#include "style_page.hpp"
#include "vantor_dom/style/damage.hpp"

namespace vantor_dom {
namespace {

using css_engine::ComputedStyle;
using testing::attr;
using testing::StylePage;

// Expected where a change calls for layout but the boxes can stay, against damage::kAll where they
// must be rebuilt.
constexpr std::uint16_t kRelayoutOnly = 0x0f;

// compute_layout_damage does not settle whether layout is needed at all: a change of colour alone
// also yields kRelayoutOnly here. Its answer separates keeping the boxes from rebuilding them; the
// recalculation in the next test leaves relayout out for a colour.
TEST(Damage, LayoutDamageOfAStyleChange) {
    using Edit = std::function<void(ComputedStyle&)>;
    struct Case {
        const char* change;
        Edit edit;
        bool pseudo;
        std::uint16_t expected;
    } cases[] = {
        {"width",
         [](ComputedStyle& s) {
             s.box.mut().width = css_engine::Size::length(css_engine::LengthPct::from_px(10));
         },
         false, kRelayoutOnly},
        {"display", [](ComputedStyle& s) { s.box.mut().display.inside = css_engine::DisplayInside::Flex; },
         false, damage::kAll},
        {"position", [](ComputedStyle& s) { s.box.mut().position = css_engine::Position::Absolute; }, false,
         damage::kAll},
        {"font size", [](ComputedStyle& s) { s.font.mut().size = 20; }, false, damage::kAll},
        {"scroll container", [](ComputedStyle& s) { s.box.mut().overflow_x = css_engine::Overflow::Auto; },
         false, damage::kAll},
        {"hidden to scroll stays a scroll container",
         [](ComputedStyle& s) { s.box.mut().overflow_x = css_engine::Overflow::Scroll; }, false,
         kRelayoutOnly},
        {"content of an element",
         [](ComputedStyle& s) { s.content.mut().kind = css_engine::ContentGroup::Kind::None; }, false,
         kRelayoutOnly},
        {"content of a pseudo-element",
         [](ComputedStyle& s) { s.content.mut().kind = css_engine::ContentGroup::Kind::None; }, true,
         damage::kAll},
        {"letter spacing",
         [](ComputedStyle& s) {
             s.text.mut().letter_spacing =
                 css_engine::LengthPctNormal{false, css_engine::LengthPct::from_px(2)};
         },
         false, damage::kAll},
        {"colour only", [](ComputedStyle& s) { s.text.mut().color = css_engine::Color::rgb(1, 2, 3); }, false,
         kRelayoutOnly},
    };
    for (const auto& c : cases) {
        ComputedStyle before;
        before.box.mut().display = css_engine::Display::block();
        // The scroll-container cases start from a box that is one (hidden) or is not (visible).
        bool starts_visible = std::string_view(c.change) == "scroll container";
        // The label doubles as a switch. If "scroll container" were reworded, that row would start
        // from Hidden, and its edit to Auto would no longer turn a plain box into a scroll
        // container, which is what its kAll stands for.
        before.box.mut().overflow_x =
            starts_visible ? css_engine::Overflow::Visible : css_engine::Overflow::Hidden;
        ComputedStyle after = before;
        c.edit(after);
        EXPECT_EQ(compute_layout_damage(before, after, c.pseudo), c.expected) << c.change;
    }
}

TEST(Damage, AStyleChangeMarksItsKindOfDamage) {
    StylePage page(
        ".wide { width: 50px } .flex { display: flex } .red { color: rgb(255, 0, 0) }"
        ".ib { display: inline-block } .clip { overflow: hidden }");
    NodeId a = page.add(page.body, "div");
    NodeId b = page.add(page.body, "div");
    NodeId c = page.add(page.body, "div");
    // Not a block container, so no change of boxes; it clips, which moves its baseline.
    NodeId d = page.add(page.body, "span", {attr("class", "ib")});
    // Gives the elements the styles that the second recalculation compares against, and the
    // style_data that the loop over a to d dereferences without a check.
    page.recalc();
    page.doc.nodes().for_each([](const Node& n) {
        if (n.style_data) {
            const_cast<Node&>(n).style_data->damage = 0;
        }
    });
    // Only the restyle's own findings, not the mutator's marks: set the classes, then clear
    // the attribute damage before the recalculation runs.
    page.doc.mutate().set_attribute(a, QualName::plain("class"), "wide");
    page.doc.mutate().set_attribute(b, QualName::plain("class"), "flex");
    page.doc.mutate().set_attribute(c, QualName::plain("class"), "red");
    page.doc.mutate().set_attribute(d, QualName::plain("class"), "ib clip");
    for (NodeId id : {a, b, c, d}) {
        page.doc.node(id).style_data->damage = 0;
    }
    page.recalc();
    EXPECT_EQ(page.doc.node(a).style_data->damage, kRelayoutOnly);
    EXPECT_EQ(page.doc.node(b).style_data->damage, damage::kAll);
    EXPECT_EQ(page.doc.node(c).style_data->damage & damage::kRelayout, 0);  // repaint, no layout
    EXPECT_NE(page.doc.node(c).style_data->damage, 0);
    EXPECT_EQ(page.doc.node(d).style_data->damage, kRelayoutOnly);
}

// A margin moves the box and what follows it, whatever else stays: a change of the margin alone,
// from a class of its own, from the class of the element before it, or from its inline style,
// is laid out again.
TEST(Damage, AMarginOnlyChangeIsLaidOutAgain) {
    // The second rule lets a class on one element change the margin of the next: once `before` has
    // the class first, `after` matches `.first + div`. `before` itself matches neither rule, as
    // the div ahead of it gets the class spaced.
    StylePage page(".spaced { margin: 0 4px } .first + div { margin-top: 6px }");
    NodeId own = page.add(page.body, "div");
    NodeId before = page.add(page.body, "div");
    NodeId after = page.add(page.body, "div");
    NodeId inline_style = page.add(page.body, "div");
    page.recalc();
    page.doc.mutate().set_attribute(own, QualName::plain("class"), "spaced");
    page.doc.mutate().set_attribute(before, QualName::plain("class"), "first");
    page.doc.mutate().set_style_property(inline_style, "margin-bottom", "2px");
    // Runs after the three edits, so the flags read below come from comparing styles. The pending
    // restyle survives this, since it is not held in the damage flags.
    page.doc.nodes().for_each([](const Node& n) {
        if (n.style_data) {
            const_cast<Node&>(n).style_data->damage = 0;
        }
    });
    page.recalc();
    EXPECT_EQ(page.doc.node(own).style_data->damage, kRelayoutOnly) << "its own class";
    EXPECT_EQ(page.doc.node(after).style_data->damage, kRelayoutOnly) << "the class before it";
    EXPECT_EQ(page.doc.node(inline_style).style_data->damage, kRelayoutOnly) << "its inline style";
    EXPECT_EQ(page.doc.node(before).style_data->damage, 0) << "no rule of its own changed";
}

// A flex container's damage comes up through its layout children; a display: contents element's
// through its DOM children and then its pseudo-elements.
TEST(Damage, PropagationFollowsTheBoxesAndClearsWhatMustBeLaidOutAgain) {
    StylePage page;
    NodeId flex = page.add(page.body, "div");
    NodeId dom_child = page.add(flex, "span");
    NodeId contents = page.add(page.body, "div");
    NodeId inside = page.add(contents, "span");
    NodeId quiet = page.add(page.body, "p");
    page.recalc();
    // The id is read from next_free_id while the node is created, so this node has to be inserted
    // before the next one is created, or both would carry the same id.
    NodeId anonymous = page.doc.nodes().insert(
        Node::create(&page.doc.nodes(), page.doc.nodes().next_free_id(), NodeKind::AnonymousBlock,
                     ElementData(QualName::html("div"), {}), page.doc.style_lock()));
    NodeId before = page.doc.nodes().insert(
        Node::create(&page.doc.nodes(), page.doc.nodes().next_free_id(), NodeKind::Element,
                     ElementData(QualName::html("span"), {}), page.doc.style_lock()));
    page.doc.node(anonymous).style_data.emplace();
    page.doc.node(before).style_data.emplace();
    page.doc.node(flex).display_kind = {DisplayOuter::Block, DisplayInner::Flex};
    // The container's one box is the anonymous block. dom_child stays its DOM child but is left
    // out here, so the expectations can tell the two routes apart.
    page.doc.node(flex).layout_children = std::vector<NodeId>{anonymous};
    page.doc.node(contents).display_kind = {DisplayOuter::Contents, DisplayInner::Flow};
    page.doc.node(contents).layout_children = std::vector<NodeId>{};
    page.doc.node(contents).before = before;
    page.doc.nodes().for_each([](const Node& n) {
        auto& node = const_cast<Node&>(n);
        if (node.style_data) {
            node.style_data->damage = 0;
        }
        // A placeholder result makes each cache non-empty, so an empty one afterwards shows that
        // propagation cleared it.
        node.layout_cache.store(box_layout::LayoutRequest{}, box_layout::LayoutResult{});
    });
    auto cached = [&](NodeId id) { return !page.doc.node(id).layout_cache.is_empty(); };

    page.doc.node(dom_child).style_data->damage = damage::kAll;  // not a box of the flex container
    page.doc.node(anonymous).style_data->damage = damage::kRelayout;
    page.doc.node(before).style_data->damage = damage::kRepaint;
    // Relayout climbs from the anonymous block through flex to body, repaint from the `before`
    // node through contents to body, where the two join. The return value still carries relayout
    // to the parent although flex itself drops that flag once its cache is cleared.
    std::uint16_t root = page.doc.propagate_damage_flags(page.html);
    EXPECT_EQ(root, damage::kRelayout | damage::kRepaint);
    EXPECT_EQ(page.doc.node(flex).style_data->damage, 0);  // relayout is consumed where it clears
    EXPECT_FALSE(cached(flex));
    EXPECT_FALSE(cached(page.body));
    EXPECT_TRUE(cached(contents));  // repaint only
    EXPECT_EQ(page.doc.node(contents).style_data->damage, damage::kRepaint);
    EXPECT_TRUE(cached(quiet));
    EXPECT_TRUE(cached(dom_child));  // never visited
    (void)inside;

    // Box reconstruction below implies relayout all the way up.
    page.doc.node(inside).style_data->damage = damage::kAll;
    // Works on the state the first call left: contents was still cached then, so the empty cache
    // below is this call's doing. The same kAll on dom_child reached no ancestor, but a display:
    // contents element is walked through its DOM children, and `inside` is one.
    EXPECT_EQ(page.doc.propagate_damage_flags(page.html) & 0x7f, damage::kAll);
    EXPECT_FALSE(cached(contents));
    EXPECT_EQ(page.doc.node(contents).style_data->damage, damage::kAll & ~damage::kRelayout);
}

}  // namespace
}  // namespace vantor_dom
