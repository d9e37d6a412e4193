// Layout behaviour that differs from a plain reading of how it was first described: each case here
// is a fault that reading had (a stop, a lost result, a wrong box).
#include <gtest/gtest.h>

#include <algorithm>

#include "layout/box_tree.hpp"
#include "layout_support.hpp"
#include "vantor_dom/focus.hpp"
#include "vantor_dom/layout/table_context.hpp"

namespace vantor_dom::testing {
namespace {

using Box = std::array<float, 4>;

class LayoutMends : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fixture_fonts_present()) {
            GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
        }
    }
};

// A child without layout children (an empty block, a text leaf) must not hide the inline roots
// after it.
TEST_F(LayoutMends, CollectInlineRootsKeepsRootsAfterEmptyChildren) {
    LayoutDoc d("body { font: 16px 'DejaVu Sans' }",
                {el("div", {{"id", "b"}},
                    {el("div", {{"id", "empty"}}), el("p", {{"id", "p"}}, {tx("one")}),
                     el("div", {{"id", "e2"}}), el("div", {}, {el("p", {{"id", "q"}}, {tx("two")})})})});
    d.resolve();
    std::vector<NodeId> roots;
    d.doc.collect_inline_roots(d.find("b"), roots);
    EXPECT_EQ(roots, (std::vector<NodeId>{d.find("p"), d.find("q")}));
}

TEST_F(LayoutMends, DebugDumpShowsTheOrderKeyOfEachChild) {
    LayoutDoc d(
        ".f { display: flex } #x { order: 2 } #y { order: -1 } .f::before { content: 'b' }",
        {el("div", {{"class", "f"}, {"id", "f"}}, {el("div", {{"id", "x"}}), el("div", {{"id", "y"}})})});
    d.resolve();
    std::string dump = d.doc.debug_dump_node(d.find("f"));
    // Appended, not joined: GCC 12 at -O3 raises a false -Wrestrict on "(" + a temporary.
    auto entry = [&](const char* id, const char* key) {
        std::string text = "(";
        text += std::to_string(d.find(id));
        text += ", ";
        text += key;
        text += ", ";
        return text;
    };
    EXPECT_NE(dump.find(entry("x", "2")), std::string::npos) << dump;
    EXPECT_NE(dump.find(entry("y", "-1")), std::string::npos) << dump;
    EXPECT_NE(dump.find(", -2147483648, "), std::string::npos) << dump;
}

TEST_F(LayoutMends, ColspanIsClampedAndCellsOutsideRowsArePlaced) {
    LayoutDoc d("td { padding: 0; width: 10px; height: 10px } table { border-spacing: 0 }",
                {el("table", {{"id", "t"}},
                    {el("tr", {},
                        {el("td", {{"id", "zero"}, {"colspan", "0"}}),
                         el("td", {{"id", "huge"}, {"colspan", "5000"}}),
                         el("td", {{"id", "minus"}, {"colspan", "-3"}})}),
                     el("td", {{"id", "loose"}})})});
    d.resolve();
    const Node& table = d.doc.node(d.find("t"));
    const auto& context = *std::get<TableRootData>(table.element_data()->special_data).context;
    ASSERT_EQ(context.items.size(), 4u);
    EXPECT_EQ(context.items[0].style.grid_column.end, box_layout::GridPlacement::spanning(1));
    EXPECT_EQ(context.items[1].style.grid_column.end, box_layout::GridPlacement::spanning(1000));
    EXPECT_EQ(context.items[2].style.grid_column.end, box_layout::GridPlacement::spanning(1));
    // The cell outside any row is auto-placed: below the first row, not stacked on it.
    EXPECT_EQ(context.items[3].style.grid_row.start, box_layout::GridPlacement::auto_());
    EXPECT_GE(d.box("loose")[1], d.box("zero")[1] + 10);
}

