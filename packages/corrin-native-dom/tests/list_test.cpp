#include <gtest/gtest.h>

#include <map>

#include "corrin_native_dom/corrin_document.hpp"
#include "vantor_dom/serialize.hpp"

namespace corrin_native_dom {
namespace {

using namespace corrin::markup;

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
};

std::unique_ptr<corrin::Runtime> make_runtime(List& list) {
    return std::make_unique<corrin::Runtime>([&list](corrin::Scope&) {
        corrin::VNode root(&list_template());
        corrin::Fragment items;
        for (const auto& item : list.items) {
            corrin::VNode v(&item_template());
            if (list.keyed) {
                v.key = item;
            }
            v.nodes = {corrin::TextNode{item}};
            items.children.push_back(std::move(v));
        }
        root.nodes = {std::move(items)};
        return root;
    });
}

std::string expected_html(const std::vector<std::string>& items) {
    std::string html = "<main id=\"main\"><ol><lh>head</lh>";
    if (items.empty()) {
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
    const auto& ol = guard->node(guard->node(doc.main_node()).children[0]);
    for (NodeId child : ol.children) {
        const auto& node = guard->node(child);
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
            List list{before, keyed};
            CorrinDocument doc(make_runtime(list), {});
            doc.initial_build();
            ASSERT_EQ(vantor_dom::outer_html(*doc.borrow(), doc.main_node()), expected_html(before));
            auto nodes_before = item_nodes(doc);
            list.items = after;
            doc.runtime().root_scope().schedule_update()();
            ASSERT_TRUE(doc.poll());
            std::string label = (keyed ? "keyed " : "positional ") + std::to_string(before.size()) + " -> " +
                                std::to_string(after.size());
            EXPECT_EQ(vantor_dom::outer_html(*doc.borrow(), doc.main_node()), expected_html(after)) << label;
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

}  // namespace
}  // namespace corrin_native_dom
