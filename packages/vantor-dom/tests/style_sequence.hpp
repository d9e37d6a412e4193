// Drives a styled document with a byte sequence: mutations of the tree, its attributes and its
// sheets, and hover and focus changes, each followed by a style recalculation whose incremental
// result must equal styles computed from scratch. Shared by a seeded test and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "css_engine/serialize.hpp"
#include "offline_config.hpp"
#include "vantor_dom/focus.hpp"
#include "vantor_dom/mutator.hpp"
#include "vantor_dom/style/style_node.hpp"

namespace vantor_dom {

// Rules that read everything a change can touch: classes, ids, attributes, state, structure,
// siblings, :has(), pseudo-elements and inheritance.
inline constexpr const char* kSequenceSheet = R"css(
html, body, div, p, li, ul, section { display: block }
.a { color: rgb(200, 0, 0) }
.a .b { color: rgb(0, 0, 200) }
.a > .c { margin-left: 1px }
.b + .c { padding-left: 2px }
.c ~ .a { padding-top: 3px }
#x { width: 5px }
#y .c { height: 7px }
[data-k] { height: 6px }
[data-k="2"] .a { opacity: 0.5 }
[data-k~="z"] > span { min-width: 3px }
div:hover { border-top-width: 1px; border-top-style: solid }
.b:hover > span { color: rgb(0, 120, 0) }
:focus { outline-style: solid }
button:disabled { opacity: 0.25 }
button:enabled + span { letter-spacing: 2px }
:not(.a) > .b { text-indent: 1px }
:is(.b, #x) span { word-spacing: 2px }
.c:has(> .a) { font-size: 20px }
section:has(.b:hover) { margin-top: 4px }
li:first-child { background-color: rgb(1, 2, 3) }
span:nth-child(2n) { color: rgb(9, 9, 9) }
.b:empty { display: inline-block }
.a::before { content: "x" }
.c:hover::after { content: "y"; color: inherit }
.big { font-size: 30px }
.em { margin-bottom: 1em }
)css";

// Extra sheets a step may add or take away again.
inline constexpr const char* kSequenceExtraSheets[] = {
    ".b { color: rgb(3, 3, 3) } .a .c { display: flex }",
    "span { font-size: 12px } #x:hover { color: rgb(4, 4, 4) }",
    "@media (min-width: 100px) { .a { padding-right: 9px } } div > div { border-left: 1px solid }",
};

// Turns bytes into changes on one document and checks the kept styles after each recalculation.
// The constructor builds a fixed frame of html, body, head and the main sheet; run() then decodes
// steps with apply_step() and checks the outcome with compare(). The same bytes on a fresh
// document are meant to replay the same failure, so steps draw their choices from the bytes and
// the current tree alone.
class StyleSequence {
  public:
    // Expects a document without a root, since it appends its own html to node 0. The reference is
    // kept, so the document must outlive the sequence.
    explicit StyleSequence(BaseDocument& doc) : doc_(doc) {
        auto m = doc_.mutate();
        html_ = create(m, "html");
        body_ = create(m, "body");
        append(m, 0, html_);
        append(m, html_, body_);
        NodeId style = create(m, "style");
        // The sheet text goes in before the style element is attached, so the element enters the
        // document with its full content.
        append(m, style, create_text(m, kSequenceSheet));
        head_ = create(m, "head");
        append(m, html_, head_);
        append(m, head_, style);
    }

    // Runs the steps, at most `max_recalcs` recalculations after the first; returns a description of
    // the first difference from a from-scratch restyle, or an empty text.
    std::string run(std::span<const std::uint8_t> bytes, std::size_t max_recalcs = SIZE_MAX) {
        std::size_t pos = 0;
        // Once the bytes run out this yields 0, so a step that starts near the end can still
        // finish. Zero is a valid index for every table and list it selects from.
        auto next = [&]() -> std::uint8_t { return pos < bytes.size() ? bytes[pos++] : 0; };
        doc_.run_style_recalc(0);
        // Checks the first full styling too, so a later difference can be put down to the steps.
        if (auto fault = compare(); !fault.empty()) {
            return "after the first recalculation: " + fault;
        }
        int step = 0;
        // `step` counts recalculations, not changes: a batched change does not raise it. The limit
        // thus bounds the costly comparisons, while the bytes bound the changes.
        while (pos < bytes.size() && static_cast<std::size_t>(step) < max_recalcs) {
            apply_step(next);
            // Some steps are batched into one recalculation, as frames batch changes.
            if (next() & 1) {
                // Changes pile up until an even byte arrives, so the next recalculation has to
                // combine them.
                continue;
            }
            // Time stays at 0, as none of the sheets here animate anything.
            doc_.run_style_recalc(0);
            if (auto fault = compare(); !fault.empty()) {
                // The label names only the last change of a batch; the fault may come from an
                // earlier one in it.
                return "after step " + std::to_string(step) + " (" + last_ + "): " + fault;
            }
            ++step;
        }
        return {};
    }