// An element laid out as a replaced element whose element data is something else (here a table built
// on an img) has no natural size, rather than stopping the program.
TEST_F(LayoutMends, ReplacedElementWithOtherDataHasNoNaturalSize) {
    LayoutDoc d("img { display: table; padding: 3px } td { display: table-cell }",
                {el("img", {{"id", "img"}}, {el("td", {}, {tx("x")})})});
    d.resolve();
    const Node& img = d.doc.node(d.find("img"));
    EXPECT_TRUE(std::holds_alternative<TableRootData>(img.element_data()->special_data));
    EXPECT_EQ(d.box("img")[2], 6);
    EXPECT_EQ(d.box("img")[3], 6);
}

// The root layout starts at the root element: its own margin places it, and the Document node gets
// no box of its own.
TEST_F(LayoutMends, RootLayoutStartsAtTheRootElement) {
    LayoutDoc d("html { margin: 5px 7px; padding: 2px } body { margin: 0 }", {});
    d.resolve();
    EXPECT_EQ(d.box(d.html), (Box{7, 5, 786, 4}));
    EXPECT_EQ(d.doc.root_node().final_layout, NodeLayout{});
}

// Boxes whose unrounded edges meet keep meeting once rounded, whatever fractions their ancestors'
// offsets add up to: a parent at 0.1 px and a first item at 0.1 px once left the items overlapping
// by a pixel.
TEST_F(LayoutMends, AdjacentBoxesShareTheirRoundedEdge) {
    for (int p = 0; p < 10; ++p) {
        for (int a = 0; a < 10; ++a) {
            std::string css =
                "body { margin: 0 } #p { display: flex; margin-left: 0." + std::to_string(p) +
                "px } #a { margin-left: 0." + std::to_string(a) +
                "px; width: 10.3px; height: 5px; flex: none } #b { width: 10px; height: 5px; flex: none }";
            LayoutDoc d(css,
                        {el("div", {{"id", "p"}}, {el("div", {{"id", "a"}}), el("div", {{"id", "b"}})})});
            d.resolve();
            Box first = d.box(d.find("a"));
            Box second = d.box(d.find("b"));
            EXPECT_EQ(first[0] + first[2], second[0])
                << "parent at 0." << p << " px, first item at 0." << a << " px";
        }
    }
}

// A removed node leaves the layout lists that named it at once: the next resolve walks them before
// it rebuilds any box, and the slot may already hold another node. Removed here: a block beside
// a block, a child of a display: contents element (listed by the contents element's parent), a
// block inside an anonymous block, a span wrapped by an anonymous block whose inline root
// also lists the inline-block inside the span, and an inline-block inside a span of an inline root
// (the span is its layout parent, the root lists it).
TEST_F(LayoutMends, RemovedNodesLeaveTheLayoutLists) {
    LayoutDoc d(
        "body { margin: 0; font: 16px/20px 'DejaVu Sans' } p, section { margin: 0 } #c { display: contents }",
        {el("p", {{"id", "a"}}, {tx("one")}),
         el("div", {{"id", "c"}}, {el("p", {{"id", "in"}}, {tx("two")})}),
         el("section", {}, {tx("text "), el("div", {{"id", "block"}}), tx(" more")}),
         el("section", {},
            {tx("wrapped "),
             el("span", {{"id", "s"}}, {el("b", {{"style", "display: inline-block"}}, {tx("ib")})}),
             el("div", {}, {tx("block")})}),
         el("p", {{"id", "z"}}),
         el("p", {},
            {tx("inline "),
             el("span", {}, {el("b", {{"id", "deep"}, {"style", "display: inline-block"}}, {tx("ib")})})})});
    d.resolve();
    NodeId ids[] = {d.find("a"), d.find("in"), d.find("block"), d.find("s"), d.find("deep")};
    {
        auto m = d.doc.mutate();
        for (NodeId id : ids) {
            m.remove_node(id);
        }
    }
    d.doc.nodes().for_each([&](const Node& n) {
        for (const auto* list : {&n.layout_children, &n.paint_children}) {
            for (NodeId child : list->value_or(std::vector<NodeId>{})) {
                EXPECT_TRUE(d.doc.nodes().contains(child)) << n.id << " lists the removed " << child;
            }
        }
        for (NodeId child : n.children) {
            EXPECT_TRUE(d.doc.nodes().contains(child)) << n.id << " holds the removed " << child;
        }
    });
    d.resolve();
    EXPECT_EQ(d.box("z")[1], 60.0f);  // the first section's line and the second's two
}

