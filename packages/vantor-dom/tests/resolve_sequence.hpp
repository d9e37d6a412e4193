// Random pages and changes for checking incremental resolves. A byte sequence builds a page (a
// sheet of class rules, some through child, descendant and sibling combinators, and a tree of
// blocks, inline text, flex and grid containers, lists, tables, replaced elements and form
// controls), then makes changes to inline styles, classes, text, structure, the sheet and the
// viewport, each batch followed by a resolve. After every
// resolve the document must agree with the same tree built afresh and resolved once: the same
// layout tree, the same boxes to the bit, the same lines of text and the same paint order, and no
// box holding a value that is not a number. Shared by a seeded test and the fuzzer.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tree_invariants.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/mutator.hpp"
#include "vantor_dom/serialize.hpp"

namespace vantor_dom::resolve_sequence {

// Turns a run of bytes into a page and a list of changes, and checks each resolve against a
// document built anew from the same tree. Bytes hands out the choices, Builder spends them on
// nodes, and build_page and change_page apply them to the document. run ties these together: it
// builds, resolves and compares, then repeats batches of changes until the bytes or the allowed
// resolves run out. For the comparison copy_children rebuilds the tree and compare_documents walks
// both layout trees in step. The order of reads gives an input its meaning, so an added or moved
// read changes what every later byte does.
class Bytes {
  public:
    explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool done() const { return pos_ >= bytes_.size(); }
    // Past the end this gives 0 without an error, so a page or change that is half made when the
    // bytes run out is still completed, with the first choice everywhere. For subtree a 0 means a
    // text node, so building comes to an end.
    std::uint8_t next() { return pos_ < bytes_.size() ? bytes_[pos_++] : 0; }
    // A number from 0 to n - 1. With n of 0 the result is 0 and no byte is used. One byte is read,
    // so with more than 256 items those from 256 on cannot be picked.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : next() % n; }
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& items) {
        return items[below(N)];
    }

