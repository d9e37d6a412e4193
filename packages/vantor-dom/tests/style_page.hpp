// A small styled document for style tests: elements added through the mutator, sheets as
// user-agent texts or as style elements, and readers of computed values.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "css_engine/serialize.hpp"
#include "offline_config.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/mutator.hpp"

namespace vantor_dom::testing {

inline Attribute attr(std::string name, std::string value) {
    return Attribute{QualName::plain(std::move(name)), std::move(value)};
}

struct StylePage {
    BaseDocument doc;
    NodeId html = 0, head = 0, body = 0;

    // `ua_css` is the only user-agent sheet; `author_css`, when given, becomes a style element.
    explicit StylePage(std::string ua_css = "", std::string author_css = "")
        : doc([&] {
              DocumentConfig config = offline_config();
              config.ua_stylesheets = std::vector<std::string>{ua_css};
              config.viewport = dom_types::Viewport{800, 600, 1.0f, 1.0f, dom_types::ColorScheme::Light};
              return config;
          }()) {
        auto m = doc.mutate();
        html = add(m, 0, "html");
        head = add(m, html, "head");
        body = add(m, html, "body");
        if (!author_css.empty()) {
            NodeId style = add(m, head, "style");
            NodeId text = m.create_text_node(author_css);
            NodeId one[] = {text};
            m.append_children(style, one);
        }
    }

    NodeId add(DocumentMutator& m, NodeId parent, const char* name, std::vector<Attribute> attrs = {}) {
        NodeId id = m.create_element(QualName::html(name), std::move(attrs));
        NodeId one[] = {id};
        m.append_children(parent, one);
        return id;
    }
    NodeId add(NodeId parent, const char* name, std::vector<Attribute> attrs = {}) {
        auto m = doc.mutate();
        return add(m, parent, name, std::move(attrs));
    }
    NodeId text(NodeId parent, std::string content) {
        auto m = doc.mutate();
        NodeId id = m.create_text_node(std::move(content));
        NodeId one[] = {id};
        m.append_children(parent, one);
        return id;
    }

    // Layout parents as box construction gives them to a tree without anonymous boxes: hover and
    // active follow them.
    void link_layout_parents() {
        doc.nodes().for_each([&](const Node& n) { const_cast<Node&>(n).layout_parent = n.parent; });
    }
    void recalc(double time = 0) { doc.run_style_recalc(time); }
    std::string value(NodeId id, std::string_view property) const {
        const auto* style = doc.node(id).primary_styles();
        if (!style) {
            return "(unstyled)";
        }
        return css_engine::serialize_computed_value(*style, property).value_or("(unknown property)");
    }
    // The elements whose styles the last recalculation recomputed, by the identity of their
    // computed-style records before and after.
    struct Restyled {
        std::map<NodeId, const css_engine::ComputedStyle*> before;
        std::vector<NodeId> after(const BaseDocument& doc) const {
            std::vector<NodeId> out;
            for (const auto& [id, style] : before) {
                const Node* n = doc.nodes().get(id);
                if (n && n->primary_styles() != style) {
                    out.push_back(id);
                }
            }
            return out;
        }
    };
    Restyled watch() const {
        Restyled r;
        doc.nodes().for_each([&](const Node& n) {
            if (n.kind == NodeKind::Element) {
                r.before[n.id] = n.primary_styles();
            }
        });
        return r;
    }
};

}  // namespace vantor_dom::testing