// An element that was a box and is no box now keeps no box list of its own: flattened into its
// container (display: contents), a table row whose cells the table took, a block inside an element
// that became display: none. Removing a node another box lists now must leave no list naming it,
// and the next resolve must not stop on one.
TEST_F(LayoutMends, AnElementThatStopsBeingABoxKeepsNoBoxList) {
    struct Case {
        const char* name;
        std::vector<T> body;
        const char* css;    // the change: the class given to #c
        const char* moved;  // moved to the end of the body before the removal, or null
        const char* removed;
        float body_height;  // after the removal
    };
    const Case cases[] = {
        {"flattened",
         {el("div", {{"id", "c"}}, {el("p", {{"id", "one"}}, {tx("one")}), el("p", {}, {tx("two")})})},
         "flat",
         nullptr,
         "one",
         20},
        {"table row",
         {el("div", {{"id", "c"}},
             {el("div", {{"class", "row"}},
                 {el("div", {{"class", "cell"}, {"id", "one"}}, {tx("one")}),
                  el("div", {{"class", "cell"}}, {tx("two")})})})},
         "table",
         nullptr,
         "one",
         20},
        {"under display: none",
         {el("div", {{"id", "c"}},
             {el("div", {},
                 {el("div", {}, {el("p", {{"id", "one"}}, {tx("one")}), el("p", {}, {tx("two")})})})})},
         "gone",
         "one",
         "one",
         0},
    };
    for (const Case& c : cases) {
        LayoutDoc d(
            "body { margin: 0; font: 16px/20px 'DejaVu Sans' } p { margin: 0 } .flat { display: contents } "
            ".table { display: table } .row { display: table-row } .cell { display: table-cell } "
            ".gone { display: none }",
            c.body);
        d.resolve();
        d.doc.mutate().set_attribute(d.find("c"), QualName::plain("class"), c.css);
        d.resolve();
        if (c.moved) {
            NodeId moved[] = {d.find(c.moved)};
            d.doc.mutate().append_children(d.body, moved);
            d.resolve();
        }
        d.doc.mutate().remove_node(d.find(c.removed));
        std::string stale;
        d.doc.nodes().for_each([&](const Node& n) {
            for (const auto* list : {&n.layout_children, &n.paint_children}) {
                for (NodeId child : list->value_or(std::vector<NodeId>{})) {
                    if (!d.doc.nodes().contains(child) && stale.empty()) {
                        stale = std::to_string(n.id) + " lists the removed " + std::to_string(child);
                    }
                }
            }
        });
        EXPECT_EQ(stale, "") << c.name;
        if (stale.empty()) {
            d.resolve();
            EXPECT_EQ(d.box(d.body)[3], c.body_height) << c.name;
        }
    }
}

