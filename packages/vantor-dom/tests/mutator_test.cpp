#include <gtest/gtest.h>

#include "offline_config.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/mutator.hpp"

namespace vantor_dom {
namespace {

Attribute attr(std::string name, std::string value) {
    return Attribute{QualName::plain(std::move(name)), std::move(value)};
}

struct RecordingShell : dom_types::ShellServices {
    std::vector<std::string> titles;
    void set_window_title(const std::string& title) override { titles.push_back(title); }
};

// A document with <html><body></body></html> connected.
struct Fixture {
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
    BaseDocument doc{[&] {
        DocumentConfig config = offline_config();
        config.shell_services = shell;
        return config;
    }()};
    NodeId html = 0, body = 0;
    Fixture() {
        auto m = doc.mutate();
        html = m.create_element(QualName::html("html"), {});
        body = m.create_element(QualName::html("body"), {});
        NodeId root_children[] = {html};
        m.append_children(0, root_children);
        NodeId html_children[] = {body};
        m.append_children(html, html_children);
    }
    NodeId element(DocumentMutator& m, const char* name, std::vector<Attribute> attrs = {}) {
        return m.create_element(QualName::html(name), std::move(attrs));
    }
    void append(DocumentMutator& m, NodeId parent, std::initializer_list<NodeId> ids) {
        std::vector<NodeId> list(ids);
        m.append_children(parent, list);
    }
    void clear_marks() {
        doc.nodes().for_each([](const Node& n) {
            auto& node = const_cast<Node&>(n);
            if (node.style_data) {
                node.style_data->damage = 0;
                node.style_data->hint = 0;
            }
            node.dirty_descendants.store(false);
        });
    }
};

TEST(Mutator, InsertionConnectsAndMovesWithinParent) {
    Fixture f;
    auto m = f.doc.mutate();
    NodeId a = f.element(m, "p"), b = f.element(m, "p"), c = f.element(m, "p");
    f.append(m, f.body, {a, b, c});
    EXPECT_TRUE(f.doc.node(c).in_document());
    NodeId moved[] = {c};
    m.insert_nodes_before(a, moved);
    EXPECT_EQ(f.doc.node(f.body).children, (std::vector<NodeId>{c, a, b}));
    NodeId after[] = {c};
    m.insert_nodes_after(b, after);
    EXPECT_EQ(f.doc.node(f.body).children, (std::vector<NodeId>{a, b, c}));
    NodeId after_a[] = {c};
    m.insert_nodes_after(a, after_a);
    EXPECT_EQ(f.doc.node(f.body).children, (std::vector<NodeId>{a, c, b}));
    EXPECT_EQ(m.node_at_path(0, std::vector<std::uint8_t>{0, 0, 1}), c);
}

TEST(Mutator, MovingBetweenParentsUnlinksFromTheOldOne) {
    Fixture f;
    auto m = f.doc.mutate();
    NodeId left = f.element(m, "div"), right = f.element(m, "div"), item = f.element(m, "span");
    f.append(m, f.body, {left, right});
    f.append(m, left, {item});
    f.append(m, right, {item});
    EXPECT_TRUE(f.doc.node(left).children.empty());
    EXPECT_EQ(f.doc.node(right).children, std::vector<NodeId>{item});
    EXPECT_EQ(f.doc.node(item).parent, right);

    // Until the next resolve the moved node's layout parent is still the old parent; once that
    // parent is gone, removing the node must not follow the stale link.
    f.doc.node(item).layout_parent = left;
    m.remove_node(left);
    m.remove_node(item);
    EXPECT_TRUE(f.doc.node(right).children.empty());
}

TEST(Mutator, MarkingsOfTextAndAttributeChanges) {
    Fixture f;
    auto m = f.doc.mutate();
    NodeId p = f.element(m, "p");
    NodeId t = m.create_text_node("same");
    f.append(m, f.body, {p});
    f.append(m, p, {t});
    f.clear_marks();

    m.set_node_text(t, "same");
    EXPECT_EQ(f.doc.node(p).style_data->damage, 0);
    EXPECT_FALSE(f.doc.node(f.body).dirty_descendants.load());

    m.set_node_text(t, "changed");
    EXPECT_EQ(f.doc.node(p).style_data->damage, damage::kAll);
    EXPECT_TRUE(f.doc.node(p).dirty_descendants.load());
    EXPECT_TRUE(f.doc.node(f.html).dirty_descendants.load());

    f.clear_marks();
    m.set_attribute(p, QualName::plain("class"), "x");
    // Selectors are found from the snapshot at the next restyle: no hint, no dirty path yet.
    EXPECT_EQ(f.doc.node(p).style_data->hint, 0);
    EXPECT_EQ(f.doc.node(f.body).style_data->hint, 0);
    EXPECT_FALSE(f.doc.node(f.body).dirty_descendants.load());
    EXPECT_EQ(f.doc.node(p).style_data->damage, damage::kAll);
    EXPECT_EQ(f.doc.node(f.body).style_data->damage, 0);
    EXPECT_TRUE(f.doc.snapshots().contains(p));
    EXPECT_EQ(*f.doc.node(p).attr("class"), "x");
    // An attribute that turns into a presentational hint restyles the element itself.
    m.set_attribute(p, QualName::plain("align"), "center");
    EXPECT_EQ(f.doc.node(p).style_data->hint, restyle_hint::kSelf);
    EXPECT_TRUE(f.doc.node(f.body).dirty_descendants.load());

    // Attributes never land on a comment, but the snapshot and damage are taken.
    NodeId comment = m.create_comment_node();
    m.set_attribute(comment, QualName::plain("class"), "x");
    EXPECT_TRUE(f.doc.snapshots().contains(comment));
    EXPECT_EQ(f.doc.node(comment).attr("class"), nullptr);
}

TEST(Mutator, DisabledAttributeTogglesStateOfFormControls) {
    Fixture f;
    auto m = f.doc.mutate();
    NodeId button = f.element(m, "button");
    NodeId div = f.element(m, "div");
    f.append(m, f.body, {button, div});
    m.set_attribute(button, QualName::plain("disabled"), "");
    EXPECT_EQ(f.doc.node(button).element_state & (element_state::kEnabled | element_state::kDisabled),
              element_state::kDisabled);
    EXPECT_FALSE(f.doc.node(button).expect_element_data().is_focussable);
    m.clear_attribute(button, QualName::plain("disabled"));
    EXPECT_EQ(f.doc.node(button).element_state & (element_state::kEnabled | element_state::kDisabled),
              element_state::kEnabled);
    EXPECT_TRUE(f.doc.node(button).expect_element_data().is_focussable);
    m.set_attribute(div, QualName::plain("disabled"), "");
    EXPECT_EQ(f.doc.node(div).element_state, 0u);
}

TEST(Mutator, RangeAndCheckboxValues) {
    Fixture f;
    auto m = f.doc.mutate();
    NodeId range = f.element(m, "input", {attr("type", "range")});
    NodeId box = f.element(m, "input", {attr("type", "checkbox")});
    f.append(m, f.body, {range, box});
    f.doc.node(range).expect_element_data().special_data = RangeData{10};
    f.doc.node(box).expect_element_data().special_data = CheckboxData{false};
    m.set_attribute(range, QualName::plain("value"), "12.5");
    EXPECT_EQ(std::get<RangeData>(f.doc.node(range).expect_element_data().special_data).value, 12.5);
    m.set_attribute(range, QualName::plain("value"), "12.5px");
    EXPECT_EQ(std::get<RangeData>(f.doc.node(range).expect_element_data().special_data).value, 12.5);
    m.clear_attribute(range, QualName::plain("value"));
    EXPECT_EQ(std::get<RangeData>(f.doc.node(range).expect_element_data().special_data).value, 50.0);
    m.set_attribute(box, QualName::plain("checked"), "yes");
    EXPECT_FALSE(std::get<CheckboxData>(f.doc.node(box).expect_element_data().special_data).checked);
    m.set_attribute(box, QualName::plain("checked"), "true");
    EXPECT_TRUE(std::get<CheckboxData>(f.doc.node(box).expect_element_data().special_data).checked);
}

TEST(Mutator, ConnectWalkRegistersIdsAndSetsUpInputs) {
    Fixture f;
    auto m = f.doc.mutate();
    NodeId file = f.element(m, "input", {attr("type", "file")});
    NodeId submit = f.element(m, "input", {attr("type", "submit"), attr("value", "Go")});
    NodeId bare_submit = f.element(m, "input", {attr("type", "submit")});
    NodeId wrapper = f.element(m, "div", {attr("id", "w")});
    f.append(m, wrapper, {file, submit, bare_submit});
    EXPECT_TRUE(f.doc.node(file).children.empty());  // detached: nothing happens yet
    f.append(m, f.body, {wrapper});

    EXPECT_EQ(f.doc.id_map.at("w"), wrapper);
    const auto& file_children = f.doc.node(file).children;
    ASSERT_EQ(file_children.size(), 2u);
    EXPECT_EQ(f.doc.node(file_children[0]).description(), "<button> (block)");
    EXPECT_EQ(f.doc.node(file_children[0]).text_content(), "Browse");
    EXPECT_EQ(*f.doc.node(file_children[0]).attr("tabindex"), "-1");
    EXPECT_EQ(f.doc.node(file_children[1]).text_content(), "No File Selected");
    ASSERT_EQ(f.doc.node(submit).children.size(), 1u);
    EXPECT_EQ(f.doc.node(submit).text_content(), "Go");
    EXPECT_TRUE(f.doc.node(bare_submit).children.empty());
    EXPECT_TRUE(m.changed_form_controls().contains(file_children[0]));
}

TEST(Mutator, IdMapFollowsAttributeChangesAndDisconnects) {
    Fixture f;
    auto m = f.doc.mutate();
    NodeId a = f.element(m, "div", {attr("id", "x")});
    NodeId b = f.element(m, "div", {attr("id", "x")});
    f.append(m, f.body, {a, b});
    EXPECT_EQ(f.doc.id_map.at("x"), b);  // connected last wins

    m.set_attribute(a, QualName::plain("id"), "y");
    EXPECT_EQ(f.doc.id_map.at("y"), a);
    EXPECT_EQ(f.doc.id_map.at("x"), b);  // a did not own "x", so b keeps it

    m.remove_node(a);
    EXPECT_FALSE(f.doc.id_map.contains("y"));
    EXPECT_EQ(f.doc.id_map.at("x"), b);

    m.clear_attribute(b, QualName::plain("id"));
    EXPECT_FALSE(f.doc.id_map.contains("x"));
}

TEST(Mutator, DisconnectClearsInteractionIdsOfRemovedNodes) {
    Fixture f;
    auto m = f.doc.mutate();
    NodeId box = f.element(m, "div");
    NodeId inner = f.element(m, "button");
    f.append(m, f.body, {box});
    f.append(m, box, {inner});
    f.doc.hover_node_id = inner;
    f.doc.hover_node_is_text = true;
    f.doc.active_node_id = box;
    f.doc.focus_node_id = inner;
    m.set_attribute(inner, QualName::plain("class"), "x");  // leaves a snapshot
    ASSERT_TRUE(f.doc.snapshots().contains(inner));

    auto record = m.remove_node(box);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->children, std::vector<NodeId>{inner});
    EXPECT_FALSE(f.doc.hover_node_id);
    EXPECT_FALSE(f.doc.hover_node_is_text);
    EXPECT_FALSE(f.doc.active_node_id);
    EXPECT_FALSE(f.doc.focus_node_id);
    EXPECT_FALSE(f.doc.snapshots().contains(inner));
    EXPECT_FALSE(f.doc.nodes().contains(inner));
    EXPECT_TRUE(f.doc.node(f.body).children.empty());
}

TEST(Mutator, CanvasSourceAndFlushCanvasFlag) {
    Fixture f;
    {
        auto m = f.doc.mutate();
        NodeId good = f.element(m, "canvas", {attr("src", "42")});
        NodeId bad = f.element(m, "canvas", {attr("src", "4x2")});
        NodeId negative = f.element(m, "canvas", {attr("src", "-1")});
        f.append(m, f.body, {good, bad, negative});
        EXPECT_EQ(std::get<CanvasData>(f.doc.node(good).expect_element_data().special_data).source_id, 42u);
        EXPECT_TRUE(
            std::holds_alternative<NoSpecificData>(f.doc.node(bad).expect_element_data().special_data));
        EXPECT_TRUE(
            std::holds_alternative<NoSpecificData>(f.doc.node(negative).expect_element_data().special_data));
    }
    EXPECT_TRUE(f.doc.has_sourced_canvas);
}

TEST(Mutator, TitleTextReachesTheWindowOnceAtFlush) {
    Fixture f;
    NodeId text = 0;
    {
        auto m = f.doc.mutate();
        NodeId title = f.element(m, "title");
        text = m.create_text_node("Korvane");
        f.append(m, title, {text});
        f.append(m, f.html, {title});
        m.set_node_text(text, "Korvane World");
        m.set_node_text(text, "Korvane World Launcher");
        EXPECT_TRUE(f.shell->titles.empty());
    }
    EXPECT_EQ(f.shell->titles, std::vector<std::string>{"Korvane World Launcher"});
}

TEST(Mutator, InnerHtmlReplacesChildrenThroughTheParser) {
    struct OneParagraph : InnerHtmlParser {
        void parse_inner_html(DocumentMutator& m, NodeId node, const std::string& html) override {
            NodeId p = m.create_element(QualName::html("p"), {});
            NodeId t = m.create_text_node(html);
            NodeId kids[] = {t};
            m.append_children(p, kids);
            NodeId top[] = {p};
            m.append_children(node, top);
        }
    };
    DocumentConfig config = offline_config();
    config.html_parser = std::make_shared<OneParagraph>();
    BaseDocument doc(std::move(config));
    auto m = doc.mutate();
    NodeId div = m.create_element(QualName::html("div"), {});
    NodeId old = m.create_text_node("old");
    NodeId kids[] = {old};
    m.append_children(div, kids);
    m.set_inner_html(div, "new");
    ASSERT_EQ(doc.node(div).children.size(), 1u);
    EXPECT_EQ(doc.node(div).text_content(), "new");
}

TEST(Document, DeepCloneCopiesSubtreeWithFreshState) {
    Fixture f;
    auto m = f.doc.mutate();
    NodeId select = f.element(m, "select", {attr("disabled", "")});
    NodeId options[] = {f.element(m, "option"), f.element(m, "option"), m.create_text_node("t")};
    m.append_children(select, options);
    NodeId copy = m.deep_clone_node(select);
    const Node& c = f.doc.node(copy);
    EXPECT_EQ(c.element_state, element_state::kDisabled);
    EXPECT_FALSE(c.style_data);
    EXPECT_FALSE(c.parent);
    ASSERT_EQ(c.children.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(c.children[i], options[i]);
        EXPECT_EQ(f.doc.node(c.children[i]).parent, copy);
    }
    EXPECT_EQ(f.doc.node(c.children[2]).text_content(), "t");
    EXPECT_EQ(f.doc.node(m.deep_clone_node(f.element(m, "div"))).element_state, 0u);
}

TEST(Document, RemovalFreesPseudoElementsAndGeneratedBoxes) {
    BaseDocument doc{offline_config()};
    NodeId div = doc.create_element_node(QualName::html("div"), {});
    NodeId before = doc.create_element_node(QualName::html("span"), {});
    NodeId after = doc.create_element_node(QualName::html("span"), {});
    NodeId anon = doc.create_element_node(QualName::html("div"), {});
    NodeId child = doc.create_text_node("x");
    doc.node(div).before = before;
    doc.node(div).after = after;
    doc.node(anon).flags |= kFlagGenerated;
    doc.node(div).layout_children = std::vector<NodeId>{anon, child};
    doc.node(div).children = {child};
    doc.node(child).parent = div;
    std::size_t count = doc.nodes().size();
    doc.remove_node(div);
    EXPECT_EQ(doc.nodes().size(), count - 5);
}

TEST(Traversal, ChainsAndDocumentOrder) {
    Fixture f;
    auto m = f.doc.mutate();
    NodeId a = f.element(m, "div"), b = f.element(m, "div");
    NodeId t = m.create_text_node("x");
    f.append(m, f.body, {a, b});
    f.append(m, a, {t});
    EXPECT_EQ(f.doc.node_chain(t), (std::vector<NodeId>{t, a, f.body, f.html}));
    EXPECT_EQ(f.doc.compare_document_order(a, t), TreeOrder::Before);
    EXPECT_EQ(f.doc.compare_document_order(b, a), TreeOrder::After);
    EXPECT_EQ(f.doc.compare_document_order(t, b), TreeOrder::Before);
    NodeId x = m.create_comment_node(), y = m.create_comment_node();
    EXPECT_EQ(f.doc.compare_document_order(y, x), TreeOrder::After);  // detached: by id
    EXPECT_EQ(f.doc.compare_document_order(a, a), TreeOrder::Equal);
}

TEST(Traversal, InlineRootsInLayoutOrder) {
    BaseDocument doc{offline_config()};
    NodeId block = doc.create_element_node(QualName::html("div"), {});
    NodeId p1 = doc.create_element_node(QualName::html("p"), {});
    NodeId anon = doc.create_element_node(QualName::html("div"), {});
    NodeId wrap = doc.create_element_node(QualName::html("section"), {});
    NodeId p2 = doc.create_element_node(QualName::html("p"), {});
    for (NodeId id : {p1, anon, p2}) {
        doc.node(id).flags |= kFlagInlineRoot;
    }
    doc.node(block).layout_children = std::vector<NodeId>{p1, anon, wrap};
    doc.node(wrap).layout_children = std::vector<NodeId>{p2};
    doc.node(wrap).children = {p2};
    doc.node(p2).parent = wrap;
    std::vector<NodeId> out;
    doc.collect_inline_roots(block, out);
    EXPECT_EQ(out, (std::vector<NodeId>{p1, anon, p2}));
    out.clear();
    doc.collect_inline_roots_between(block, anon, p2, out);
    EXPECT_EQ(out, std::vector<NodeId>{anon});
}

TEST(DebugDump, MatchesTheTemplate) {
    Fixture f;
    auto m = f.doc.mutate();
    NodeId div = f.element(m, "div", {attr("id", "main"), attr("class", "card")});
    NodeId text = m.create_text_node("say \"hi\"");
    f.append(m, f.body, {div});
    f.append(m, div, {text});
    f.doc.node(div).final_layout.size.width = 12.5f;
    f.doc.node(div).layout_children = std::vector<NodeId>{};
    std::string expected =
        "\nNode " + std::to_string(div) +
        " <div #main .card> (block)\n"
        "Attrs:\n    id: main\n    class: card\n"
        "Layout:\n  x: 0 y: 0 w: 12.5 h: 0 content_w: 0 content_h: 0\n"
        "  border: l:0 r:0 t:0 b:0\n  padding: l:0 r:0 t:0 b:0\n  margin: l:0 r:0 t:0 b:0\n"
        "Parent: Some(" +
        std::to_string(f.body) +
        ")\n"
        "Children: [(" +
        std::to_string(text) +
        ", 0, \"TEXT say \\\"hi\\\"\")]\n"
        "Layout Parent: None\n"
        "Layout Children: []\n";
    EXPECT_EQ(f.doc.debug_dump_node(div), expected);
    std::string text_dump = f.doc.debug_dump_node(text);
    EXPECT_NE(text_dump.find("Attrs:\nLayout:"), std::string::npos);
    EXPECT_EQ(text_dump.find("Layout Children"), std::string::npos);
}

TEST(Document, DeepTreesStayOffTheCallStack) {
    Fixture f;
    auto m = f.doc.mutate();
    NodeId top = f.element(m, "div");
    NodeId current = top;
    for (int i = 0; i < 200000; ++i) {
        NodeId next = f.element(m, "div");
        NodeId kids[] = {next};
        m.append_children(current, kids);
        current = next;
    }
    NodeId leaf = m.create_text_node("deep");
    NodeId kids[] = {leaf};
    m.append_children(current, kids);
    f.append(m, f.body, {top});  // connect walk
    EXPECT_EQ(f.doc.node(top).text_content(), "deep");
    NodeId copy = m.deep_clone_node(top);
    EXPECT_EQ(f.doc.node(copy).text_content(), "deep");
    m.remove_node(top);  // disconnect walk and removal
    f.doc.remove_node(copy);
    EXPECT_EQ(f.doc.nodes().size(), 3u);
}

}  // namespace
}  // namespace vantor_dom