  private:
    // A view and not a copy: the caller's bytes must outlive this object.
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// Both sheets give meanings to the same class names, so swapping them turns flex into block or
// none into contents without touching an element. There have to be exactly two: build_page picks
// one with below(2), and change_page flips between them with 1 - index.
inline constexpr std::string_view kSheets[] = {
    "body { margin: 4px; font: 13px/1.3 'DejaVu Sans' }"
    ".f { display: flex; flex-wrap: wrap; gap: 2px 5px }"
    ".fc { display: flex; flex-direction: column; align-items: center }"
    ".g { display: grid; grid-template-columns: 30px 1fr auto; gap: 3px }"
    ".ga { display: grid; grid-template-rows: 25% auto }"
    ".ib { display: inline-block; padding: 2px; border: 1px solid }"
    ".rel { position: relative; top: 3px }"
    ".abs { position: absolute; right: 0; bottom: 2px }"
    ".pre { white-space: pre-wrap } .nw { white-space: nowrap }"
    ".t { display: table; border-spacing: 2px }"
    ".m::before { content: '\\bb  ' } .m::after { content: '!'; display: block }"
    ".hid { display: none } .w { width: 60%; margin: 0 auto }"
    ".z { z-index: 2; position: relative } .o { overflow: hidden; height: 20px }"
    // Rules that a change of one element's class makes hold or end for others: its children,
    // everything inside it, the element after it and all that follow it.
    ".f > .ib { flex: 1 0 15px } .g .w { margin: 3px 1px } .rel + .ib { margin-left: 9px }"
    ".abs ~ .pre { padding: 2px 6px } .m + * { width: 70%; transform: translateY(-4px) }"
    ".t .pre .ib { display: block }",
    "body { margin: 0; font: 15px 'DejaVu Sans' }"
    ".f { display: flex; justify-content: space-between } .fc { display: block }"
    ".g { display: grid; grid-template-columns: repeat(2, minmax(0, 1fr)) }"
    ".ga { display: grid; grid-auto-rows: 10% }"
    ".ib { display: block } .rel { position: sticky; top: 0 } .abs { position: fixed; left: 5% }"
    ".pre { white-space: pre } .nw { white-space: pre-line }"
    ".t { display: table; width: 100% } .m::before { content: counter(list-item) ' ' }"
    ".hid { display: contents } .w { max-width: 100px } .z { z-index: -1; position: absolute }"
    ".o { overflow: scroll }"
    ".t > * { margin-top: 4px } .o .ib { margin: 0 8px } .w ~ .g { margin-top: 5px }"
    ".pre + .f { width: 120px; transform: rotate(5deg) } .fc > .m { padding-left: 5px }"
    ".hid ~ .ib { display: none }",
};

// Names used by the selectors in both sheets. A class added here without a rule there would change
// the elements' attributes but not their layout.
inline constexpr std::array<std::string_view, 12> kClasses{"f",   "fc",  "g", "ga", "ib",  "rel",
                                                           "abs", "pre", "t", "m",  "hid", "w"};
// Kept apart from the first list so that the second class of an element differs from its first.
// These two combine with any display the first class gives.
inline constexpr std::array<std::string_view, 2> kMoreClasses{"z", "o"};

// The words include spaces, a newline and a tab, which white-space treats differently, accented
// letters, and a right-to-left word that makes a line run in both directions.
inline constexpr std::array<std::string_view, 14> kWords{
    "a",  "lorem",          "ipsum", "dolor sit",     "amet,",     "consectetur", "x\ny",
    "  ", "wrap-me-please", "ok.",   "\u00e9t\u00e9", "tab\there", "12345",       "\u05e9\u05dc\u05d5\u05dd"};

// Four values for each property, so that one read picks the property and one the value. Where
// fewer make sense, values repeat to fill the four.
struct Property {
    std::string_view name;
    std::array<std::string_view, 4> values;
};

// display has three entries because it needs more than four values; it is thus picked three times
// as often as a property with one entry.
inline constexpr std::array<Property, 26> kProperties{{
    {"width", {"auto", "40px", "50%", "calc(10px + 20%)"}},
    {"height", {"auto", "30px", "10%", "min-content"}},
    {"min-width", {"0", "max-content", "20px", "auto"}},
    {"max-width", {"none", "30px", "80%", "fit-content"}},
    {"margin", {"0", "5px", "auto", "-3px 2px"}},
    {"padding", {"0", "4px 2px", "10%", "1em"}},
    {"border", {"0", "2px solid", "1px dashed", "3px double"}},
    {"display", {"block", "inline-block", "flex", "grid"}},
    {"display", {"none", "contents", "table-cell", "list-item"}},
    {"display", {"inline", "inline-flex", "table", "table-row"}},
    {"flex", {"1", "0 0 auto", "2 1 10px", "none"}},
    {"flex-direction", {"row", "column", "row-reverse", "column-reverse"}},
    {"flex-wrap", {"wrap", "nowrap", "wrap-reverse", "wrap"}},
    {"grid-template-columns", {"1fr 2fr", "repeat(2, 50px)", "auto 1fr", "none"}},
    {"grid-template-rows", {"20% auto", "10px", "auto", "1fr"}},
    {"position", {"static", "relative", "absolute", "fixed"}},
    {"left", {"0", "5px", "10%", "auto"}},
    {"font-size", {"10px", "16px", "2em", "larger"}},
    {"line-height", {"normal", "1.5", "20px", "0"}},
    {"white-space", {"normal", "pre", "nowrap", "pre-line"}},
    {"order", {"0", "-1", "2", "1"}},
    {"z-index", {"auto", "1", "-1", "3"}},
    {"overflow", {"visible", "hidden", "scroll", "auto"}},
    {"justify-self", {"start", "center", "end", "stretch"}},
    {"align-self", {"start", "center", "end", "baseline"}},
    {"box-sizing", {"border-box", "content-box", "border-box", "content-box"}},
}};

// Elements that take generated children; the rest are leaves.
inline bool is_container(std::string_view local) {
    // Besides the elements that take no generated children, this rejects head, html and style, so
    // that page parts are not filled with random content. Tables and lists do pass, so a later
    // change may append something other than a row or an item to them.
    return local != "img" && local != "input" && local != "br" && local != "textarea" && local != "style" &&
           local != "head" && local != "html";
}

// How much one sequence may make and do. The seeded tests take the defaults; the fuzzers take less,
// so that each input runs fast enough for many to be tried.
struct Bounds {
    int max_nodes = 160;           // nodes the builder makes, over the page and every change
    std::size_t max_resolves = 8;  // resolves in all, the first one included
    // Called on every document the sequence makes, before anything is built in it.
    void (*prepare)(BaseDocument&) = nullptr;
};

// Makes random subtrees. One builder serves a whole sequence, since its count of nodes made runs
// on from the page through the later changes.
class Builder {
  public:
    explicit Builder(Bytes& bytes, int max_nodes = Bounds{}.max_nodes)
        : bytes_(bytes), max_nodes_(max_nodes) {}

    // A subtree of at most `budget` more nodes, its root not yet in the tree.
    NodeId subtree(DocumentMutator& m, int depth) {
        // At the limit the caller still gets a valid node to attach, so no caller needs a case for
        // a failed build.
        if (made_ >= max_nodes_) {
            return m.create_text_node("end");
        }
        // Counts the calls that reach this point. The li, tr and td elements made directly for
        // lists and tables are not counted, so a document can hold more nodes than this number.
        ++made_;
        std::size_t kind = bytes_.below(16);
        // Kinds 0 to 2 make text, and so does everything below depth 7, which ends the recursion
        // whatever the bytes say.
        if (kind < 3 || depth > 7) {
            return m.create_text_node(text());
        }
        static constexpr std::array<std::string_view, 13> kNames{"div", "span",     "p",      "ul", "table",
                                                                 "img", "input",    "button", "br", "b",
                                                                 "li",  "textarea", "section"};
        // Kinds 3 to 15 map to the 13 names one to one: kind 3 is div, kind 5 is p, kind 15 is
        // section. A new name needs a larger range in the read of kind above, or it would not be
        // reached.
        std::string_view name = kNames[(kind - 3) % kNames.size()];
        std::vector<Attribute> attrs;
        if (bytes_.next() & 1) {
            attrs.push_back({QualName::plain("class"), classes()});
        }
        if (name == "input") {
            static constexpr std::array<std::string_view, 3> kTypes{"text", "checkbox", "range"};
            attrs.push_back({QualName::plain("type"), std::string(bytes_.pick(kTypes))});
            attrs.push_back({QualName::plain("value"), "v"});
        } else if (name == "img" && (bytes_.next() & 1)) {
            // The condition reads its byte for images alone, as && stops at the name for the rest.
            // Widths run from 0 to 63 and the image gets no source, so its size comes from
            // attributes and style.
            attrs.push_back({QualName::plain("width"), std::to_string(bytes_.below(64))});
        }
        NodeId id = m.create_element(QualName::html(std::string(name)), std::move(attrs));
        if (bytes_.next() & 1) {
            // About half of the elements get one inline style. The property is read first and then
            // the value, as the value depends on it.
            const Property& p = bytes_.pick(kProperties);
            m.set_style_property(id, p.name, bytes_.pick(p.values));
        }
        if (name == "table") {
            add_rows(m, id, depth);
        } else if (name == "ul") {
            // A list gets one to four items, and each item holds just text. They are built here
            // rather than by subtree, so lists do not add to the depth.
            std::size_t items = 1 + bytes_.below(4);
            for (std::size_t i = 0; i < items; ++i) {
                NodeId li = m.create_element(QualName::html("li"), {});
                append(m, li, m.create_text_node(text()));
                append(m, id, li);
            }
        } else if (is_container(name)) {
            // Zero to four children. The leaves among the names skip this branch and read no byte
            // for a count.
            std::size_t n = bytes_.below(5);
            for (std::size_t i = 0; i < n; ++i) {
                append(m, id, subtree(m, depth + 1));
            }
        }
        return id;
    }

