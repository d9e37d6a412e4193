/*
 * Renders a list through the runtime into a document and checks that later changes to the list
 * reach the node tree. A render closure reads a List that the test owns, so a change is made by
 * assigning the items, scheduling an update on the root scope and polling the document. The
 * outcome is compared with HTML built by hand from the same items, and with the node ids and key
 * table from before and after. One test walks fixed transitions, the other long random ones.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>

#include "corrin_native_dom/corrin_document.hpp"
#include "vantor_dom/serialize.hpp"

namespace corrin_native_dom {
namespace {

using namespace corrin::markup;

// The fixed lh and hr around the slot give items a neighbour on both sides, so a node inserted
// past either end shows up in the HTML. The template is static because VNode is built from its
// address.
const corrin::Template& list_template() {
    static const corrin::Template t({el("ol", {el("lh", {text("head")}), slot(), el("hr")})});
    return t;
}
// Two roots per item, so moves carry more than one node.
const corrin::Template& item_template() {
    static const corrin::Template t({el("li", {slot()}), el("i")});
    return t;
}

struct List {
    std::vector<std::string> items;
    bool keyed = true;
    bool components = false;  // each item a child component of its own
};

struct ItemProps {
    std::string text;
    bool operator==(const ItemProps&) const = default;
};

// Produces the same nodes as the plain branch in make_runtime, so expected_html serves both modes.
corrin::VNode item(corrin::Scope&, const ItemProps& props) {
    corrin::VNode v(&item_template());
    v.nodes = {corrin::TextNode{props.text}};
    return v;
}

// The closure holds the list by reference: the list must outlive the runtime, and new items appear
// at the next render, not before.
std::unique_ptr<corrin::Runtime> make_runtime(List& list) {
    return std::make_unique<corrin::Runtime>([&list](corrin::Scope&) {
        corrin::VNode root(&list_template());
        corrin::Fragment items;
        for (const auto& text : list.items) {
            corrin::VNode v;
            if (list.components) {
                v = corrin::component(item, ItemProps{text});
            } else {
                v = corrin::VNode(&item_template());
                v.nodes = {corrin::TextNode{text}};
            }
            // The text doubles as the key, so the texts in a list have to be distinct.
            if (list.keyed) {
                v.key = text;
            }
            items.children.push_back(std::move(v));
        }
        root.nodes = {std::move(items)};
        return root;
    });
}

std::string expected_html(const std::vector<std::string>& items) {
    std::string html = "<main id=\"main\"><ol><lh>head</lh>";
    if (items.empty()) {
        // With no items the slot is still held by an empty comment node, which serializes as this.
        html += "<!---->";
    }
    for (const auto& item : items) {
        html += "<li>" + item + "</li><i></i>";
    }
    return html + "<hr></hr></ol></main>";
}

// The li element of each item, by its text.
std::map<std::string, NodeId> item_nodes(CorrinDocument& doc) {
    std::map<std::string, NodeId> out;
    auto guard = doc.borrow();
    // The ol is the first child of main, since it is the single root of the list template.
    const auto& ol = guard->node(guard->node(doc.main_node()).children[0]);
    for (NodeId child : ol.children) {
        const auto& node = guard->node(child);
        // Skips lh, hr and the second root i of an item. Equal texts would overwrite each other
        // here, another reason for distinct items.
        if (node.is_element_named("li")) {
            out[node.text_content()] = child;
        }
    }
    return out;
}

TEST(ListRendering, KeyedAndPositionalChangesGiveTheNewOrderAndKeepTheKeptNodes) {
    using Items = std::vector<std::string>;
    struct Case {
        Items before, after;
    };
    for (bool keyed : {true, false}) {
        for (const auto& [before, after] : {
                 Case{{"a", "b", "c", "d"}, {"d", "c", "b", "a"}},
                 Case{{"a", "b", "c", "d"}, {"b", "c", "d", "a"}},
                 Case{{"a", "b", "c", "d"}, {"d", "a", "b", "c"}},
                 Case{{"a", "b", "c", "d"}, {"a", "d"}},
                 Case{{"a", "b"}, {"x", "a", "y", "b", "z"}},
                 Case{{"a", "b", "c", "d", "e"}, {"e", "x", "c", "a"}},
                 Case{{"a", "b"}, {"x", "y"}},
                 Case{{"a", "b"}, {}},
                 Case{{}, {"a", "b"}},
                 Case{{"a"}, {"a"}},
             }) {
            // Declared before the document, so it is destroyed after the runtime that refers to
            // it.
            List list{before, keyed};
            CorrinDocument doc(make_runtime(list), {});
            doc.initial_build();
            ASSERT_EQ(vantor_dom::outer_html(*doc.borrow(), doc.main_node()), expected_html(before));
            auto nodes_before = item_nodes(doc);
            list.items = after;
            // The first call returns a callable, and calling that marks the root scope for
            // rendering. The work itself happens in poll, which returns true when there was some.
            doc.runtime().root_scope().schedule_update()();
            ASSERT_TRUE(doc.poll());
            std::string label = (keyed ? "keyed " : "positional ") + std::to_string(before.size()) + " -> " +
                                std::to_string(after.size());
            EXPECT_EQ(vantor_dom::outer_html(*doc.borrow(), doc.main_node()), expected_html(after)) << label;
            // Positional lists reuse nodes by place, so an item may end up on another node and
            // identity is not checked for them.
            if (keyed) {
                for (const auto& [item, node] : item_nodes(doc)) {
                    if (nodes_before.contains(item)) {
                        EXPECT_EQ(node, nodes_before[item]) << label << " moved " << item;
                    }
                }
            }
            // Keys of items that went are forgotten, and every kept one still names its node.
            for (ElementKey key = 0; key < doc.state().element_nodes.size(); ++key) {
                if (auto node = doc.state().element_nodes[key]) {
                    EXPECT_TRUE(doc.borrow()->nodes().contains(*node)) << label;
                }
            }
        }
    }
}

// Random lists, keyed and not, changed many times over: the document always shows the latest list,
// kept keyed items keep their nodes, and no key outlives its node.
TEST(ListRendering, RandomSequencesOfChanges) {
    // A fixed seed makes a failing step repeatable.
    std::mt19937 random(20261215);
    for (auto [keyed, components] :
         {std::pair{true, false}, std::pair{false, false}, std::pair{true, true}, std::pair{false, true}}) {
        List list{{}, keyed, components};
        CorrinDocument doc(make_runtime(list), {});
        doc.initial_build();
        for (int step = 0; step < 150; ++step) {
            auto nodes_before = item_nodes(doc);
            // Drop, keep or add items, then shuffle a little.
            std::vector<std::string> next;
            for (const auto& item : list.items) {
                // Drops about one item in four.
                if (random() % 4 != 0) {
                    next.push_back(item);
                }
            }
            for (int n = static_cast<int>(random() % 4); n > 0; --n) {
                // The + 1 allows insertion at the end and keeps the divisor at one when the list
                // is empty.
                auto at = next.begin() + static_cast<std::ptrdiff_t>(random() % (next.size() + 1));
                // Appended in steps: GCC 12 at -O3 raises a false -Wrestrict on "n" + a temporary.
                std::string key = "n";
                // Step and counter make the key unique over the whole run: step 7 with n = 2 gives
                // "n7_2". A dropped item therefore never returns under its old key.
                key += std::to_string(step);
                key += '_';
                key += std::to_string(n);
                next.insert(at, std::move(key));
            }
            for (std::size_t swaps = random() % 3; swaps > 0 && next.size() > 1; --swaps) {
                // The two indexes may be drawn in either order, or be equal; a swap gives the same
                // result regardless.
                std::swap(next[random() % next.size()], next[random() % next.size()]);
            }
            list.items = next;
            doc.runtime().root_scope().schedule_update()();
            ASSERT_TRUE(doc.poll());
            ASSERT_EQ(vantor_dom::outer_html(*doc.borrow(), doc.main_node()), expected_html(next))
                << "step " << step;
            if (keyed) {
                for (const auto& [item, node] : item_nodes(doc)) {
                    if (nodes_before.contains(item)) {
                        ASSERT_EQ(node, nodes_before[item]) << "step " << step << " item " << item;
                    }
                }
            }
            std::size_t mapped = 0;
            for (const auto& slot : doc.state().element_nodes) {
                if (slot) {
                    ++mapped;
                    ASSERT_TRUE(doc.borrow()->nodes().contains(*slot)) << "step " << step;
                }
            }
            // Every key the runtime holds names a node, and nothing else does (key 0 is main).
            ASSERT_EQ(mapped, doc.runtime().live_keys() + 1) << "step " << step;
            // Each component item owns a scope beside the root's, so three items give 4; plain
            // items share the root scope. A higher number would mean scopes of dropped items
            // linger.
            ASSERT_EQ(doc.runtime().live_scopes(), components ? next.size() + 1 : 1) << "step " << step;
        }
    }
}

}  // namespace
}  // namespace corrin_native_dom