#include <functional>
#include <random>

#include "layout_support.hpp"
#include "mutation_sequence.hpp"
#include "resolve_sequence.hpp"
#include "tree_invariants.hpp"
#include "vantor_dom/focus.hpp"

namespace vantor_dom {
namespace {

TEST(MutatorInvariants, RandomSequencesKeepTheTreeConsistent) {
    std::mt19937 rng(20261215);
    for (int round = 0; round < 40; ++round) {
        BaseDocument doc{offline_config()};
        std::vector<std::uint8_t> bytes(600);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(rng());
        }
        run_mutation_sequence(doc, bytes);
        EXPECT_EQ(check_tree_invariants(doc), "") << "round " << round;
    }
}

TEST(MutatorInvariants, MovingOutOfTheDocumentDisconnects) {
    BaseDocument doc{offline_config()};
    auto m = doc.mutate();
    NodeId html = m.create_element(QualName::html("html"), {});
    NodeId inner = m.create_element(QualName::html("div"), {{QualName::plain("id"), "k"}});
    NodeId detached = m.create_element(QualName::html("div"), {});
    NodeId top[] = {html};
    m.append_children(0, top);
    NodeId kids[] = {inner};
    m.append_children(html, kids);
    doc.hover_node_id = inner;
    m.append_children(detached, kids);
    EXPECT_FALSE(doc.node(inner).in_document());
    EXPECT_FALSE(doc.id_map.contains("k"));
    EXPECT_FALSE(doc.hover_node_id);
    EXPECT_EQ(check_tree_invariants(doc), "");
}

// A node put inside itself would make the tree a cycle that every walk goes round for ever: each
// entry point refuses it before touching anything, wherever the new parent sits below the node,
// while moving a node out of its ancestor or a whole subtree beside it goes on as before.
TEST(MutatorInvariantsDeathTest, InsertingANodeIntoItselfStops) {
    BaseDocument doc{offline_config()};
    auto m = doc.mutate();
    auto element = [&](const char* name) { return m.create_element(QualName::html(name), {}); };
    auto append = [&](NodeId parent, std::vector<NodeId> ids) { m.append_children(parent, ids); };
    // body > a > b > c > "text", body > d; and apart from the document x > y.
    NodeId html = element("html"), body = element("body");
    NodeId a = element("div"), b = element("div"), c = element("div"), d = element("div");
    NodeId x = element("div"), y = element("div");
    NodeId text = m.create_text_node("text");
    append(0, {html});
    append(html, {body});
    append(body, {a, d});
    append(a, {b});
    append(b, {c});
    append(c, {text});
    append(x, {y});
    ASSERT_EQ(check_tree_invariants(doc), "");

    struct Case {
        const char* name;
        std::function<void()> insert;
    };
    const Case refused[] = {
        {"into itself", [&] { append(a, {a}); }},
        {"into its child", [&] { append(b, {a}); }},
        {"into a deep descendant", [&] { append(c, {a}); }},
        {"into its child, with another node first",
         [&] {
             append(b, {d, a});
         }},
        {"before its own child", [&] { m.insert_nodes_before(b, std::vector<NodeId>{a}); }},
        {"after a deep descendant's child", [&] { m.insert_nodes_after(text, std::vector<NodeId>{a}); }},
        {"into itself apart from the document", [&] { append(y, {x}); }},
    };
    for (const Case& refusal : refused) {
        EXPECT_DEATH(refusal.insert(), "cannot be inserted into itself or its own descendant")
            << refusal.name;
    }

    append(body, {c});                                 // out of its ancestors, beside them
    append(d, {a});                                    // a whole subtree below its sibling
    append(a, {x});                                    // a detached subtree into the document
    m.insert_nodes_before(b, std::vector<NodeId>{y});  // out of its parent, in front of a node
    EXPECT_EQ(check_tree_invariants(doc), "");
    EXPECT_EQ(doc.node(body).children, (std::vector<NodeId>{d, c}));
    EXPECT_EQ(doc.node(a).children, (std::vector<NodeId>{y, b, x}));
    EXPECT_EQ(doc.node(c).children, (std::vector<NodeId>{text}));
    EXPECT_TRUE(doc.node(x).children.empty());
}

// Empty when the document agrees with the same tree built afresh and resolved once.
std::string difference_from_fresh(const testing::LayoutDoc& d) {
    DocumentConfig config;
    config.font_context = testing::fixture_fonts();
    config.viewport = d.doc.viewport();
    BaseDocument fresh(std::move(config));
    {
        auto m = fresh.mutate();
        resolve_sequence::copy_children(d.doc, 0, m, 0);
    }
    fresh.resolve(0);
    return resolve_sequence::compare_documents(d.doc, d.html, fresh, *resolve_sequence::root_element(fresh));
}

// Until the next resolve builds them again, the boxes of a moved node's old place would still list
// it: the walks over box lists would reach it through both places, and once an ancestor of the old
// place moves in below it, go round in a circle. Each case moves a node away from the box that
// lists it (its parent, an anonymous block wrapping it, the inline root above its span, the flex
// container that took the children of a display: contents element), then that box's element in
// below it.
TEST(MutatorInvariants, AMovedNodeLeavesTheBoxListsOfItsOldPlace) {
    using testing::el;
    using testing::tx;
    if (!testing::fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    struct Case {
        const char* name;
        std::vector<testing::T> body;  // holds #box, which lists #moved, and #elsewhere
    };
    auto elsewhere = [] { return el("div", {{"id", "elsewhere"}}, {tx("elsewhere")}); };
    const Case cases[] = {
        {"list item",
         {el("ul", {{"id", "box"}}, {el("li", {}, {tx("a")}), el("li", {{"id", "moved"}}, {tx("b")})}),
          elsewhere()}},
        {"inline wrapped by an anonymous block",
         {el("div", {{"id", "box"}},
             {tx("text "), el("span", {{"id", "moved"}}, {tx("span")}), el("div", {}, {tx("block")})}),
          elsewhere()}},
        {"atomic inline under a span",
         {el("p", {{"id", "box"}},
             {tx("text "),
              el("span", {},
                 {el("span", {{"id", "moved"}, {"style", "display: inline-block"}}, {tx("atomic")})})}),
          elsewhere()}},
        {"child of a display: contents element",
         {el("div", {{"id", "box"}, {"style", "display: flex"}},
             {el("div", {{"style", "display: contents"}}, {el("div", {{"id", "moved"}}, {tx("item")})})}),
          elsewhere()}},
    };
    for (const Case& c : cases) {
        testing::LayoutDoc d("body { font: 14px 'DejaVu Sans' }", c.body);
        d.resolve();
        NodeId box = d.find("box"), moved = d.find("moved"), to = d.find("elsewhere");
        ASSERT_EQ(check_tree_invariants(d.doc), "") << c.name;
        {
            auto m = d.doc.mutate();
            NodeId first[] = {moved};
            m.append_children(to, first);
            EXPECT_EQ(check_tree_invariants(d.doc), "") << c.name << ", moved away";
            NodeId second[] = {box};
            m.append_children(moved, second);
        }
        // A box list that leads back into itself would keep the resolve from ever ending.
        std::string fault = check_tree_invariants(d.doc);
        EXPECT_EQ(fault, "") << c.name << ", box moved below";
        if (!fault.empty()) {
            continue;
        }
        d.resolve();
        EXPECT_EQ(difference_from_fresh(d), "") << c.name;
    }
}

// A node moved where no box lists it (into a display: none element) is no box there: restyled while
// hidden, it must not come back with text shaped in the styles it had before.
TEST(MutatorInvariants, AMovedNodeThatNoBoxListsKeepsNoBoxes) {
    using testing::el;
    using testing::tx;
    if (!testing::fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    testing::LayoutDoc d("body { font: 14px 'DejaVu Sans' } div, p { width: 120px } .big { font-size: 30px }",
                         {el("div", {},
                             {el("div", {{"id", "moved"}},
                                 {el("p", {{"id", "text"}}, {tx("words that wrap in a narrow box")})})}),
                          el("div", {{"id", "hidden"}, {"style", "display: none"}})});
    d.resolve();
    NodeId moved[] = {d.find("moved")};
    NodeId hidden = d.find("hidden");
    d.doc.mutate().append_children(hidden, moved);
    d.resolve();
    d.doc.mutate().set_attribute(d.find("text"), QualName::plain("class"), "big");
    d.resolve();
    d.doc.mutate().remove_style_property(hidden, "display");
    d.resolve();
    EXPECT_EQ(difference_from_fresh(d), "");
}

// Inserting a node moves it, so a node named more than once in one insertion ends up once, at its
// last place in the list, wherever the list puts it and whether or not it was a child already. An
// anchor in the list goes too: the nodes land beside the nearest sibling that stays.
TEST(MutatorInvariants, ANodeNamedTwiceInOneInsertionEndsUpOnce) {
    using testing::el;
    using testing::tx;
    if (!testing::fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    enum class Entry { Append, Before, After };
    struct Case {
        const char* name;
        Entry entry;
        char anchor;           // for Before and After
        const char* inserted;  // a, b, c, d are the body's children in that order, n a new node
        const char* expected;  // the body's children afterwards
    };
    const Case cases[] = {
        {"a new node twice", Entry::Append, 0, "nn", "abcdn"},
        {"a child first and last", Entry::Append, 0, "aba", "cdba"},
        {"a new node twice around a child", Entry::Append, 0, "nbnc", "adbnc"},
        {"a child twice in front of another", Entry::Before, 'c', "aa", "bacd"},
        {"the anchor twice around a new node", Entry::Before, 'c', "cnc", "abncd"},
        {"the first child as anchor, first and last", Entry::Before, 'a', "aba", "bacd"},
        {"a later child twice around a new node", Entry::After, 'b', "dnd", "abndc"},
        {"the next sibling twice", Entry::After, 'b', "cc", "abcd"},
        {"after the last child, a child twice in the middle", Entry::After, 'd', "nbbc", "adnbc"},
    };
    for (const Case& c : cases) {
        testing::LayoutDoc d("body { font: 14px 'DejaVu Sans' }",
                             {el("div", {{"id", "a"}}, {tx("a")}), el("div", {{"id", "b"}}, {tx("b")}),
                              el("div", {{"id", "c"}}, {tx("c")}), el("div", {{"id", "d"}}, {tx("d")})});
        d.resolve();
        {
            auto m = d.doc.mutate();
            NodeId fresh = m.create_element(QualName::html("div"), {{QualName::plain("id"), "n"}});
            NodeId text[] = {m.create_text_node("n")};
            m.append_children(fresh, text);
            auto named = [&](char name) { return name == 'n' ? fresh : d.find(std::string(1, name)); };
            std::vector<NodeId> ids;
            for (const char* at = c.inserted; *at; ++at) {
                ids.push_back(named(*at));
            }
            switch (c.entry) {
                case Entry::Append:
                    m.append_children(d.body, ids);
                    break;
                case Entry::Before:
                    m.insert_nodes_before(named(c.anchor), ids);
                    break;
                case Entry::After:
                    m.insert_nodes_after(named(c.anchor), ids);
                    break;
            }
        }
        ASSERT_EQ(check_tree_invariants(d.doc), "") << c.name;
        std::string order;
        for (NodeId child : d.doc.node(d.body).children) {
            order += *d.doc.node(child).attr("id");
        }
        EXPECT_EQ(order, c.expected) << c.name;
        d.resolve();
        EXPECT_EQ(check_tree_invariants(d.doc), "") << c.name << ", resolved";
        EXPECT_EQ(difference_from_fresh(d), "") << c.name;
    }
}

// The tree check must see a box list that leads back to where it starts: a box listing itself, or
// an anonymous block listing its own container, is a circle for every walk over box lists.
TEST(MutatorInvariants, TheTreeCheckFindsBoxListsThatLeadBack) {
    using testing::el;
    using testing::tx;
    if (!testing::fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    struct Case {
        const char* name;
        std::function<void(BaseDocument&, NodeId box, NodeId anonymous)> corrupt;
    };
    const Case cases[] = {
        {"layout list names its own box",
         [](BaseDocument& doc, NodeId box, NodeId) { doc.node(box).layout_children->push_back(box); }},
        {"paint list names its own box",
         [](BaseDocument& doc, NodeId box, NodeId) { doc.node(box).paint_children->push_back(box); }},
        {"anonymous block lists its container",
         [](BaseDocument& doc, NodeId box, NodeId anonymous) {
             doc.node(anonymous).layout_children.emplace(1, box);
         }},
    };
    for (const Case& c : cases) {
        testing::LayoutDoc d("body { font: 14px 'DejaVu Sans' }",
                             {el("div", {{"id", "box"}}, {tx("text "), el("div", {}, {tx("block")})})});
        d.resolve();
        NodeId box = d.find("box");
        ASSERT_EQ(check_tree_invariants(d.doc), "") << c.name;
        const std::vector<NodeId>& listed = *d.doc.node(box).layout_children;
        ASSERT_FALSE(listed.empty()) << c.name;
        NodeId anonymous = listed.front();
        ASSERT_EQ(d.doc.node(anonymous).kind, NodeKind::AnonymousBlock) << c.name;
        c.corrupt(d.doc, box, anonymous);
        EXPECT_NE(check_tree_invariants(d.doc).find("which is not below it"), std::string::npos) << c.name;
    }
}

// A display: contents element in a table puts its content into an anonymous cell, and inline
// content beside a block there into an anonymous block inside that cell: the anonymous block
// belongs to the table, as its cell does. Listing its own cell is still a circle.
TEST(MutatorInvariants, TheTreeCheckFollowsAnonymousBoxesInsideAnonymousCells) {
    using testing::el;
    using testing::tx;
    if (!testing::fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    testing::LayoutDoc d("body { font: 14px 'DejaVu Sans' } #c { display: contents }",
                         {el("table", {{"id", "t"}},
                             {el("div", {{"id", "c"}}, {tx("text "), el("div", {}, {tx("block")})})})});
    d.resolve();
    EXPECT_EQ(check_tree_invariants(d.doc), "");
    // Find the anonymous block inside an anonymous cell.
    std::optional<NodeId> inner;
    d.doc.nodes().for_each([&](const Node& n) {
        if (n.kind == NodeKind::AnonymousBlock && n.parent &&
            d.doc.node(*n.parent).kind == NodeKind::AnonymousBlock) {
            inner = n.id;
        }
    });
    ASSERT_TRUE(inner);
    NodeId cell = *d.doc.node(*inner).parent;
    d.doc.node(*inner).layout_children.emplace(1, cell);
    EXPECT_NE(check_tree_invariants(d.doc).find("which is not below it"), std::string::npos);
}

// An anonymous cell holds, as its children, the nodes the anonymous blocks inside it wrap: a node
// removed or moved away must leave both, or the cell would still list a vacant slot, or a node
// elsewhere in the tree.
TEST(MutatorInvariants, ANodeLeavesTheAnonymousCellAroundItsAnonymousBlock) {
    using testing::el;
    using testing::tx;
    ASSERT_TRUE(testing::fixture_fonts_present()) << "fonts are fetched by scripts/setup.sh";
    struct Case {
        const char* name;
        testing::T table;  // holds #moved in an anonymous block of an anonymous cell
        bool remove;       // else moved into #elsewhere
    };
    auto contents_table = [] {
        return el("table", {},
                  {el("div", {{"style", "display: contents"}},
                      {el("span", {{"id", "moved"}}, {tx("text")}), el("div", {}, {tx("block")})})});
    };
    const Case cases[] = {
        {"removed from a table around display: contents", contents_table(), true},
        {"moved out of a table around display: contents", contents_table(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LayoutDoc d("body { font: 14px 'DejaVu Sans' }",
                             {c.table, el("div", {{"id", "elsewhere"}}, {tx("elsewhere")})});
        d.resolve();
        NodeId moved = d.find("moved");
        const auto& parent = d.doc.node(moved).layout_parent;
        ASSERT_TRUE(parent && d.doc.node(*parent).kind == NodeKind::AnonymousBlock);
        const Node& cell = d.doc.node(*d.doc.node(*parent).parent);
        ASSERT_EQ(cell.kind, NodeKind::AnonymousBlock);
        ASSERT_NE(std::find(cell.children.begin(), cell.children.end(), moved), cell.children.end());
        if (c.remove) {
            d.doc.mutate().remove_node(moved);
        } else {
            NodeId nodes[] = {moved};
            d.doc.mutate().append_children(d.find("elsewhere"), nodes);
        }
        std::string fault = check_tree_invariants(d.doc);
        EXPECT_EQ(fault, "");
        if (!fault.empty()) {
            continue;
        }
        d.resolve();
        EXPECT_EQ(difference_from_fresh(d), "");
    }
}

// div#host holding text, span#span and a block: the block sends the inline content into an
// anonymous block, whose slot the tests below free by hiding the host.
testing::T span_among_inline_content() {
    using testing::el;
    using testing::tx;
    return el("div", {{"id", "host"}},
              {tx("text "), el("span", {{"id", "span"}}, {tx("span")}), el("div", {}, {tx("block")})});
}

// The anonymous block the node's box lies in, or 0 when it lies in none.
NodeId anonymous_block_of(const testing::LayoutDoc& d, NodeId id) {
    const auto& parent = d.doc.node(id).layout_parent;
    return parent && d.doc.node(*parent).kind == NodeKind::AnonymousBlock ? *parent : 0;
}

// A removal drops the paint lists and stacking contexts up the removed node's parent and layout
// parent. A layout parent can be left from an older tree, its slot since given to a node elsewhere:
// that node's lists must come back at the next resolve although no change marked it.
TEST(MutatorInvariants, ARemovalPastAnOldLayoutParentLeavesOtherPaintListsWhole) {
    if (!testing::fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    testing::LayoutDoc d("body { font: 14px 'DejaVu Sans' } .z { position: relative; z-index: 1 }",
                         {span_among_inline_content()});
    d.resolve();
    NodeId host = d.find("host"), span = d.find("span");
    NodeId anonymous = anonymous_block_of(d, span);
    ASSERT_NE(anonymous, 0u);
    d.doc.mutate().set_style_property(host, "display", "none");
    d.resolve();
    NodeId context, entry;
    {
        auto m = d.doc.mutate();
        context = m.create_element(QualName::html("div"), {{QualName::plain("class"), "z"}});
        entry = m.create_element(QualName::html("div"), {{QualName::plain("class"), "z"}});
        NodeId text[] = {m.create_text_node("in flow"), entry};
        m.append_children(context, text);
        NodeId made[] = {context};
        m.append_children(d.body, made);
    }
    ASSERT_EQ(context, anonymous) << "the anonymous block's slot is the first to be given out again";
    d.resolve();
    d.doc.mutate().remove_node(span);
    d.resolve();
    const Node& c = d.doc.node(context);
    ASSERT_TRUE(c.stacking_context);
    ASSERT_EQ(c.stacking_context->children.size(), 1u);
    EXPECT_EQ(c.stacking_context->children[0].id, entry);
    EXPECT_EQ(c.paint_children.value_or(std::vector<NodeId>{}).size(), 1u);
    EXPECT_EQ(difference_from_fresh(d), "");
}

// The hover chain runs up the layout parents. A hovered span whose paragraph is hidden is no box,
// and its anonymous block is gone: a link it kept to that block would lead, once the slot holds a
// node elsewhere, up that node's chain, which would match :hover and give the link's cursor.
TEST(MutatorInvariants, AHoverUnderAHiddenParentReachesNoNodeInItsOldBoxSlot) {
    if (!testing::fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    testing::LayoutDoc d("body { font: 14px 'DejaVu Sans' }", {span_among_inline_content()});
    d.resolve();
    NodeId host = d.find("host"), span = d.find("span");
    NodeId anonymous = anonymous_block_of(d, span);
    ASSERT_NE(anonymous, 0u);
    set_hover_to_hit(d.doc, span, false);
    d.doc.mutate().set_style_property(host, "display", "none");
    d.resolve();
    NodeId link;
    {
        auto m = d.doc.mutate();
        link = m.create_element(QualName::html("a"), {});
        NodeId text[] = {m.create_text_node("elsewhere")};
        m.append_children(link, text);
        NodeId made[] = {link};
        m.append_children(d.body, made);
    }
    ASSERT_EQ(link, anonymous) << "the anonymous block's slot is the first to be given out again";
    d.resolve();
    for (NodeId id : {link, d.body, d.html}) {
        EXPECT_EQ(d.doc.node(id).element_state & element_state::kHover, 0u) << d.doc.node(id).description();
    }
    EXPECT_EQ(d.doc.get_cursor(), dom_types::CursorKind::Default);
    EXPECT_EQ(check_tree_invariants(d.doc), "");
}

// A node that moves leaves the boxes of its old place, and with them its link up: the hover bits
// its chain set there go with it, whether the pointer lands elsewhere before the next resolve or
// the node leaves the document.
TEST(MutatorInvariants, AMovedHoveredNodeTakesTheHoverOffItsOldPlace) {
    using testing::el;
    using testing::tx;
    if (!testing::fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    for (bool out_of_document : {false, true}) {
        testing::LayoutDoc d("body { font: 14px 'DejaVu Sans' }",
                             {el("div", {{"id", "from"}}, {el("span", {{"id", "hovered"}}, {tx("hovered")})}),
                              el("div", {{"id", "to"}}, {tx("to")})});
        d.resolve();
        NodeId from = d.find("from"), hovered = d.find("hovered"), to = d.find("to");
        set_hover_to_hit(d.doc, hovered, false);
        ASSERT_NE(d.doc.node(from).element_state & element_state::kHover, 0u);
        {
            auto m = d.doc.mutate();
            NodeId moved[] = {hovered};
            m.append_children(out_of_document ? m.create_element(QualName::html("div"), {}) : to, moved);
        }
        if (!out_of_document) {
            set_hover_to_hit(d.doc, to, false);
        }
        d.resolve();
        EXPECT_EQ(d.doc.node(from).element_state & element_state::kHover, 0u) << out_of_document;
        EXPECT_EQ((d.doc.node(d.body).element_state & element_state::kHover) != 0, !out_of_document);
        EXPECT_EQ(check_tree_invariants(d.doc), "") << out_of_document;
    }
}

}  // namespace
}  // namespace vantor_dom

namespace vantor_dom {
namespace {

TEST(MutatorStyles, StyleAttributeAndSingleProperties) {
    BaseDocument doc{offline_config()};
    auto m = doc.mutate();
    NodeId bar = m.create_element(QualName::html("div"), {{QualName::plain("style"), "width: 42.5%"}});
    auto& element = doc.node(bar).expect_element_data();
    ASSERT_TRUE(element.style_attribute);
    EXPECT_EQ(element.style_attribute->size(), 1u);

    NodeId copy = m.deep_clone_node(bar);
    EXPECT_EQ(doc.node(copy).expect_element_data().style_attribute, element.style_attribute);  // shared

    doc.node(bar).style_data->hint = 0;
    m.set_style_property(bar, "height", "3px");
    EXPECT_EQ(element.style_attribute->size(), 2u);
    EXPECT_EQ(doc.node(bar).style_data->hint, restyle_hint::kStyleAttribute);
    // The edit stays with its element: the copy, which nothing marks, keeps its declarations.
    EXPECT_EQ(doc.node(copy).expect_element_data().style_attribute->size(), 1u);
    m.set_style_property(bar, "no-such-property", "3px");
    m.set_style_property(bar, "height", "three");
    EXPECT_EQ(element.style_attribute->size(), 2u);
    m.remove_style_property(bar, "width");
    EXPECT_EQ(element.style_attribute->size(), 1u);

    m.set_attribute(bar, QualName::plain("style"), "color: red; margin: 1px");
    EXPECT_EQ(element.style_attribute->size(), 5u);  // color and the four margins
    EXPECT_NE(doc.node(copy).expect_element_data().style_attribute, element.style_attribute);
    m.clear_attribute(bar, QualName::plain("style"));
    EXPECT_FALSE(element.style_attribute);
}

TEST(MutatorStyles, StyleElementsBecomeSheetsInNodeIdOrderAtFlush) {
    BaseDocument doc{offline_config()};
    NodeId first = 0, second = 0;
    {
        auto m = doc.mutate();
        NodeId html = m.create_element(QualName::html("html"), {});
        NodeId top[] = {html};
        m.append_children(0, top);
        first = m.create_element(QualName::html("style"), {});
        second = m.create_element(QualName::html("style"), {});
        NodeId t1 = m.create_text_node("p { color: red }");
        NodeId t2 = m.create_text_node("a { color: blue }");
        NodeId k1[] = {t1};
        m.append_children(first, k1);
        NodeId k2[] = {t2};
        m.append_children(second, k2);
        NodeId styles[] = {second, first};  // document order is the reverse of id order
        m.append_children(html, styles);
        m.set_node_text(t1, "p { color: green }");
        EXPECT_EQ(doc.stylist().sheet_count(css_engine::Origin::Author), 0u);
    }
    EXPECT_EQ(doc.stylist().sheet_count(css_engine::Origin::Author), 2u);
    ASSERT_EQ(doc.node_to_sheet.size(), 2u);
    EXPECT_EQ(doc.node_to_sheet.begin()->first, first);
    EXPECT_TRUE(std::holds_alternative<StylesheetData>(doc.node(first).expect_element_data().special_data));
    {
        auto m = doc.mutate();
        m.remove_node(second);
    }
    EXPECT_EQ(doc.stylist().sheet_count(css_engine::Origin::Author), 1u);
    EXPECT_EQ(doc.node_to_sheet.size(), 1u);
}

TEST(Viewport, DeviceFollowsTheViewport) {
    struct CountingShell : dom_types::ShellServices {
        int redraws = 0;
        void request_redraw() override { ++redraws; }
    };
    auto shell = std::make_shared<CountingShell>();
    DocumentConfig config = offline_config();
    config.shell_services = shell;
    BaseDocument doc(std::move(config));
    doc.set_viewport({620, 330, 1.5f, 1.0f, dom_types::ColorScheme::Light});
    EXPECT_NEAR(doc.stylist().device().viewport_width, 413.33f, 0.01f);
    EXPECT_EQ(doc.stylist().device().device_pixel_ratio, 1.5f);
    EXPECT_EQ(shell->redraws, 1);
    doc.set_viewport(doc.viewport());  // same values: device rebuilt, no redraw
    EXPECT_EQ(shell->redraws, 1);
    {
        auto guard = doc.viewport_mut();
        guard->color_scheme = dom_types::ColorScheme::Dark;
    }
    EXPECT_EQ(doc.stylist().device().color_scheme, css_engine::ColorScheme::Dark);
    EXPECT_EQ(shell->redraws, 1);
    {
        auto guard = doc.viewport_mut();
        guard->scale = 3.0f;
        guard->zoom = 0.5f;  // same ratio: no redraw
    }
    EXPECT_EQ(shell->redraws, 1);
    {
        auto guard = doc.viewport_mut();
        guard->scale = 2.0f;
    }
    EXPECT_EQ(shell->redraws, 2);
}

// An image that becomes a flex item keeps the sizes its attributes and style give it, whether the
// page was built that way or changed into it: the flex container measures it with its height
// known, and a side the style or an attribute sets must not follow that height through a ratio the
// image does not have (no source, no natural size).
TEST(ReplacedFlexItem, AnImageWithoutSourceKeepsItsSetSidesAsAFlexItem) {
    ASSERT_TRUE(testing::fixture_fonts_present()) << "fonts are fetched by scripts/setup.sh";
    using Box = std::array<float, 4>;
    struct Case {
        const char* name;
        const char* img_style;
        std::vector<std::pair<std::string, std::string>> img_attributes;
        Box expected;  // the image's border box, in the flex container at 0, 0
    };
    const Case cases[] = {
        {"a width attribute and a style height", "height: 20px", {{"width", "20"}}, {0, 0, 20, 20}},
        // As the page that first showed it: a table display (blockified, and ignored by a
        // replaced element) with its overflow clipped.
        {"a width attribute, a style height, a clipped table display",
         "height: 20px; display: table; overflow: hidden",
         {{"width", "20"}},
         {0, 0, 20, 20}},
        {"a style width and a height attribute", "width: 30px", {{"height", "12"}}, {0, 0, 30, 12}},
        {"both attributes", "", {{"width", "25"}, {"height", "15"}}, {0, 0, 25, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto img_attributes = c.img_attributes;
        img_attributes.emplace_back("id", "img");
        img_attributes.emplace_back("style", c.img_style);
        testing::LayoutDoc d("body { margin: 0; font: 16px/20px 'DejaVu Sans' }",
                             {testing::el("span", {{"id", "parent"}}, {testing::el("img", img_attributes)})});
        d.resolve();
        d.doc.mutate().set_style_property(d.find("parent"), "display", "flex");
        d.resolve();
        EXPECT_EQ(d.box("img"), c.expected);
        EXPECT_EQ(difference_from_fresh(d), "");
    }
}

}  // namespace
}  // namespace vantor_dom