// A cell that a row lists itself (the row is no table's) that becomes display: contents gives its
// place to its content: the paragraph is laid out where a fresh resolve of that tree puts it, with
// nothing kept from its time in a cell. A cell again, its content is laid out where it was.
TEST_F(LayoutMends, ARowsCellThatIsContentsForAWhileShowsItsContentThenComesBack) {
    const std::string css =
        "body { margin: 0; font: 16px/20px 'DejaVu Sans' } p { margin: 0 } .gone { display: contents }";
    auto tree = [](std::vector<std::pair<std::string, std::string>> cell_attributes) {
        cell_attributes.emplace_back("id", "c");
        return std::vector<T>{el("div", {{"style", "display: table-row"}},
                                 {el("td", std::move(cell_attributes),
                                     {el("div", {}, {el("p", {{"id", "p"}}, {tx("words in a cell")})})})})};
    };
    LayoutDoc d(css, tree({}));
    d.resolve();
    auto lines = [](const LayoutDoc& doc) {
        const ElementData& p = *doc.doc.node(doc.find("p")).element_data();
        return p.inline_layout_data ? p.inline_layout_data->lines().size() : 0;
    };
    ASSERT_EQ(lines(d), 1u);
    const std::array<float, 4> shown = d.box("p");
    ASSERT_GT(shown[2], 0);

    d.doc.mutate().set_attribute(d.find("c"), QualName::plain("class"), "gone");
    d.resolve();
    LayoutDoc fresh(css, tree({{"class", "gone"}}));
    fresh.resolve();
    EXPECT_EQ(lines(fresh), 1u);
    EXPECT_GT(fresh.box("p")[2], 0);
    EXPECT_EQ(lines(d), lines(fresh));
    EXPECT_EQ(d.box("p"), fresh.box("p"));

    d.doc.mutate().clear_attribute(d.find("c"), QualName::plain("class"));
    d.resolve();
    EXPECT_EQ(lines(d), 1u);
    EXPECT_EQ(d.box("p"), shown);
}