  private:
    NodeId create(DocumentMutator& m, const char* name, std::vector<Attribute> attrs = {}) {
        return m.create_element(QualName::html(name), std::move(attrs));
    }
    NodeId create_text(DocumentMutator& m, std::string text) { return m.create_text_node(std::move(text)); }
    void append(DocumentMutator& m, NodeId parent, NodeId child) {
        // append_children takes a list, so the single child is wrapped in an array.
        NodeId one[] = {child};
        m.append_children(parent, one);
    }

    // Lists the targets for random steps in tree order, so a byte picks the same element on each
    // replay. Body, head and the style elements under head are left out, which keeps the frame
    // from being removed or moved.
    std::vector<NodeId> elements_in_body() const {
        std::vector<NodeId> out;
        doc_.walk_tree_order(body_, [&](const Node& n) {
            if (n.kind == NodeKind::Element && n.id != body_) {
                out.push_back(n.id);
            }
            // Returning true lets the walk go on.
            return true;
        });
        return out;
    }
    // Climbs from `of` to the top and counts the node itself. The move step uses it to refuse a
    // parent inside the moved subtree, which would make a cycle.
    bool is_ancestor_or_self(NodeId a, NodeId of) const {
        for (std::optional<NodeId> cur = of; cur; cur = doc_.node(*cur).parent) {
            if (*cur == a) {
                return true;
            }
        }
        return false;
    }