    std::string text() {
        std::string out;
        // One to six words joined by single spaces. Some words are themselves spaces or contain a
        // newline, so the result can still have runs of white space.
        std::size_t n = 1 + bytes_.below(6);
        for (std::size_t i = 0; i < n; ++i) {
            out += (i ? " " : "");
            out += bytes_.pick(kWords);
        }
        return out;
    }

    std::string classes() {
        // One class, and for an odd byte a second from the other list, as in "f o".
        std::string out(bytes_.pick(kClasses));
        if (bytes_.next() & 1) {
            out += " ";
            out += bytes_.pick(kMoreClasses);
        }
        return out;
    }

    // Appends one node. Given a node that already has a parent it moves the node, which is how
    // change_page carries out its moves.
    static void append(DocumentMutator& m, NodeId parent, NodeId child) {
        NodeId ids[] = {child};
        m.append_children(parent, ids);
    }

  private:
    // One to three rows of one to three cells each. Rows may differ in their number of cells, so
    // tables with missing cells are part of the test.
    void add_rows(DocumentMutator& m, NodeId table, int depth) {
        std::size_t rows = 1 + bytes_.below(3);
        for (std::size_t r = 0; r < rows; ++r) {
            NodeId tr = m.create_element(QualName::html("tr"), {});
            std::size_t cells = 1 + bytes_.below(3);
            for (std::size_t c = 0; c < cells; ++c) {
                std::vector<Attribute> attrs;
                // One cell in four, on average, gets a colspan of 0, 1 or 2. HTML does not allow 0
                // as a span, so how layout deals with a bad value is covered too.
                if ((bytes_.next() & 3) == 0) {
                    attrs.push_back({QualName::plain("colspan"), std::to_string(bytes_.below(3))});
                }
                NodeId td = m.create_element(QualName::html("td"), std::move(attrs));
                // Deep down a cell takes plain text. Above that it takes a whole subtree, which
                // may hold another table, and depth + 1 keeps such nesting bounded.
                append(m, td, depth > 5 ? m.create_text_node(text()) : subtree(m, depth + 1));
                append(m, tr, td);
            }
            append(m, table, tr);
        }
    }