// A display: contents table part gives its place to its content: cells in it are the table's
// cells, and content that is no table part is wrapped in an anonymous cell in its row, so it is
// laid out and painted rather than dropped.
TEST_F(LayoutMends, ContentsTablePartsShowTheirContent) {
    struct Case {
        const char* name;
        std::vector<T> body;  // #p holds text
        bool beside = false;  // #a is a cell of the same row before #p's place
    };
    auto p = [] { return el("p", {{"id", "p"}}, {tx("words")}); };
    const Case cases[] = {
        {"cell of a row outside a table",
         {el("div", {{"style", "display: table-row"}}, {el("td", {{"class", "g"}}, {p()})})}},
        {"cell of a table's row",
         {el("table", {},
             {el("tbody", {},
                 {el("tr", {}, {el("td", {{"id", "a"}}, {tx("a")}), el("td", {{"class", "g"}}, {p()})})})})},
         true},
        {"row of a table",
         {el("table", {}, {el("tbody", {}, {el("tr", {{"class", "g"}}, {el("td", {}, {p()})})})})}},
        {"group of a table",
         {el("table", {}, {el("tbody", {{"class", "g"}}, {el("tr", {}, {el("td", {}, {p()})})})})}},
        {"nested in a cell of a table's row",
         {el("table", {},
             {el("tr", {},
                 {el("td", {{"id", "a"}}, {tx("a")}),
                  el("td", {{"class", "g"}}, {el("div", {{"class", "g"}}, {p()})})})})},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutDoc d(
            "body { margin: 0; font: 16px/20px 'DejaVu Sans' } p { margin: 0 } .g { display: contents }",
            c.body);
        d.resolve();
        const Node& n = d.doc.node(d.find("p"));
        const ElementData& e = *n.element_data();
        EXPECT_EQ(e.inline_layout_data ? e.inline_layout_data->lines().size() : 0, 1u);
        const std::array<float, 4> box = d.box("p");
        EXPECT_GT(box[2], 0);
        EXPECT_EQ(box[3], 20);
        // A box that some box lists, so that the painter and hit testing reach it.
        ASSERT_TRUE(n.layout_parent);
        const Node& lister = d.doc.node(*n.layout_parent);
        ASSERT_TRUE(lister.layout_children);
        EXPECT_NE(std::find(lister.layout_children->begin(), lister.layout_children->end(), n.id),
                  lister.layout_children->end());
        if (c.beside) {
            const std::array<float, 4> a = d.box("a");
            EXPECT_GE(box[0], a[0] + a[2]);
            EXPECT_EQ(box[1], a[1]);
        }
    }
}

// A block ::before or ::after of an inline (or of an inline inside it) breaks the line as a block
// child of the inline would: the container is no single inline root, and the pseudo-element is a
// block as wide as the container on a line of its own, not a box in the text's line.
TEST_F(LayoutMends, ABlockPseudoElementOfAnInlineBreaksItsLine) {
    struct Case {
        const char* name;
        const char* css;
        std::vector<T> span_content;
        const char* host;  // the element whose pseudo-element is the block
        bool before;
    };
    const Case cases[] = {
        {"::before of the inline", "#s::before { content: 'B'; display: block }", {tx("span")}, "s", true},
        {"::after of the inline", "#s::after { content: 'B'; display: block }", {tx("span")}, "s", false},
        {"::before of an inline inside it",
         "#e::before { content: 'B'; display: block }",
         {el("em", {{"id", "e"}}, {tx("span")})},
         "e",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutDoc d(std::string("body { margin: 0; font: 16px/20px 'DejaVu Sans' } ") + c.css,
                    {el("div", {{"id", "d"}},
                        {tx("text "), el("span", {{"id", "s"}}, c.span_content), tx(" tail")})});
        d.resolve();
        EXPECT_FALSE(d.doc.node(d.find("d")).is_inline_root());
        const Node& host = d.doc.node(d.find(c.host));
        std::optional<NodeId> pseudo = c.before ? host.before : host.after;
        ASSERT_TRUE(pseudo);
        const std::array<float, 4> block = d.box(*pseudo);
        EXPECT_EQ(block[2], d.box("d")[2]);
        EXPECT_EQ(block[3], 20);
        // Below the line that "text " is on, and " tail" below it.
        EXPECT_GE(block[1], 20);
        EXPECT_LT(block[1] + block[3], d.box("d")[3]);
    }
}

// Walks over tree depth keep to explicit stacks, and boxes past a depth limit are not rendered: a
// chain of 100,000 elements resolves without exhausting the call stack, and so do a text change at
// its bottom and the removal of its middle, which leave the rendered boxes where they were.
TEST_F(LayoutMends, DeepChainResolves) {
    LayoutDoc d("div { padding-left: 1px }", {});
    constexpr int kDepth = 100000;
    NodeId text = 0, middle = 0, probe = 0;
    {
        auto m = d.doc.mutate();
        NodeId parent = d.body;
        for (int i = 0; i < kDepth; ++i) {
            NodeId child = m.create_element(QualName::html(i % 2 ? "span" : "div"), {});
            NodeId list[] = {child};
            m.append_children(parent, list);
            parent = child;
            middle = i == kDepth / 2 ? child : middle;
            probe = i == 300 ? child : probe;
        }
        text = m.create_text_node("deep");
        NodeId list[] = {text};
        m.append_children(parent, list);
    }
    // The probe's left edge: the body's margin and the padding of the 150 divs above it.
    constexpr float kProbeX = 8 + 150;
    d.resolve();
    EXPECT_GT(d.box(d.body)[2], 0);
    EXPECT_EQ(d.box(probe)[0], kProbeX);
    d.resolve();
    d.doc.mutate().set_node_text(text, "deeper");
    d.resolve();
    EXPECT_EQ(d.box(probe)[0], kProbeX);
    d.doc.mutate().remove_node(middle);
    d.resolve();
    EXPECT_EQ(d.box(probe)[0], kProbeX);
    EXPECT_GT(d.box(d.body)[2], 0);
}

// A subtree moved keeps the boxes below it, built for the depth it had: the depth limit must move
// with it, as a fresh resolve of the new tree would place it. A button moved out from below the
// limit is drawn and reached by Tab again; one moved below it is neither, and no box lies deeper.
TEST_F(LayoutMends, TheDepthLimitFollowsASubtreeMovedAcrossIt) {
    LayoutDoc d("", {});
    std::vector<NodeId> deep_chain, shallow_chain;
    NodeId deep = 0, shallow = 0;
    {
        auto m = d.doc.mutate();
        auto chain = [&](std::vector<NodeId>& out, int length) {
            NodeId parent = d.body;
            for (int i = 0; i < length; ++i) {
                NodeId div = m.create_element(QualName::html("div"), {});
                NodeId list[] = {div};
                m.append_children(parent, list);
                out.push_back(parent = div);
            }
            NodeId button = m.create_element(QualName::html("button"), {});
            NodeId list[] = {button, m.create_text_node("go")};
            m.append_children(parent, std::span(list, 1));
            m.append_children(button, std::span(list + 1, 1));
            return button;
        };
        deep = chain(deep_chain, 450);
        shallow = chain(shallow_chain, 300);
    }
    auto move = [&](NodeId node, NodeId parent) {
        auto m = d.doc.mutate();
        NodeId list[] = {node};
        m.append_children(parent, list);
    };
    auto shown = [&](NodeId button) {
        auto tab = focusable_nodes(d.doc);
        const bool focusable = std::find(tab.begin(), tab.end(), button) != tab.end();
        EXPECT_EQ(focusable, d.box(button)[2] > 0);
        return focusable;
    };
    // The deepest box over the whole box tree.
    auto box_depth = [&] {
        std::uint32_t deepest = 0;
        std::vector<std::pair<NodeId, std::uint32_t>> stack{{0, 0}};
        while (!stack.empty()) {
            auto [id, depth] = stack.back();
            stack.pop_back();
            deepest = std::max(deepest, depth);
            if (const auto& children = d.doc.node(id).layout_children) {
                for (NodeId child : *children) {
                    stack.push_back({child, depth + 1});
                }
            }
        }
        return deepest;
    };
    d.resolve();
    EXPECT_FALSE(shown(deep));
    EXPECT_TRUE(shown(shallow));

    move(deep_chain[200], d.body);  // the lower part of the deep chain, up
    d.resolve();
    EXPECT_TRUE(shown(deep));
    move(deep_chain[200], deep_chain[199]);  // and back
    d.resolve();
    EXPECT_FALSE(shown(deep));

    move(shallow_chain[0], deep_chain[250]);  // the whole shallow chain, below the limit
    d.resolve();
    EXPECT_FALSE(shown(shallow));
    EXPECT_LE(box_depth(), layout::kMaxBoxDepth);
    move(shallow_chain[0], d.body);
    d.resolve();
    EXPECT_TRUE(shown(shallow));
    EXPECT_LE(box_depth(), layout::kMaxBoxDepth);
}

// Box lists that lead back above themselves would keep the walks over them going until memory runs
// out; each walk stops instead, once it is deeper than the document has nodes. Relayout damage
// alone keeps every box on the walk without rebuilding the list that closes the circle.
TEST_F(LayoutMends, ACircleOfBoxListsStopsTheWalksOverIt) {
    LayoutDoc d(
        ".f { display: flex }",
        {el("div", {{"class", "f"}, {"id", "top"}},
            {el("div", {{"class", "f"}, {"id", "mid"}}, {el("div", {{"class", "f"}, {"id", "low"}})})})});
    d.resolve();
    NodeId top = d.find("top");
    d.doc.node(d.find("low")).layout_children = std::vector<NodeId>{top};
    d.doc.nodes().for_each([](const Node& n) {
        if (n.style_data) {
            const_cast<Node&>(n).style_data->damage = damage::kRelayout;
        }
    });
    EXPECT_DEATH(d.doc.propagate_damage_flags(top), "the box lists lead round in a circle");
    EXPECT_DEATH(
        {
            NodeInstanceSet settled;
            d.doc.resolve_layout_children(settled);
        },
        "the box lists lead round in a circle");
}

// A paint list that leads back above itself would keep the hit test going down it until the call
// stack runs out; the hit test stops instead, once it is deeper than the document has nodes.
TEST_F(LayoutMends, ACircleOfPaintListsStopsTheHitTest) {
    LayoutDoc d("div { width: 50px; height: 50px }",
                {el("div", {{"id", "top"}}, {el("div", {{"id", "mid"}}, {el("div", {{"id", "low"}})})})});
    d.resolve();
    NodeId low = d.find("low");
    ASSERT_EQ(d.doc.hit_test(20, 20)->node_id, low);
    d.doc.node(low).paint_children = std::vector<NodeId>{d.find("top")};
    EXPECT_DEATH(d.doc.hit_test(20, 20), "the box lists lead round in a circle");
}

// Dropping a ::before or ::after frees its content text with it; a leftover text would hold its
// slot in the node table for good, one more with every toggle.
TEST_F(LayoutMends, RemovedPseudoElementsFreeTheirContent) {
    LayoutDoc d(
        "body { font: 16px 'DejaVu Sans' } .on::before { content: 'x' }"
        " .on::after { content: 'y'; display: block }",
        {el("div", {{"id", "c"}}, {tx("text")})});
    d.resolve();
    const std::size_t live = d.doc.nodes().size();
    for (int round = 0; round < 5; ++round) {
        d.doc.mutate().set_attribute(d.find("c"), QualName::plain("class"), "on");
        d.resolve();
        ASSERT_TRUE(d.doc.node(d.find("c")).before);
        d.doc.mutate().clear_attribute(d.find("c"), QualName::plain("class"));
        d.resolve();
        ASSERT_FALSE(d.doc.node(d.find("c")).before);
        EXPECT_EQ(d.doc.nodes().size(), live) << "round " << round;
    }
}

// A static box ignores its insets, and it is no containing block: the absolutely positioned boxes
// inside it take the padding box of the nearest positioned ancestor, or the viewport's rectangle
// when no ancestor is positioned.
TEST_F(LayoutMends, AStaticBoxIsNotPositioned) {
    LayoutDoc d(
        "body { margin: 0 } div { box-sizing: border-box }"
        " #s { position: static; top: 10px; left: 5px; height: 20px }"
        " #r { position: relative; top: 10px; left: 5px; height: 20px }"
        " #cb { position: relative; margin-top: 30px; padding: 10px; border: 2px solid; width: 300px;"
        " height: 200px }"
        " #mid { margin-left: 40px; padding: 6px; height: 50px }"
        " .a { position: absolute; width: 10px; height: 10px }"
        " #corner { top: 0; left: 0 } #end { right: 0; bottom: 0 } #viewport { right: 0; bottom: 0 }",
        {el("div", {{"id", "s"}}), el("div", {{"id", "r"}}),
         el("div", {{"id", "cb"}},
            {el("div", {{"id", "mid"}},
                {el("div", {{"class", "a"}, {"id", "corner"}}), el("div", {{"class", "a"}, {"id", "end"}}),
                 el("div", {{"class", "a"}, {"id", "auto"}})})}),
         el("div", {{"id", "plain"}}, {el("div", {{"class", "a"}, {"id", "viewport"}})})});
    d.resolve();
    EXPECT_EQ(d.box("s"), (Box{0, 0, 800, 20}));
    EXPECT_EQ(d.box("r"), (Box{5, 30, 800, 20}));
    EXPECT_EQ(d.box("cb"), (Box{0, 70, 300, 200}));
    // The padding box of #cb: (2, 72) to (298, 268).
    EXPECT_EQ(d.box("corner"), (Box{2, 72, 10, 10}));
    EXPECT_EQ(d.box("end"), (Box{288, 258, 10, 10}));
    // Auto insets keep it where its static parent's flow put it.
    EXPECT_EQ(d.box("auto"), (Box{58, 88, 10, 10}));
    EXPECT_EQ(d.box("viewport"), (Box{790, 590, 10, 10}));
    // The static boxes between take the box into their content, so that hit tests reach it.
    for (const char* id : {"viewport", "end", "auto"}) {
        const Box b = d.box(id);
        auto hit = d.doc.hit_test(b[0] + 5, b[1] + 5);
        ASSERT_TRUE(hit) << id;
        EXPECT_EQ(hit->node_id, d.find(id)) << id;
    }
}

// A static inline root leaves an absolutely positioned box among its text to the containing block
// as well; a positioned one keeps it.
TEST_F(LayoutMends, AnAbsoluteBoxInTextTakesTheNearestPositionedAncestor) {
    LayoutDoc d(
        "body { margin: 0; font: 16px 'DejaVu Sans' } #p { margin: 40px 0 0 30px }"
        " #rel { position: relative; margin-left: 30px }"
        " span { position: absolute; left: 0; top: 0; width: 4px; height: 4px }",
        {el("div", {{"id", "p"}}, {tx("one "), el("span", {{"id", "a"}}), tx(" two")}),
         el("div", {{"id", "rel"}}, {tx("one "), el("span", {{"id", "b"}}), tx(" two")})});
    d.resolve();
    EXPECT_EQ(d.box("a"), (Box{0, 0, 4, 4}));
    const auto rel = d.box("rel");
    EXPECT_EQ(d.box("b"), (Box{rel[0], rel[1], 4, 4}));
}

// flow-root and inline-block start a block formatting context: a first child's top margin stays
// inside instead of escaping through the box.
TEST_F(LayoutMends, AFlowRootKeepsItsChildrensMargins) {
    LayoutDoc d(
        "body { margin: 0 } .m { margin-top: 20px; height: 10px } #fr { display: flow-root }"
        " #ib { display: inline-block; width: 100px; vertical-align: top }",
        {el("div", {{"id", "fr"}}, {el("div", {{"class", "m"}, {"id", "in-fr"}})}),
         el("div", {{"id", "plain"}}, {el("div", {{"class", "m"}, {"id", "in-plain"}})}),
         el("div", {{"id", "line"}},
            {el("span", {{"id", "ib"}}, {el("div", {{"class", "m"}, {"id", "in-ib"}})})})});
    d.resolve();
    EXPECT_EQ(d.box("fr"), (Box{0, 0, 800, 30}));
    EXPECT_EQ(d.box("in-fr"), (Box{0, 20, 800, 10}));
    // A plain block lets the margin through: it sits below it.
    EXPECT_EQ(d.box("plain"), (Box{0, 50, 800, 10}));
    EXPECT_EQ(d.box("in-plain"), (Box{0, 50, 800, 10}));
    const auto ib = d.box("ib");
    EXPECT_EQ(ib[3], 30);
    EXPECT_EQ(d.box("in-ib")[1], ib[1] + 20);
}

// The math generic family is one face for shaping and for the font-relative units.
TEST_F(LayoutMends, MathTextAndItsUnitsComeFromOneFace) {
    LayoutDoc d(
        "body { font-size: 20px } .t { display: inline-block } .u { width: 10ex; height: 1px }"
        " .math { font-family: math } .serif { font-family: serif } .sans { font-family: sans-serif }",
        {el("div", {}, {el("span", {{"class", "t math"}, {"id", "math"}}, {tx("Wide words")})}),
         el("div", {}, {el("span", {{"class", "t serif"}, {"id", "serif"}}, {tx("Wide words")})}),
         el("div", {}, {el("span", {{"class", "t sans"}, {"id", "sans"}}, {tx("Wide words")})}),
         el("div", {{"class", "u math"}, {"id", "math-ex"}}),
         el("div", {{"class", "u serif"}, {"id", "serif-ex"}})},
        800, 600, 1, make_document_font_context());
    d.resolve();
    ASSERT_NE(d.box("serif")[2], d.box("sans")[2]) << "the system's serif and sans-serif faces differ";
    EXPECT_EQ(d.box("math")[2], d.box("serif")[2]);
    EXPECT_EQ(d.box("math-ex")[2], d.box("serif-ex")[2]);
}

}  // namespace
}  // namespace vantor_dom::testing