    // Takes `next` by reference so that every draw advances the same position. How many bytes a
    // step uses depends on its kind and on the tree.
    template <class Next>
    void apply_step(Next& next) {
        static const char* kNames[] = {"div", "span", "p", "li", "button", "section", "ul", "b"};
        static const char* kClasses[] = {"a", "b", "c", "a b", "b c", "big", "em", ""};
        static const char* kAttrs[] = {"data-k", "id", "hidden", "align", "bgcolor", "disabled"};
        static const char* kValues[] = {"1", "2", "z", "x", "y", "center", "#fa0", ""};
        // Collected before the change, so the ids picked from it are still in the tree.
        auto elements = elements_in_body();
        // Falls back to the body, without using a byte, when there is nothing else to pick.
        auto pick = [&]() { return elements.empty() ? body_ : elements[next() % elements.size()]; };
        // The first byte chooses the body one time in four; otherwise a second byte picks an
        // element.
        auto pick_or_body = [&]() { return (next() % 4 == 0 || elements.empty()) ? body_ : pick(); };
        // Inserts and class changes have two values each and so come up twice as often as the
        // rest. A byte of 17, for example, gives 17 % 12 = 5, a class change.
        switch (next() % 12) {
            case 0:
            case 1: {  // insert a new element (sometimes with a text child)
                auto m = doc_.mutate();
                NodeId parent = pick_or_body();
                NodeId e = create(m, kNames[next() % 8], {{QualName::plain("class"), kClasses[next() % 8]}});
                if (next() & 1) {
                    // The text is added while the element is still detached, so it arrives already
                    // not `:empty`.
                    append(m, e, create_text(m, "t"));
                }
                // Children include text nodes, so the new element may land before a text. That
                // shifts `:first-child` and sibling matches of the elements after it.
                const auto& siblings = doc_.node(parent).children;
                if (!siblings.empty() && (next() & 1)) {
                    NodeId one[] = {e};
                    m.insert_nodes_before(siblings[next() % siblings.size()], one);
                } else {
                    append(m, parent, e);
                }
                last_ = "insert";
                break;
            }
            case 2: {  // remove
                // Without this check pick() would return the body, and the frame would be lost.
                if (!elements.empty()) {
                    doc_.mutate().remove_node(pick());
                }
                last_ = "remove";
                break;
            }
            case 3: {  // move
                NodeId child = pick();
                NodeId parent = pick_or_body();
                // The body stays where it is, and a move into the element's own subtree is
                // skipped. Moving to the current parent is allowed and puts the child last.
                if (child != body_ && !is_ancestor_or_self(child, parent)) {
                    auto m = doc_.mutate();
                    append(m, parent, child);
                }
                last_ = "move";
                break;
            }
            case 4:
            case 5: {  // class
                // The body is a possible target, so a class can reach the whole tree through
                // descendant rules such as `.a .b`.
                NodeId e = pick_or_body();
                const char* value = kClasses[next() % 8];
                doc_.mutate().set_attribute(e, QualName::plain("class"), value);
                last_ = "class \"" + std::string(value) + "\" on " + std::to_string(e);
                break;
            }
            case 6: {  // another attribute set or cleared
                NodeId e = pick_or_body();
                const char* name = kAttrs[next() % 6];
                // An odd byte sets the attribute and an even one clears it, whether or not it was
                // there. Several values are ones the sheet names, such as "2" and "z" for data-k
                // and "x" and "y" for ids.
                if (next() & 1) {
                    doc_.mutate().set_attribute(e, QualName::plain(name), kValues[next() % 8]);
                } else {
                    doc_.mutate().clear_attribute(e, QualName::plain(name));
                }
                last_ = std::string("attribute ") + name;
                break;
            }
            case 7: {  // hover
                std::optional<NodeId> hit;
                // One byte in five, zero among them, leaves nothing hovered, so hover is also
                // taken away.
                if (next() % 5 != 0) {
                    hit = pick();
                }
                // Hover follows layout parents, which box construction makes equal to the DOM
                // parents in a tree like this one.
                doc_.nodes().for_each([](const Node& n) { const_cast<Node&>(n).layout_parent = n.parent; });
                set_hover_to_hit(doc_, hit, false);
                last_ = "hover";
                break;
            }
            case 8: {  // focus
                // An even byte drops the focus, so `:focus` has to be undone as well as applied.
                if (next() & 1) {
                    set_focus_to(doc_, pick());
                } else {
                    clear_focus(doc_);
                }
                last_ = "focus";
                break;
            }
            case 9: {  // style attribute or one property
                NodeId e = pick();
                // Two bytes decide: the first chooses between replacing the whole attribute and
                // setting one property, the second picks the value. A font size of 1.5em depends
                // on the parent's, so later changes further up must reach it.
                if (next() & 1) {
                    doc_.mutate().set_attribute(e, QualName::plain("style"),
                                                (next() & 1) ? "color: rgb(5, 5, 5)" : "");
                } else {
                    doc_.mutate().set_style_property(e, "font-size", (next() & 1) ? "11px" : "1.5em");
                }
                last_ = "style attribute";
                break;
            }
            case 10: {  // a sheet added or removed
                // A sheet can be removed only if one was added, and the newest goes first. With
                // none left no byte is used and a sheet is added instead.
                if (!extra_sheets_.empty() && (next() & 1)) {
                    NodeId style = extra_sheets_.back();
                    extra_sheets_.pop_back();
                    doc_.mutate().remove_node(style);
                    last_ = "sheet removed";
                } else {
                    auto m = doc_.mutate();
                    NodeId style = create(m, "style");
                    // The same sheet may be added several times, each in its own style element.
                    append(m, style, create_text(m, kSequenceExtraSheets[next() % 3]));
                    append(m, head_, style);
                    extra_sheets_.push_back(style);
                    last_ = "sheet added";
                }
                break;
            }
            default: {  // text changes (for :empty) and text removal
                NodeId e = pick();
                auto m = doc_.mutate();
                // Covers the remaining value, 11. If the first child is an element, the removal
                // branch changes nothing; without children, or on an even byte, a text is
                // appended.
                if (!doc_.node(e).children.empty() && (next() & 1)) {
                    NodeId first = doc_.node(e).children.front();
                    if (doc_.node(first).kind == NodeKind::Text) {
                        m.remove_node(first);
                    }
                } else {
                    append(m, e, create_text(m, "u"));
                }
                last_ = "text";
                break;
            }
        }
    }