    Bytes& bytes_;
    int max_nodes_;
    int made_ = 0;
};

// The walk begins at body itself, so body is in the list and the list is not empty. change_page
// needs that when it picks an index, and must then rule body out where it cannot be the target.
inline std::vector<NodeId> elements_under(const BaseDocument& doc, NodeId body) {
    std::vector<NodeId> out;
    doc.walk_tree_order(body, [&](const Node& n) {
        if (n.kind == NodeKind::Element) {
            out.push_back(n.id);
        }
        return true;
    });
    return out;
}

// May be empty, for a body whose texts have all been removed, so a caller has to check before it
// picks one.
inline std::vector<NodeId> texts_under(const BaseDocument& doc, NodeId body) {
    std::vector<NodeId> out;
    doc.walk_tree_order(body, [&](const Node& n) {
        if (n.kind == NodeKind::Text) {
            out.push_back(n.id);
        }
        return true;
    });
    return out;
}

// Copies the tree below `from` in `src` under `to` in `dst`: names, attributes, the parsed inline
// style and text.
inline void copy_children(const BaseDocument& src, NodeId from, DocumentMutator& m, NodeId to) {
    std::vector<NodeId> kids;
    for (NodeId c : src.node(from).children) {
        const Node& n = src.node(c);
        NodeId made;
        if (n.kind == NodeKind::Text) {
            made = m.create_text_node(std::get<TextNodeData>(n.data).content);
        } else if (n.kind == NodeKind::Comment) {
            // The comment's content does not matter to layout, but its place does:
            // compare_documents pairs the children of both trees by index, and a skipped comment
            // would shift all that follow.
            made = m.create_comment_node();
        } else {
            // What is neither text nor comment is taken for an element, so the tree must not hold
            // any other kind among its children.
            const ElementData& e = *n.element_data();
            made = m.create_element(e.name, e.attrs.inner);
            // The fresh element gets the declarations as they stand in the source, not a second
            // parse of them. It gets its own block, so the two documents share nothing that one of
            // them could change.
            if (e.style_attribute) {
                m.document().node(made).expect_element_data().style_attribute =
                    std::make_shared<css_engine::DeclarationBlock>(*e.style_attribute);
            }
            copy_children(src, c, m, made);
        }
        kids.push_back(made);
    }
    // Children are attached together, after their own subtrees are complete. The recursion thus
    // builds from the leaves up, and the topmost nodes join the document last.
    if (!kids.empty()) {
        m.append_children(to, kids);
    }
}

// Checks for NaN alone, whatever the name suggests: an infinite value passes. One NaN in any of
// the listed fields is enough to fail.
inline bool finite_layout(const NodeLayout& l) {
    const float values[] = {l.location.x,         l.location.y,          l.size.width,   l.size.height,
                            l.content_size.width, l.content_size.height, l.border.left,  l.border.right,
                            l.border.top,         l.border.bottom,       l.padding.left, l.padding.right,
                            l.padding.top,        l.padding.bottom,      l.margin.left,  l.margin.right,
                            l.margin.top,         l.margin.bottom};
    for (float v : values) {
        if (std::isnan(v)) {
            return false;
        }
    }
    return true;
}

// The first field in which two layouts differ, with both values; empty when they agree.
inline std::string layout_difference(const NodeLayout& a, const NodeLayout& b) {
    // Gives the fields a name and a fixed order, so that both layouts can be compared in one loop
    // and the message can say which field differs.
    auto pairs = [](const NodeLayout& l) {
        return std::array<std::pair<const char*, float>, 20>{{
            {"x", l.location.x},
            {"y", l.location.y},
            {"width", l.size.width},
            {"height", l.size.height},
            {"content width", l.content_size.width},
            {"content height", l.content_size.height},
            {"scrollbar width", l.scrollbar_size.width},
            {"scrollbar height", l.scrollbar_size.height},
            {"border left", l.border.left},
            {"border right", l.border.right},
            {"border top", l.border.top},
            {"border bottom", l.border.bottom},
            {"padding left", l.padding.left},
            {"padding right", l.padding.right},
            {"padding top", l.padding.top},
            {"padding bottom", l.padding.bottom},
            {"margin left", l.margin.left},
            {"margin right", l.margin.right},
            {"margin top", l.margin.top},
            {"margin bottom", l.margin.bottom},
        }};
    };
    auto pa = pairs(a);
    auto pb = pairs(b);
    for (std::size_t i = 0; i < pa.size(); ++i) {
        // Values must be equal to the bit apart from the sign of zero, with no tolerance. NaN is
        // unequal even to itself, so two of them are let through here as agreeing;
        // compare_documents looks for NaN before it calls this.
        if (!(pa[i].second == pb[i].second) && !(std::isnan(pa[i].second) && std::isnan(pb[i].second))) {
            return std::string(pa[i].first) + " " + std::to_string(pa[i].second) + ", from scratch " +
                   std::to_string(pb[i].second);
        }
    }
    if (a.order != b.order) {
        return "order " + std::to_string(a.order) + ", from scratch " + std::to_string(b.order);
    }
    return {};
}

// A short name for messages, such as "div.f[12]", "#text[5]" or "anonymous[7]". Since ids differ
// between the two documents, compare_documents cuts the label at the bracket before it compares.
inline std::string label(const Node& n) {
    std::string out = n.kind == NodeKind::Text             ? "#text"
                      : n.kind == NodeKind::AnonymousBlock ? "anonymous"
                                                           : "";
    // An anonymous block carries element data too, so the kind is checked as well; without that it
    // would be named after its made-up element.
    if (const ElementData* e = n.element_data(); e && n.kind == NodeKind::Element) {
        out = e->name.local;
        if (const std::string* c = e->attr("class")) {
            out += "." + *c;
        }
    }
    return out + "[" + std::to_string(n.id) + "]";
}

// Empty when `doc` (resolved incrementally) and `fresh` (built from the same tree and resolved
// once) agree; else the first difference.
inline std::string compare_documents(const BaseDocument& doc, NodeId root, const BaseDocument& fresh,
                                     NodeId fresh_root) {
    // The fresh tree is a copy, node for node: each box must pair with the copy of its own node,
    // not merely with one of the same name (two items a flex container put the other way round).
    std::unordered_map<NodeId, NodeId> copy_of;
    // Starts from the two Document nodes, 0 in both, and pairs DOM children by position. This
    // works because copy_children keeps the order and skips no node.
    std::vector<std::pair<NodeId, NodeId>> dom{{0, 0}};
    while (!dom.empty()) {
        auto [a_id, b_id] = dom.back();
        dom.pop_back();
        copy_of[a_id] = b_id;
        const auto& ac = doc.node(a_id).children;
        const auto& bc = fresh.node(b_id).children;
        for (std::size_t i = 0; i < std::min(ac.size(), bc.size()); ++i) {
            dom.emplace_back(ac[i], bc[i]);
        }
    }
    // Pairs of boxes by incremental id, filled during the layout walk. Unlike copy_of it also
    // holds anonymous boxes, which have no DOM parent to be found through.
    std::unordered_map<NodeId, NodeId> map;
    struct Pair {
        NodeId a, b;
        std::size_t depth;
    };
    std::vector<Pair> stack{{root, fresh_root, 0}};
    std::vector<std::pair<NodeId, NodeId>> visited;
    // Of the boxes that differ, the deepest tells most: its ancestors often differ only through it.
    std::string deepest;
    std::size_t deepest_depth = 0;
    std::size_t differing = 0;
    // Collects differences in numbers, so that the walk can go on and find the deepest.
    // Differences in structure return at once instead, since below them the two trees no longer
    // pair up. At equal depth the first one found is kept.
    auto differs = [&](std::string what, std::size_t depth) {
        ++differing;
        if (deepest.empty() || depth > deepest_depth) {
            deepest = std::move(what);
            deepest_depth = depth;
        }
    };
    while (!stack.empty()) {
        auto [a_id, b_id, depth] = stack.back();
        stack.pop_back();
        const Node& a = doc.node(a_id);
        const Node& b = fresh.node(b_id);
        std::string where = label(a);
        // "div.f[12]" and "div.f[9]" both shorten to "div.f" and match. A different tag, class or
        // kind means that the two layout trees have different shapes here.
        if (a.kind != b.kind ||
            label(a).substr(0, label(a).find('[')) != label(b).substr(0, label(b).find('['))) {
            return where + ": the fresh layout tree has " + label(b) + " here";
        }
        // Catches two boxes that look alike but have changed places. Anonymous boxes are not in
        // copy_of, so they have just the kind and label to go by.
        if (auto copy = copy_of.find(a_id); copy != copy_of.end() && copy->second != b_id) {
            return where + ": the fresh layout tree has another " + label(b) + " here";
        }
        map[a_id] = b_id;
        visited.emplace_back(a_id, b_id);
        // Has to come before the comparison, which accepts NaN on both sides as agreement. Here a
        // NaN is a fault even when the fresh layout has the same one.
        if (!finite_layout(a.unrounded_layout) || !finite_layout(a.final_layout)) {
            return where + ": a layout value is not a number";
        }
        if (std::string d = layout_difference(a.unrounded_layout, b.unrounded_layout); !d.empty()) {
            differs(where + ": " + d, depth);
        } else if (std::string r = layout_difference(a.final_layout, b.final_layout); !r.empty()) {
            differs(where + ": rounded " + r, depth);
        }
        if (a.is_inline_root() != b.is_inline_root()) {
            return where + ": inline root only in one layout";
        }
        if (a.has_transform_below() != b.has_transform_below()) {
            return where + ": a transform below it only in one layout";
        }
        const ElementData* ae = a.element_data();
        const ElementData* be = b.element_data();
        const rich_text::TextLayout* al = ae ? ae->inline_layout_data.get() : nullptr;
        const rich_text::TextLayout* bl = be ? be->inline_layout_data.get() : nullptr;
        // From here on the two pointers are both null or both set, so the lines of b can be read
        // once a is known to have a layout.
        if ((al == nullptr) != (bl == nullptr)) {
            return where + ": a text layout only in one layout";
        }
        if (al) {
            auto la = al->lines();
            auto lb = bl->lines();
            if (la.size() != lb.size()) {
                return where + ": " + std::to_string(la.size()) + " lines of '" + std::string(al->text()) +
                       "', from scratch " + std::to_string(lb.size()) + " of '" + std::string(bl->text()) +
                       "'";
            }
            for (std::size_t i = 0; i < la.size(); ++i) {
                // Text ranges are compared as well as positions, so a line that breaks at another
                // word is found even when it happens to be equally wide.
                if (la[i].text_start != lb[i].text_start || la[i].text_end != lb[i].text_end ||
                    la[i].metrics.offset != lb[i].metrics.offset ||
                    la[i].metrics.advance != lb[i].metrics.advance ||
                    la[i].metrics.min_coord != lb[i].metrics.min_coord) {
                    return where + ": line " + std::to_string(i) + " of '" + std::string(al->text()) +
                           "' differs: " + std::to_string(la[i].text_start) + ".." +
                           std::to_string(la[i].text_end) + " at " + std::to_string(la[i].metrics.offset) +
                           "+" + std::to_string(la[i].metrics.advance) + ", from scratch " +
                           std::to_string(lb[i].text_start) + ".." + std::to_string(lb[i].text_end) + " at " +
                           std::to_string(lb[i].metrics.offset) + "+" +
                           std::to_string(lb[i].metrics.advance) + " of '" + std::string(bl->text()) + "'";
                }
                if (std::isnan(la[i].metrics.advance) || std::isnan(la[i].metrics.min_coord)) {
                    return where + ": a line metric is not a number";
                }
            }
        }
        std::size_t an = a.layout_children ? a.layout_children->size() : 0;
        std::size_t bn = b.layout_children ? b.layout_children->size() : 0;
        if (an != bn) {
            return where + ": " + std::to_string(an) + " layout children, from scratch " + std::to_string(bn);
        }
        // Pushed last to first, so that the first child is popped first and the walk follows the
        // order of the layout tree. Of several faults at one depth the earliest is then the one
        // reported.
        for (std::size_t i = an; i-- > 0;) {
            stack.push_back({(*a.layout_children)[i], (*b.layout_children)[i], depth + 1});
        }
    }
    // Reported before paint order is looked at, since a wrong box can easily bring a wrong
    // stacking offset with it and the box is the better lead.
    if (!deepest.empty()) {
        return deepest + " (" + std::to_string(differing) + " boxes differ)";
    }
    // Translates an id into the fresh document. An id without a pair becomes the largest value,
    // which matches no node there and so shows up as a difference.
    auto mapped = [&](NodeId id) {
        auto it = map.find(id);
        return it == map.end() ? ~NodeId{0} : it->second;
    };
    // A second pass, because a paint list or stacking entry may name a box that the walk above
    // reached later than the node holding it. By now the map is complete.
    for (auto [a_id, b_id] : visited) {
        const Node& a = doc.node(a_id);
        const Node& b = fresh.node(b_id);
        std::vector<NodeId> ap, bp;
        // A node without a paint list counts the same as one with an empty list, so the two
        // documents may differ in that.
        for (NodeId c : a.paint_children.value_or(std::vector<NodeId>{})) {
            ap.push_back(mapped(c));
        }
        bp = b.paint_children.value_or(std::vector<NodeId>{});
        if (ap != bp) {
            return label(a) + ": paint order differs";
        }
        if ((a.stacking_context == nullptr) != (b.stacking_context == nullptr)) {
            return label(a) + (a.stacking_context ? ": a stacking context only in the incremental layout"
                                                  : ": a stacking context only in the fresh layout");
        }
        if (a.stacking_context) {
            const auto& sa = a.stacking_context->children;
            const auto& sb = b.stacking_context->children;
            if (sa.size() != sb.size()) {
                return label(a) + ": stacking contexts differ in size";
            }
            for (std::size_t i = 0; i < sa.size(); ++i) {
                // Entries are compared in order, since their order is the order of painting. The
                // ids are translated first; z-index and offsets must match exactly.
                if (mapped(sa[i].id) != sb[i].id || sa[i].z_index != sb[i].z_index ||
                    sa[i].offset_x != sb[i].offset_x || sa[i].offset_y != sb[i].offset_y) {
                    auto entry = [](const BaseDocument& d, const StackingChild& e) {
                        return label(d.node(e.id)) + " z " + std::to_string(e.z_index) + " at " +
                               std::to_string(e.offset_x) + "," + std::to_string(e.offset_y);
                    };
                    return label(a) + ": stacking entry " + std::to_string(i) +
                           " differs: " + entry(doc, sa[i]) + ", from scratch " + entry(fresh, sb[i]);
                }
            }
        }
    }
    return {};
}

// Both layout trees side by side, one box a line (position and size, incremental | fresh), the
// boxes that differ marked with "!".
inline std::string layout_dump(const BaseDocument& doc, NodeId root, const BaseDocument& fresh,
                               NodeId fresh_root) {
    // Meant for a trace after a fault, so it must cope with trees that do not match. It pairs
    // boxes by position alone and does not stop at the first difference.
    std::string out;
    struct Item {
        NodeId a, b;
        std::size_t depth;
    };
    std::vector<Item> stack{{root, fresh_root, 0}};
    auto box = [](const NodeLayout& l) {
        return std::to_string(l.location.x) + "," + std::to_string(l.location.y) + " " +
               std::to_string(l.size.width) + "x" + std::to_string(l.size.height);
    };
    while (!stack.empty()) {
        auto [a_id, b_id, depth] = stack.back();
        stack.pop_back();
        const Node& a = doc.node(a_id);
        const Node& b = fresh.node(b_id);
        // Looks at the unrounded layout only: for a fault that lies in rounding, no line of the
        // dump is marked.
        bool same = layout_difference(a.unrounded_layout, b.unrounded_layout).empty();
        out += (same ? "  " : "! ") + std::string(depth * 2, ' ') + label(a) +
               (a.is_inline_root() ? " (inline)" : "") + "  " + box(a.unrounded_layout) + " | " +
               box(b.unrounded_layout) + "\n";
        std::size_t an = a.layout_children ? a.layout_children->size() : 0;
        std::size_t bn = b.layout_children ? b.layout_children->size() : 0;
        // Goes as far as the shorter list of children, so surplus boxes on either side are missing
        // from the dump. compare_documents reports the differing counts.
        for (std::size_t i = std::min(an, bn); i-- > 0;) {
            stack.push_back({(*a.layout_children)[i], (*b.layout_children)[i], depth + 1});
        }
    }
    return out;
}

inline std::optional<NodeId> root_element(const BaseDocument& doc) {
    // Skips comments and anything else that is not an element. The result is empty for a document
    // without an element, so run may unwrap it only because html is never among the nodes its
    // changes remove or move.
    for (NodeId c : doc.root_node().children) {
        if (doc.node(c).kind == NodeKind::Element) {
            return c;
        }
    }
    return std::nullopt;
}

// The widths a page is laid out at, before the scale.
inline constexpr std::array<std::uint32_t, 4> kPageWidths{620, 320, 800, 97};

// The viewport a sequence starts with: one of the widths at one of the scales.
inline dom_types::Viewport pick_viewport(Bytes& bytes) {
    static constexpr std::array<float, 2> kScales{1.0f, 1.5f};
    float scale = bytes.pick(kScales);
    // The window is given in device pixels, so the CSS size stays close to the listed one at both
    // scales: 620 at 1.5 becomes 930, and 97 becomes 145 after 145.5 is cut down. The height is
    // 330 or 495.
    return {static_cast<std::uint32_t>(static_cast<float>(bytes.pick(kPageWidths)) * scale),
            static_cast<std::uint32_t>(330 * scale),
            scale,
            1.0f,
            {}};
}

// The nodes of a built page that the changes keep: html, body and the style element, and which of
// the sheets it holds.
struct PageNodes {
    NodeId html = 0;
    NodeId body = 0;
    // The style element. Its text child is rewritten to change sheets, so the element has to keep
    // that child at index 0.
    NodeId sheet = 0;
    std::size_t sheet_index = 0;
};

// Builds html with head, style and body, and one to six subtrees in the body. The returned ids are
// what change_page works from, and nothing is resolved yet.
inline PageNodes build_page(BaseDocument& doc, Builder& builder, Bytes& bytes) {
    PageNodes page;
    page.sheet_index = bytes.below(2);
    auto m = doc.mutate();
    page.html = m.create_element(QualName::html("html"), {});
    NodeId head = m.create_element(QualName::html("head"), {});
    page.sheet = m.create_element(QualName::html("style"), {});
    Builder::append(m, page.sheet, m.create_text_node(std::string(kSheets[page.sheet_index])));
    Builder::append(m, head, page.sheet);
    page.body = m.create_element(QualName::html("body"), {});
    Builder::append(m, page.html, head);
    Builder::append(m, page.html, page.body);
    std::size_t n = 1 + bytes.below(6);
    for (std::size_t i = 0; i < n; ++i) {
        Builder::append(m, page.body, builder.subtree(m, 0));
    }
    // The page is put together detached and joins the document in this last step, so the document
    // receives sheet and content in one insertion.
    Builder::append(m, 0, page.html);
    return page;
}

// One change below the body: an inline style, a class, a text, a subtree added, removed or moved,
// the other sheet, or the viewport's width. With a trace, the change is described there.
inline void change_page(BaseDocument& doc, Builder& builder, Bytes& bytes, PageNodes& page,
                        std::vector<std::string>* trace = nullptr) {
    // Takes a function and not a string, so that labels and serialized subtrees are not built in
    // runs without a trace, which a fuzzer makes in large numbers.
    auto note = [&](auto&& describe) {
        if (trace) {
            trace->push_back(describe());
        }
    };
    std::size_t op = bytes.below(12);
    // Handled and finished before a mutator is opened, so the viewport guard and a mutator are not
    // held at the same time.
    if (op == 10) {
        auto change = doc.viewport_mut();
        // The new width is scaled by the current scale, as in pick_viewport. The scale itself
        // stays as it was for the whole sequence.
        change->window_width =
            static_cast<std::uint32_t>(static_cast<float>(bytes.pick(kPageWidths)) * doc.viewport().scale);
        note([&] { return "window width " + std::to_string(change->window_width); });
        return;
    }
    auto m = doc.mutate();
    std::vector<NodeId> elements = elements_under(doc, page.body);
    // May be body itself. Styles, classes and appended nodes are fine there, while the cases that
    // need a sibling place, a removal or a move check for it.
    NodeId target = elements[bytes.below(elements.size())];
    switch (op) {
        case 0:
        case 1: {
            const Property& p = bytes.pick(kProperties);
            std::string_view value = bytes.pick(p.values);
            m.set_style_property(target, p.name, value);
            note([&] {
                return label(doc.node(target)) + " style " + std::string(p.name) + ": " + std::string(value);
            });
            break;
        }
        case 2: {
            std::string_view name = bytes.pick(kProperties).name;
            // The name comes from the same table but not from the element's own style, so it often
            // removes a property that was not set. That must be harmless too.
            m.remove_style_property(target, name);
            note([&] { return label(doc.node(target)) + " style " + std::string(name) + " removed"; });
            break;
        }
        case 3: {
            std::string classes = builder.classes();
            // Noted before the change, because the label contains the class and should name the
            // element as the trace has known it so far.
            note([&] { return label(doc.node(target)) + " class=" + classes; });
            m.set_attribute(target, QualName::plain("class"), classes);
            break;
        }
        case 4:
            note([&] { return label(doc.node(target)) + " class removed"; });
            m.clear_attribute(target, QualName::plain("class"));
            break;
        case 5: {
            std::vector<NodeId> texts = texts_under(doc, page.body);
            if (!texts.empty()) {
                NodeId text = texts[bytes.below(texts.size())];
                std::string content = builder.text();
                note([&] {
                    return "text " + std::to_string(text) + " in " + label(doc.node(*doc.node(text).parent)) +
                           " = '" + content + "'";
                });
                m.set_node_text(text, content);
            }
            break;
        }
        case 6:
            if (is_container(doc.node(target).element_data()->name.local)) {
                // Starts at depth 3, so an added subtree gets fewer levels than those of the first
                // page, which start at 0.
                NodeId made = builder.subtree(m, 3);
                Builder::append(m, target, made);
                note([&] { return label(doc.node(target)) + " appended " + outer_html(doc, made); });
            }
            break;
        case 7:
            // A sibling of body would lie outside the part of the page that the changes cover. Any
            // other target has a parent to insert into.
            if (target != page.body && doc.node(target).parent) {
                NodeId made[] = {builder.subtree(m, 3)};
                m.insert_nodes_before(target, made);
                note([&] { return label(doc.node(target)) + " preceded by " + outer_html(doc, made[0]); });
            }
            break;
        case 8:
            if (target != page.body) {
                note([&] { return label(doc.node(target)) + " removed"; });
                m.remove_node(target);
            }
            break;
        case 9: {
            NodeId to = elements[bytes.below(elements.size())];
            bool cycle = false;
            // Walks from the new parent up to the Document node. Meeting the target on the way
            // means that the new parent is the target or lies inside it, and the move would tie
            // the tree into a loop.
            for (std::optional<NodeId> at = to; at; at = doc.node(*at).parent) {
                cycle = cycle || *at == target;
            }
            if (target != page.body && !cycle && is_container(doc.node(to).element_data()->name.local)) {
                note([&] { return label(doc.node(target)) + " moved into " + label(doc.node(to)); });
                Builder::append(m, to, target);
            }
            break;
        }
        default:
            // With two sheets this turns 0 into 1 and 1 into 0, so the change always brings
            // different rules. Replacing the text of the style element affects the style of every
            // element at once.
            page.sheet_index = 1 - page.sheet_index;
            note([&] { return "sheet " + std::to_string(page.sheet_index); });
            m.set_node_text(doc.node(page.sheet).children.at(0), std::string(kSheets[page.sheet_index]));
            break;
    }
}

struct Outcome {
    std::string fault;  // empty: every resolve agreed with a fresh one
    // Counts resolves of the changing document, the one that failed included. The fresh documents'
    // resolves are not counted.
    std::size_t resolves = 0;
    // With tracing on: the page as first built, then every change and resolve, to reproduce a fault.
    std::vector<std::string> trace;
};

// Runs the sequence the bytes describe in documents made by `make_config` (fonts, sheets; the
// viewport is set here).
template <typename MakeConfig>
Outcome run(std::span<const std::uint8_t> data, MakeConfig&& make_config, bool trace = false,
            Bounds bounds = {}) {
    Bytes bytes(data);
    DocumentConfig config = make_config();
    // Uses the first two bytes, the scale and then the width; build_page continues from there.
    config.viewport = pick_viewport(bytes);
    BaseDocument doc(std::move(config));
    if (bounds.prepare != nullptr) {
        bounds.prepare(doc);
    }
    Builder builder(bytes, bounds.max_nodes);
    PageNodes page = build_page(doc, builder, bytes);
    Outcome out;
    auto note = [&](const std::string& what) {
        if (trace) {
            out.trace.push_back(what);
        }
    };
    // The page is serialized only for a trace. note would drop the text anyway, but its argument
    // is built before the call.
    note("viewport " + std::to_string(doc.viewport().window_width) + " at scale " +
         std::to_string(doc.viewport().scale) + ", sheet " + std::to_string(page.sheet_index) + ": " +
         (trace ? outer_html(doc, page.body) : std::string()));
    // One resolve with its verdict: true when the document agrees with a fresh one. Otherwise the
    // reason is in out.fault and the run has to end, since later differences would follow from
    // this one.
    auto check = [&]() -> bool {
        note("resolve");
        doc.resolve(0);
        ++out.resolves;
        // Comes first because the copy and the comparison walk the tree by its links and rely on
        // them being sound.
        if (std::string fault = check_tree_invariants(doc); !fault.empty()) {
            out.fault = "after the resolve: " + fault;
            return false;
        }
        DocumentConfig fresh_config = make_config();
        // Taken from the document and not from the starting choice, as a change may have set
        // another window width since.
        fresh_config.viewport = doc.viewport();
        BaseDocument fresh(std::move(fresh_config));
        // Both documents have to be prepared alike, or the comparison would report the preparation
        // as a difference.
        if (bounds.prepare != nullptr) {
            bounds.prepare(fresh);
        }
        {
            // The block ends the mutator before the resolve. Copying from 0 to 0 brings over html
            // and all below it, the current sheet included.
            auto m = fresh.mutate();
            copy_children(doc, 0, m, 0);
        }
        fresh.resolve(0);
        out.fault = compare_documents(doc, *root_element(doc), fresh, *root_element(fresh));
        if (!out.fault.empty()) {
            note(layout_dump(doc, *root_element(doc), fresh, *root_element(fresh)));
        }
        return out.fault.empty();
    };
    // The first page must already agree before any change is made, so a fault found later is due
    // to the changes.
    if (!check()) {
        return out;
    }
    // Bytes may run out in the middle of a batch. The remaining choices are then 0: operation 0 on
    // body, with property width and value auto. The batch still ends with a resolve.
    while (!bytes.done() && out.resolves < bounds.max_resolves) {
        // One to three changes go into a resolve together, so that their damage has to combine
        // correctly and not just work change by change.
        std::size_t changes = 1 + bytes.below(3);
        for (std::size_t i = 0; i < changes; ++i) {
            change_page(doc, builder, bytes, page, trace ? &out.trace : nullptr);
            // A fault here would only show later, and then perhaps as a walk that never ends.
            if (std::string fault = check_tree_invariants(doc); !fault.empty()) {
                out.fault = "after a change: " + fault;
                return out;
            }
        }
        if (!check()) {
            return out;
        }
    }
    return out;
}

}  // namespace vantor_dom::resolve_sequence
