// A small in-memory element tree for matching and cascade tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "css_engine/declaration.hpp"
#include "css_engine/element.hpp"
#include "css_engine/restyle.hpp"

namespace css_engine::testing {

// A node does not store its own id, which follows from its place in the tree's vector. A new node
// starts out dirty, so it counts as needing a visit until the flag is cleared.
struct TestNode {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::uint64_t state = 0;
    ElementId parent = kNoElement;
    std::vector<ElementId> children;
    bool has_text = false;
    DeclarationBlockRef style;
    ElementStyleData data;
    bool dirty = true;
};

// Serves both selector matching and restyling from one vector of nodes, where id e sits at index e
// - 1 and kNoElement stands for no parent. Nodes are only ever appended, so ids stay valid, but an
// add may move the vector and invalidate references obtained from node().
class TestTree : public RestyleTree {
  public:
    // Ids count from 1; the first node added is the root.
    ElementId add(ElementId parent, std::string name,
                  std::vector<std::pair<std::string, std::string>> attrs = {}) {
        nodes_.push_back(
            TestNode{std::move(name), std::move(attrs), 0, parent, {}, false, nullptr, {}, true});
        // The size after the push is the new id, so the first node gets 1.
        ElementId id = nodes_.size();
        if (parent != kNoElement) {
            node(parent).children.push_back(id);
        }
        auto& n = node(id);
        // Only these two elements carry an enabled or disabled bit, so other elements match
        // neither pseudo-class. Presence is what counts: disabled="" gives a non-null pointer and
        // therefore disables.
        if (n.name == "button" || n.name == "input") {
            n.state = attr(id, "disabled") ? element_state::kDisabled : element_state::kEnabled;
        }
        // The style attribute is parsed at this point only. set_attr and change_attr alter the
        // attribute list and leave this block as it is.
        if (auto s = attr(id, "style")) {
            n.style = std::make_shared<DeclarationBlock>(parse_style_attribute(*s));
        }
        return id;
    }
    // The access is checked: kNoElement wraps to a huge index and throws instead of reading
    // outside the vector.
    TestNode& node(ElementId e) { return nodes_.at(e - 1); }
    const TestNode& node(ElementId e) const { return nodes_.at(e - 1); }
    std::size_t size() const { return nodes_.size(); }

    // Null means absent, while an empty value gives a pointer to an empty string. The pointer
    // leads into the node's attribute list and does not outlive a change to it.
    const std::string* attr(ElementId e, std::string_view name) const {
        for (const auto& [k, v] : node(e).attrs) {
            if (k == name) {
                return &v;
            }
        }
        return nullptr;
    }
    // Overwrites in place and records no snapshot, so a restyle gets no old value from it;
    // change_attr is the recording form.
    void set_attr(ElementId e, const std::string& name, const std::string& value) {
        for (auto& [k, v] : node(e).attrs) {
            if (k == name) {
                v = value;
                return;
            }
        }
        node(e).attrs.emplace_back(name, value);
    }