    // Every connected element's styles computed from scratch, parents first, against what the
    // incremental recalculation left.
    std::string compare() {
        // Both sides use the document's own stylist, so this finds styles that were kept too long,
        // not errors in matching that both sides share.
        DocumentStyleTree tree(doc_);
        auto& stylist = doc_.stylist();
        // Holds a reference to each fresh style, so the parent and root pointers taken from it
        // stay valid during the walk.
        std::unordered_map<NodeId, css_engine::ComputedStyleRef> fresh;
        std::string fault;
        NodeId root = html_;
        doc_.walk_tree_order(root, [&](const Node& n) {
            if (n.kind != NodeKind::Element) {
                return true;
            }
            // Parents come earlier in tree order, so their fresh style is already there. The
            // root's parent is the document, which has none, so the root is computed without a
            // parent style.
            const css_engine::ComputedStyle* parent = nullptr;
            if (n.parent && fresh.contains(*n.parent)) {
                parent = fresh[*n.parent].get();
            }
            // The root has no root style to refer to while its own is being computed.
            const css_engine::ComputedStyle* root_style = n.id == root ? nullptr : fresh[root].get();
            css_engine::StyleInputs inputs{parent, root_style};
            auto style = stylist.compute_style(tree, element_id_of(n.id), inputs);
            fresh[n.id] = style;
            // The pseudo-elements come after the element because they take its fresh style as
            // input, as with `color: inherit` in `.c:hover::after`.
            auto before = stylist.compute_pseudo_style(tree, element_id_of(n.id),
                                                       css_engine::PseudoElement::Before, *style, inputs);
            auto after = stylist.compute_pseudo_style(tree, element_id_of(n.id),
                                                      css_engine::PseudoElement::After, *style, inputs);
            // Two missing styles count as equal, which is the usual case for pseudo-elements; one
            // missing is a difference. Present ones are compared by value, since a fresh record is
            // a different object.
            auto same = [](const css_engine::ComputedStyleRef& a, const css_engine::ComputedStyleRef& b) {
                return (!a && !b) || (a && b && *a == *b);
            };
            // An element with no style data at all is a fault too, and then there is nothing to
            // list.
            if (!n.style_data || !same(n.style_data->primary, style)) {
                fault = "element " + std::to_string(n.id) + " " + n.description() + " is stale";
                if (n.style_data && n.style_data->primary) {
                    fault += ":" + differences(*n.style_data->primary, *style);
                }
            } else if (!same(n.style_data->before, before) || !same(n.style_data->after, after)) {
                fault = "a pseudo-element of " + std::to_string(n.id) + " " + n.description() + " is stale";
            }
            // Stops at the first fault. Since parents come first, that is the highest stale
            // element on its path, not one of the children that inherit from it.
            return fault.empty();
        });
        return fault;
    }

    // Only words the message; the verdict comes from comparing whole records. If the styles differ
    // in a property not listed here, the element is still reported, with nothing after the colon.
    static std::string differences(const css_engine::ComputedStyle& kept,
                                   const css_engine::ComputedStyle& fresh) {
        static const char* kProperties[] = {"color",
                                            "display",
                                            "margin-left",
                                            "margin-top",
                                            "margin-bottom",
                                            "padding-left",
                                            "padding-top",
                                            "padding-right",
                                            "width",
                                            "height",
                                            "min-width",
                                            "opacity",
                                            "border-top-width",
                                            "border-left-width",
                                            "outline-style",
                                            "letter-spacing",
                                            "word-spacing",
                                            "text-indent",
                                            "font-size",
                                            "background-color",
                                            "text-align"};
        std::string out;
        for (const char* p : kProperties) {
            auto a = css_engine::serialize_computed_value(kept, p);
            auto b = css_engine::serialize_computed_value(fresh, p);
            if (a != b) {
                // A part reads like " color kept rgb(200, 0, 0), fresh rgb(0, 0, 200)", with "?"
                // for a value that could not be serialized.
                out += std::string(" ") + p + " kept " + a.value_or("?") + ", fresh " + b.value_or("?");
            }
        }
        return out;
    }

    BaseDocument& doc_;
    NodeId html_ = 0, head_ = 0, body_ = 0;
    // Style elements added by steps, oldest first. They sit under head, out of reach of the random
    // picks, so each id stays in the tree until the sheet step removes it.
    std::vector<NodeId> extra_sheets_;
    // Describes the latest change for the failure message; set even when the step found nothing to
    // do.
    std::string last_;
};

// The user-agent list is empty, so `display: block` comes from kSequenceSheet alone. At a width of
// 800 the extra sheet's `min-width: 100px` query matches, so adding that sheet has a visible
// effect.
inline DocumentConfig style_sequence_config() {
    DocumentConfig config = offline_config();
    config.ua_stylesheets = std::vector<std::string>{};
    config.viewport = dom_types::Viewport{800, 600, 1.0f, 1.0f, dom_types::ColorScheme::Light};
    return config;
}

}  // namespace vantor_dom