    ElementId parent_element(ElementId e) const override { return node(e).parent; }
    // Finds e among its parent's children and moves by step. A root has no siblings.
    ElementId sibling(ElementId e, int step) const {
        ElementId p = node(e).parent;
        if (p == kNoElement) {
            return kNoElement;
        }
        const auto& c = node(p).children;
        for (std::size_t i = 0; i < c.size(); ++i) {
            if (c[i] == e) {
                // Signed arithmetic lets step -1 from index 0 give -1, which the range check then
                // turns into kNoElement.
                std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) + step;
                return (j >= 0 && j < static_cast<std::ptrdiff_t>(c.size())) ? c[static_cast<std::size_t>(j)]
                                                                             : kNoElement;
            }
        }
        return kNoElement;
    }
    ElementId prev_sibling_element(ElementId e) const override { return sibling(e, -1); }
    ElementId next_sibling_element(ElementId e) const override { return sibling(e, 1); }
    // Appends to out without clearing it, so earlier contents stay.
    void element_children(ElementId e, std::vector<ElementId>& out) const override {
        out.insert(out.end(), node(e).children.begin(), node(e).children.end());
    }
    ElementId first_element_child(ElementId e) const override {
        return node(e).children.empty() ? kNoElement : node(e).children.front();
    }
    bool is_root(ElementId e) const override { return node(e).parent == kNoElement; }
    bool is_empty(ElementId e) const override { return node(e).children.empty() && !node(e).has_text; }
    Atom local_name(ElementId e) const override { return Atom(node(e).name); }
    Atom id(ElementId e) const override {
        const std::string* v = attr(e, "id");
        return v ? Atom(*v) : Atom();
    }
    void each_class(ElementId e, const std::function<void(Atom)>& f) const override {
        const std::string* v = attr(e, "class");
        if (!v) {
            return;
        }
        // For "a  b", i=0 finds the space at 1 and reports a. i=2 finds a space at once and
        // reports nothing, and i=3 runs to the end and reports b.
        std::size_t i = 0;
        while (i < v->size()) {
            std::size_t j = v->find_first_of(" \t\n\f\r", i);
            if (j == std::string::npos) {
                j = v->size();
            }
            if (j > i) {
                f(Atom(std::string_view(*v).substr(i, j - i)));
            }
            i = j + 1;
        }
    }
    // The case argument is unnamed and unused, so names compare exactly.
    bool has_class(ElementId e, Atom name, CaseSensitivity) const override {
        bool found = false;
        each_class(e, [&](Atom a) { found = found || a == name; });
        return found;
    }
    void each_attr_name(ElementId e, const std::function<void(Atom)>& f) const override {
        for (const auto& [k, v] : node(e).attrs) {
            f(Atom(k));
        }
    }
    bool attr_matches(ElementId e, Atom name, AttrOperator op, std::string_view value,
                      CaseSensitivity) const override {
        const std::string* v = attr(e, name.text());
        if (!v) {
            return false;
        }
        std::string_view s = *v;
        switch (op) {
            case AttrOperator::Exists:
                return true;
            case AttrOperator::Equals:
                return s == value;
            // The words tested are non-empty and hold no whitespace, so an empty value or one with
            // a space in it cannot match.
            case AttrOperator::Includes: {
                bool found = false;
                std::size_t i = 0;
                while (i <= s.size()) {
                    std::size_t j = s.find_first_of(" \t\n\f\r", i);
                    if (j == std::string_view::npos) {
                        j = s.size();
                    }
                    found = found || (j > i && s.substr(i, j - i) == value);
                    i = j + 1;
                }
                return found;
            }
            // For "en-US" and "en", the first two characters agree and s[2] is the hyphen. The
            // length test comes first so that the index stays in range.
            case AttrOperator::DashMatch:
                return s == value || (s.size() > value.size() && s.substr(0, value.size()) == value &&
                                      s[value.size()] == '-');
            case AttrOperator::Prefix:
                return !value.empty() && s.substr(0, value.size()) == value;
            // The length test must precede the subtraction, which is unsigned and would wrap for a
            // value longer than the attribute.
            case AttrOperator::Suffix:
                return !value.empty() && s.size() >= value.size() &&
                       s.substr(s.size() - value.size()) == value;
            case AttrOperator::Substring:
                return !value.empty() && s.find(value) != std::string_view::npos;
        }
        return false;
    }
    // Links are decided by element name and href, not by a state bit. FocusVisible is always false
    // here. The rest depend on their bit, and a pseudo-class without one does not match.
    bool match_state_pseudo_class(ElementId e, PseudoClass pc) const override {
        std::uint64_t bit = state_bit_of(pc);
        if (pc == PseudoClass::FocusVisible) {
            return false;
        }
        if (pc == PseudoClass::Link || pc == PseudoClass::AnyLink) {
            return (node(e).name == "a" || node(e).name == "area") && attr(e, "href");
        }
        return bit != 0 && (node(e).state & bit) != 0;
    }
    DeclarationBlockRef style_attribute(ElementId e) const override { return node(e).style; }
    // True only for nodes under the same parent with equal name, attributes and state. The
    // attribute lists compare in order, and a style block on either node rules it out.
    bool same_matching_inputs(ElementId a, ElementId b) const override {
        const TestNode& x = node(a);
        const TestNode& y = node(b);
        return x.parent == y.parent && x.name == y.name && x.attrs == y.attrs && x.state == y.state &&
               !x.style && !y.style;
    }

    // Restyle side.
    ElementId root_element() const override { return nodes_.empty() ? kNoElement : 1; }
    ElementStyleData& style_data(ElementId e) override { return node(e).data; }
    bool has_dirty_descendants(ElementId e) const override { return node(e).dirty; }
    void clear_dirty_descendants(ElementId e) override { node(e).dirty = false; }
    // Marks e itself and its ancestors up to the root, so that a walk from the root which follows
    // only dirty nodes can reach it.
    void mark_dirty_descendants(ElementId e) override {
        for (ElementId x = e; x != kNoElement; x = node(x).parent) {
            node(x).dirty = true;
        }
    }
    // The pointers lead into the map. Adding further snapshots leaves them valid, but
    // clear_snapshots ends them.
    std::vector<std::pair<ElementId, const ElementSnapshot*>> snapshots() const override {
        std::vector<std::pair<ElementId, const ElementSnapshot*>> out;
        for (const auto& [e, s] : snapshots_)
            out.emplace_back(e, &s);
        return out;
    }
    void clear_snapshots() override { snapshots_.clear(); }

    // Changes that keep a snapshot of what was there before, as the document does.
    ElementSnapshot& snapshot(ElementId e) {
        // Only the first call for an element stores its state. Later calls return the same entry,
        // so after several changes it still holds the state from before the first.
        auto [it, fresh] = snapshots_.try_emplace(e);
        if (fresh)
            it->second.state = node(e).state;
        return it->second;
    }
    void change_state(ElementId e, std::uint64_t set, std::uint64_t clear) {
        // This must run before the assignment below, or the new state would be saved as the old
        // one. A bit in both set and clear ends up cleared.
        snapshot(e);
        node(e).state = (node(e).state | set) & ~clear;
    }
    void change_attr(ElementId e, const std::string& name, std::optional<std::string> value) {
        ElementSnapshot& s = snapshot(e);
        const std::string* old = attr(e, name);
        // An attribute is recorded once, so changing it from x to y and then to z keeps x. A
        // stored nullopt means it was absent before.
        bool recorded = false;
        for (const auto& [n, v] : s.attributes)
            recorded = recorded || n == Atom(name);
        if (!recorded)
            s.attributes.emplace_back(Atom(name), old ? std::optional<std::string>(*old) : std::nullopt);
        auto& attrs = node(e).attrs;
        // The old value was copied above because this erase invalidates the pointer to it. A
        // changed attribute moves to the end of the list, and a null value removes it.
        std::erase_if(attrs, [&](const auto& kv) { return kv.first == name; });
        if (value)
            attrs.emplace_back(name, *value);
    }

  private:
    std::map<ElementId, ElementSnapshot> snapshots_;

    std::vector<TestNode> nodes_;
};

}  // namespace css_engine::testing
