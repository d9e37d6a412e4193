/*
 * Works out which elements need new styles after a change and then computes them. The invalidation
 * functions compare an element's snapshot with its present state, collect the rule dependencies
 * that the difference touches, and set restyle hints on the elements those rules could newly match
 * or stop matching. restyle() then walks from the root, parents before children, entering only
 * hinted, unstyled, dirty or forced elements, and matches, cascades, animates and records damage
 * for them. Hints and dirty flags on the tree carry the work from the first half to the second, so
 * marking has to come before the walk, which clears them.
 */
#include "css_engine/restyle.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "support/stop.hpp"

namespace css_engine {

namespace {

// Each pass takes the text up to the next whitespace character. A run of whitespace gives an empty
// piece, which is dropped: "a  b" yields a at 0 to 1, nothing at 2, and b at 3 to 4. Repeated
// names are kept.
std::vector<Atom> split_classes(std::string_view v) {
    std::vector<Atom> out;
    std::size_t i = 0;
    while (i < v.size()) {
        std::size_t j = v.find_first_of(" \t\n\f\r", i);
        if (j == std::string_view::npos)
            j = v.size();
        if (j > i)
            out.push_back(Atom(v.substr(i, j - i)));
        i = j + 1;
    }
    return out;
}

// Hints add up, so marking an element twice is harmless and a stronger hint is not lost to a
// weaker one.
void mark(RestyleTree& tree, ElementId e, std::uint16_t hint) {
    tree.style_data(e).hint |= hint;
    // The walk in restyle() looks at an element's children only when forced or when the element
    // has dirty descendants, so a hint without this flag on the parent could go unseen.
    ElementId p = tree.parent_element(e);
    if (p != kNoElement)
        tree.mark_dirty_descendants(p);
}

// How far a change at a non-subject compound can reach, from the combinators between that
// compound and the subject.
enum class Reach : std::uint8_t { Children, Descendants, NextSibling, LaterSiblings, Anything };

// Compound 0 is the subject, and each compound's combinator_to_left links it to the next higher
// index. A change at compound n therefore reaches the subject through the combinators of compounds
// 0 to n - 1.
Reach reach_of(const Dependency& d) {
    const auto& compounds = d.selector->compounds;
    // The clamp keeps the index inside the selector, which must have at least one compound, since
    // size() - 1 would wrap on an empty list.
    std::size_t n = std::min<std::size_t>(d.compound, compounds.size() - 1);
    bool siblings = false;
    for (std::size_t k = 0; k < n; ++k) {
        Combinator c = compounds[k].combinator_to_left;
        siblings = siblings || c == Combinator::NextSibling || c == Combinator::LaterSibling;
    }
    // With a single combinator in between, the reach is exact. Longer chains fall through to one
    // of the two wide answers below.
    if (n == 1) {
        switch (compounds[0].combinator_to_left) {
            case Combinator::Child:
                return Reach::Children;
            case Combinator::Descendant:
                return Reach::Descendants;
            case Combinator::NextSibling:
                return Reach::NextSibling;
            case Combinator::LaterSibling:
                return Reach::LaterSiblings;
        }
    }
    // A chain without sibling combinators stays inside the element's subtree. In ".a + .b > .c" a
    // change at .a is compound 2, and the NextSibling on the way makes it Anything, because .c
    // lies under a sibling.
    return siblings ? Reach::Anything : Reach::Descendants;
}

// Appends candidates to `out` without testing them against a selector; the caller does that. The
// element itself is not among them.
void collect_reachable(const RestyleTree& tree, ElementId e, Reach reach, std::vector<ElementId>& out) {
    std::vector<ElementId> stack;
    auto children_of = [&](ElementId x, std::vector<ElementId>& into) { tree.element_children(x, into); };
    switch (reach) {
        case Reach::Children:
            children_of(e, out);
            return;
        case Reach::NextSibling:
            if (ElementId s = tree.next_sibling_element(e); s != kNoElement)
                out.push_back(s);
            return;
        case Reach::LaterSiblings:
            for (ElementId s = tree.next_sibling_element(e); s != kNoElement;
                 s = tree.next_sibling_element(s))
                out.push_back(s);
            return;
        case Reach::Descendants:
            children_of(e, stack);
            break;
        case Reach::Anything:
            children_of(e, stack);
            // Later siblings join the same stack as the children, so the loop below takes in their
            // subtrees as well as the siblings themselves.
            for (ElementId s = tree.next_sibling_element(e); s != kNoElement;
                 s = tree.next_sibling_element(s))
                stack.push_back(s);
            break;
    }
    // An explicit stack replaces recursion, so a deep tree does not use up the call stack. The
    // order of the result does not matter to the caller, which only marks elements.
    while (!stack.empty()) {
        ElementId x = stack.back();
        stack.pop_back();
        out.push_back(x);
        children_of(x, stack);
    }
}

// Looks through nested selector lists too, so a :has() inside another pseudo-class's argument is
// found as well as a direct one.
bool contains_has(const SimpleSelector& s, int depth = 0) {
    if (s.kind == SimpleSelector::Kind::Has)
        return true;
    if (!s.list || depth > 32)
        return false;
    for (const Selector& inner : s.list->selectors) {
        for (const Compound& c : inner.compounds) {
            for (const SimpleSelector& x : c.simples) {
                if (contains_has(x, depth + 1))
                    return true;
            }
        }
    }
    return false;
}

// Whether `e` matches the compound apart from its :has() parts, whose answer the change may
// have turned either way.
bool matches_besides_has(const Compound& c, const ElementTree& tree, ElementId e) {
    // The uncertain parts are left out instead of being evaluated, because the present answer of a
    // :has() says nothing about the answer before the change.
    Compound rest;
    for (const SimpleSelector& s : c.simples) {
        if (!contains_has(s))
            rest.simples.push_back(s);
    }
    return matches_compound(rest, tree, e);
}

// The elements whose :has() argument can reach `e` in the role of the argument's compound
// `d.relative_compound`: the combinators from there to the argument's start, then the one
// that ties the argument to its anchor, walked backwards.
std::vector<ElementId> has_anchors(const RestyleTree& tree, ElementId e, const Dependency& d) {
    // For ":has(> .x .y)" and a change at .y, the path is Descendant, then Child: first all
    // ancestors of `e`, then the parent of each. The compounds passed on the way are not tested,
    // so the result may hold more elements than really match.
    const Selector& rel = *d.relative;
    std::vector<Combinator> path;
    for (std::size_t k = d.relative_compound; k + 1 < rel.compounds.size(); ++k)
        path.push_back(rel.compounds[k].combinator_to_left);
    // An argument written without a leading combinator is tied to its anchor as a descendant.
    path.push_back(rel.relative.value_or(Combinator::Descendant));
    std::vector<ElementId> at{e};
    for (Combinator c : path) {
        std::vector<ElementId> next;
        for (ElementId x : at) {
            switch (c) {
                case Combinator::Child:
                    if (ElementId p = tree.parent_element(x); p != kNoElement)
                        next.push_back(p);
                    break;
                case Combinator::Descendant:
                    for (ElementId p = tree.parent_element(x); p != kNoElement; p = tree.parent_element(p))
                        next.push_back(p);
                    break;
                case Combinator::NextSibling:
                    if (ElementId s = tree.prev_sibling_element(x); s != kNoElement)
                        next.push_back(s);
                    break;
                case Combinator::LaterSibling:
                    for (ElementId s = tree.prev_sibling_element(x); s != kNoElement;
                         s = tree.prev_sibling_element(s))
                        next.push_back(s);
                    break;
            }
        }
        // Different elements can lead to the same ancestor or sibling. Without removing
        // duplicates, a path with several Descendant steps would walk the same ancestors again and
        // again.
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        at = std::move(next);
    }
    return at;
}

// What one element's snapshot says changed on it.
struct Change {
    bool has_state = false;          // the snapshot holds the old state
    std::uint64_t changed_bits = 0;  // state bits that differ
    // Set when the text of the class attribute differs, even if the set of class names is the
    // same.
    bool classes = false;
    bool id = false;
    std::vector<Atom> attributes;  // every attribute whose value or presence changed
};

// Whether the element can match the compound in its old or new form: the parts that read a
// changed feature could go either way, every other part must match now.
bool may_match_subject(const Compound& c, const RestyleTree& tree, ElementId e, const Change& change) {
    static const Atom kClass("class");
    static const Atom kId("id");
    Compound rest;
    for (const SimpleSelector& s : c.simples) {
        using K = SimpleSelector::Kind;
        // A part with a nested selector list counts as changed whatever it contains, since the
        // list may read any feature. This errs towards restyling.
        bool changed =
            s.list != nullptr || (s.kind == K::Class && change.classes) || (s.kind == K::Id && change.id);
        if (s.kind == K::State) {
            // A pseudo-class without a state bit (:checked) may have changed with any state.
            std::uint64_t bit = state_bit_of(s.pseudo);
            // Replaces the answer above for state parts. When the snapshot holds no old state, the
            // state part has to match now.
            changed = change.has_state && (bit == 0 || (change.changed_bits & bit) != 0);
        }
        if (s.kind == K::Attribute) {
            changed = changed || (s.name == kClass && change.classes) || (s.name == kId && change.id) ||
                      std::find(change.attributes.begin(), change.attributes.end(), s.name) !=
                          change.attributes.end();
        }
        if (!changed)
            rest.simples.push_back(s);
    }
    return matches_compound(rest, tree, e);
}

// Marks the elements whose match may depend on the features in `deps`, as seen from `e`. Without
// `change`, subject dependencies mark `e` untested, which suits the recursive call below, where
// the compound has been tested already.
void apply_dependencies(RestyleTree& tree, ElementId e, const std::vector<Dependency>& deps,
                        const Change* change = nullptr) {
    bool self = false;
    // Dependencies are grouped by Reach, so each set of reachable elements is collected once
    // however many rules share it. The array has one slot for each Reach value and must grow with
    // the enum.
    std::array<std::vector<const Dependency*>, 5> far;
    std::vector<std::pair<ElementId, Dependency>> anchored;
    for (const Dependency& d : deps) {
        if (d.relative) {
            // A feature inside :has() acts at the anchors, as the compound that holds the :has().
            const Compound& holder =
                d.selector->compounds[std::min<std::size_t>(d.compound, d.selector->compounds.size() - 1)];
            for (ElementId a : has_anchors(tree, e, d)) {
                // The new dependency leaves out the relative part, so the recursive call treats it
                // as an ordinary one and does not look for anchors a second time.
                if (matches_besides_has(holder, tree, a))
                    anchored.emplace_back(a, Dependency{d.selector, d.compound});
            }
            continue;
        }
        // In ".a .b" a change of class b is compound 0 and concerns the element itself, while a
        // change of class a is compound 1 and concerns elements elsewhere.
        if (d.compound == 0) {
            self = self || !change || may_match_subject(d.selector->compounds.front(), tree, e, *change);
        } else
            far[static_cast<std::size_t>(reach_of(d))].push_back(&d);
    }
    if (self)
        mark(tree, e, restyle_hint::kSelf);
    for (std::size_t r = 0; r < far.size(); ++r) {
        if (far[r].empty())
            continue;
        std::vector<ElementId> reach;
        collect_reachable(tree, e, static_cast<Reach>(r), reach);
        for (ElementId x : reach) {
            for (const Dependency* d : far[r]) {
                // Only the subject compound is tested, not the whole selector. An element that
                // passes may still turn out unaffected, which costs a restyle but loses nothing.
                if (matches_compound(d->selector->compounds.front(), tree, x)) {
                    mark(tree, x, restyle_hint::kSelf);
                    // One matching dependency is enough, as every further one would set the same
                    // hint.
                    break;
                }
            }
        }
    }
    for (const auto& [anchor, d] : anchored)
        apply_dependencies(tree, anchor, {d});
}

void add_all(std::vector<Dependency>& out, const std::unordered_map<Atom, std::vector<Dependency>>& map,
             Atom key) {
    // Uses find() so that a key no rule mentions adds nothing and leaves the map as it is.
    auto it = map.find(key);
    if (it != map.end())
        out.insert(out.end(), it->second.begin(), it->second.end());
}

bool layout_relevant_change(const ComputedStyle& a, const ComputedStyle& b) {
    // Overflow is layout too: a scroll container reserves room for its scrollbars, has no automatic
    // minimum size as a flex or grid item, and an inline-level box that clips stands on its bottom
    // edge instead of its baseline.
    if (!a.box.same_record(b.box)) {
        // With z_index made equal in a copy, any remaining difference in the group matters to
        // layout. A field added to the group later counts as layout relevant unless it is evened
        // out here too.
        BoxGroup x = *a.box;
        x.z_index = b.box->z_index;
        if (!(x == *b.box))
            return true;
    }
    if (!(a.margin == b.margin) || !(a.padding == b.padding) || !(a.flex == b.flex) || !(a.font == b.font))
        return true;
    if (!a.text.same_record(b.text)) {
        // Colour is evened out in the same way, so a change of text colour alone asks for no
        // layout.
        InheritedTextGroup t = *a.text;
        t.color = b.text->color;
        if (!(t == *b.text))
            return true;
    }
    // Only the widths take up space. Other border differences are left to repainting.
    const BorderGroup& p = *a.border;
    const BorderGroup& q = *b.border;
    if (p.top.width != q.top.width || p.right.width != q.right.width || p.bottom.width != q.bottom.width ||
        p.left.width != q.left.width) {
        return true;
    }
    return !(a.content == b.content) || !(a.grid == b.grid) ||
           a.misc->vertical_align != b.misc->vertical_align || a.misc->table_layout != b.misc->table_layout ||
           a.misc->unicode_bidi != b.misc->unicode_bidi || a.misc->column_count != b.misc->column_count ||
           a.misc->column_width != b.misc->column_width || a.misc->column_span_all != b.misc->column_span_all;
}

// Whether the children's computed values can change with this change of their parent's: the
// inherited groups, and the two non-inherited values the cascade reads from the parent (its inner
// display kind, which blockifies flex and grid items, and a "legacy" justify-items).
bool inherited_change(const ComputedStyle& a, const ComputedStyle& b) {
    // Compares the pointers first and the contents only if both sides have custom properties. One
    // side without any against one with some counts as a change.
    bool custom_same = a.custom == b.custom || (a.custom && b.custom && *a.custom == *b.custom);
    return !(a.font == b.font) || !(a.text == b.text) || !(a.ui == b.ui) || !custom_same ||
           a.box->display.inside != b.box->display.inside ||
           !(a.flex->justify_items == b.flex->justify_items);
}

// Elements that match the same blocks under the same parent and root styles have the same
// computed values, and the items of a long list mostly do: one cascade serves them all, and they
// share its record and their list of blocks. The cache lives for one traversal and holds the
// styles and blocks its keys name, so no address in a key is freed and reused while it lives.
class SharedStyles {
  public:
    // `blocks` becomes the list the cache keeps when an equal one is there.
    ComputedStyleRef get(const Stylist& stylist, MatchedBlocksRef& blocks, const ComputedStyleRef& parent,
                         const ComputedStyleRef& root, bool& shared) {
        // The hash mixes addresses and cascade order and only picks a bucket. The comparison below
        // decides, so a collision costs time but cannot give a wrong style.
        std::size_t h = std::hash<const void*>()(parent.get()) * 31 + std::hash<const void*>()(root.get());
        for (const MatchedBlock& b : *blocks) {
            h = h * 31 + std::hash<const void*>()(b.block);
            h = h * 31 +
                (b.specificity ^ (b.order << 8) ^ (b.layer << 20) ^ static_cast<std::size_t>(b.level));
        }
        std::vector<Entry>& bucket = entries_[h];
        for (const Entry& entry : bucket) {
            if (entry.parent == parent && entry.root == root &&
                (entry.blocks == blocks || *entry.blocks == *blocks)) {
                shared = true;
                // Handing back the cached list lets equal lists become one object, so later
                // comparisons can succeed on the pointer alone.
                blocks = entry.blocks;
                return entry.style;
            }
        }
        shared = false;
        ComputedStyleRef style = stylist.cascade(*blocks, StyleInputs{parent.get(), root.get()});
        // A document of mostly different styles gains nothing from a long memory.
        if (++size_ > kLimit) {
            // The entry that would be number 4097 empties the whole map, and the count restarts at
            // 1 for the entry about to be added.
            entries_.clear();
            size_ = 1;
        }
        // Looks the bucket up again, because clear() above may have destroyed the one that
        // `bucket` refers to.
        entries_[h].push_back(Entry{parent, root, blocks, style});
        return style;
    }

  private:
    struct Entry {
        ComputedStyleRef parent, root;
        MatchedBlocksRef blocks;
        ComputedStyleRef style;
    };
    static constexpr std::size_t kLimit = 4096;
    std::unordered_map<std::size_t, std::vector<Entry>> entries_;
    std::size_t size_ = 0;
};

// What a change from one computed style to another means, for the last pair asked: siblings
// that shared their old style mostly share their new one too. The pair is held, so that neither
// address can be reused for another style while it is the key.
class ChangeMemo {
  public:
    struct Change {
        std::uint16_t damage = 0;
        bool reaches_children = false;
    };
    template <class Compute>
    Change get(const ComputedStyleRef& old_style, const ComputedStyleRef& new_style, Compute&& compute) {
        // `compute` runs only for a new pair, so its result may depend on nothing but the two
        // styles and values that stay fixed during the traversal.
        if (old_style != old_ || new_style != new_) {
            change_ = compute();
            old_ = old_style;
            new_ = new_style;
        }
        return change_;
    }

  private:
    ComputedStyleRef old_, new_;
    Change change_;
};

}  // namespace

// Callers must ask only for elements that have been styled; a missing style stops here instead of
// being read through a null pointer.
const ComputedStyle& ElementStyleData::primary_style() const {
    if (!primary) {
        support::stop("ElementStyleData::primary_style: the element has no primary style");
    }
    return *primary;
}

// Equal styles give no damage, and any difference gives at least a repaint. A change of z-index
// alone adds kStackingContext but no relayout, because layout_relevant_change() evens that field
// out.
std::uint16_t style_damage(const ComputedStyle& a, const ComputedStyle& b) {
    if (a == b)
        return 0;
    std::uint16_t d = damage::kRepaint;
    const EffectsGroup& e = *a.effects;
    const EffectsGroup& f = *b.effects;
    if (e.opacity != f.opacity || !(e.transform == f.transform) || a.box->z_index != b.box->z_index ||
        a.box->position != b.box->position) {
        d |= damage::kStackingContext;
    }
    if (a.box->overflow_x != b.box->overflow_x || a.box->overflow_y != b.box->overflow_y)
        d |= damage::kOverflow;
    // Relayout brings the stacking and overflow flags with it, whether or not those properties
    // changed.
    if (layout_relevant_change(a, b))
        d |= damage::kStackingContext | damage::kOverflow | damage::kRelayout;
    return d;
}

// Compares the old values in `before` with what the tree says now, so it has to run after the
// change has been made and before the snapshot is cleared.
void invalidate_element(Stylist& stylist, RestyleTree& tree, ElementId e, const ElementSnapshot& before) {
    const RuleDependencies& deps = stylist.dependencies();
    if (deps.has_relative) {
        // A :has() this engine cannot narrow: everything may change.
        mark(tree, tree.root_element(), restyle_hint::kSubtree);
        return;
    }
    // Everything that changed is collected first and applied at the end. For "#x.a" with both id
    // and class changed, testing the class alone would demand that the id match now and miss the
    // rule that used to match.
    std::vector<Dependency> hit;
    Change change;
    if (before.state) {
        std::uint64_t now = 0;
        for (PseudoClass pc : {PseudoClass::Active, PseudoClass::Focus, PseudoClass::Hover,
                               PseudoClass::Enabled, PseudoClass::Disabled, PseudoClass::FocusVisible}) {
            if (tree.match_state_pseudo_class(e, pc))
                now |= state_bit_of(pc);
        }
        // Exclusive or leaves just the bits that differ, whether the state was gained or lost.
        std::uint64_t changed = now ^ *before.state;
        change.has_state = true;
        change.changed_bits = changed;
        for (const auto& [bit, d] : deps.states) {
            if ((changed & bit) != 0)
                hit.push_back(d);
        }
        // These dependencies have no bit to compare, so they are added whenever the snapshot holds
        // an old state.
        hit.insert(hit.end(), deps.other_states.begin(), deps.other_states.end());
    }
    static const Atom kClass("class");
    static const Atom kId("id");
    using AttributeList = std::vector<std::pair<Atom, std::optional<std::string>>>;
    AttributeList added;
    // Only a complete snapshot shows that an attribute was absent before. Names found on the
    // element but not in it were added since and get an empty old value.
    if (before.complete) {
        tree.each_attr_name(e, [&](Atom name) {
            auto known = [&](const auto& entry) { return entry.first == name; };
            if (std::none_of(before.attributes.begin(), before.attributes.end(), known) &&
                std::none_of(added.begin(), added.end(), known)) {
                added.emplace_back(name, std::nullopt);
            }
        });
    }
    for (const AttributeList* list : std::array<const AttributeList*, 2>{&before.attributes, &added}) {
        for (const auto& [name, old_value] : *list) {
            if (name == kClass) {
                std::vector<Atom> old_classes = old_value ? split_classes(*old_value) : std::vector<Atom>{};
                std::vector<Atom> now_classes;
                tree.each_class(e, [&](Atom a) { now_classes.push_back(a); });
                // Classes present on both sides are skipped. Going from "a b" to "b c" looks up a
                // as removed and c as added, but not b.
                for (Atom a : old_classes) {
                    if (std::find(now_classes.begin(), now_classes.end(), a) == now_classes.end())
                        add_all(hit, deps.classes, a);
                }
                for (Atom a : now_classes) {
                    if (std::find(old_classes.begin(), old_classes.end(), a) == old_classes.end())
                        add_all(hit, deps.classes, a);
                }
            } else if (name == kId) {
                Atom now = tree.id(e);
                Atom old = old_value ? Atom(*old_value) : Atom();
                // Both ids are looked up: rules for the old one may stop matching, and rules for
                // the new one may start.
                if (!(now == old)) {
                    if (!old.empty())
                        add_all(hit, deps.ids, old);
                    if (!now.empty())
                        add_all(hit, deps.ids, now);
                }
            }
            bool exists =
                tree.attr_matches(e, name, AttrOperator::Exists, {}, CaseSensitivity::CaseSensitive);
            // Unchanged means still present with the same text, or absent both times. An attribute
            // that is now empty but used to be missing counts as changed.
            bool same = old_value ? (exists && tree.attr_matches(e, name, AttrOperator::Equals, *old_value,
                                                                 CaseSensitivity::CaseSensitive))
                                  : !exists;
            if (!same) {
                // Runs for class and id as well, since attribute selectors can read those two by
                // name.
                add_all(hit, deps.attributes, name);
                change.attributes.push_back(name);
                change.classes = change.classes || name == kClass;
                change.id = change.id || name == kId;
            }
        }
    }
    apply_dependencies(tree, e, hit, &change);
}

// Handles children added to or removed from `parent`, which can change a :has() answer without any
// attribute or state changing.
void invalidate_child_list_change(Stylist& stylist, RestyleTree& tree, ElementId parent) {
    const RuleDependencies& deps = stylist.dependencies();
    if (!deps.uses_has || parent == kNoElement)
        return;
    // In these cases the affected elements need not be among the ancestors marked below, so the
    // whole document is restyled.
    if (deps.has_relative || deps.has_outside_subject) {
        mark(tree, tree.root_element(), restyle_hint::kSubtree);
        return;
    }
    // A :has() on any ancestor can look down to the changed children, so the walk goes up to the
    // root.
    for (ElementId x = parent; x != kNoElement; x = tree.parent_element(x)) {
        mark(tree, x, restyle_hint::kSelf);
        if (!deps.has_sibling_arguments)
            continue;
        // With sibling combinators in an argument, an earlier sibling of the parent or of an
        // ancestor can be the anchor too.
        for (ElementId s = tree.prev_sibling_element(x); s != kNoElement; s = tree.prev_sibling_element(s)) {
            mark(tree, s, restyle_hint::kSelf);
        }
    }
}

// Makes restyle() visit the elements with running animations, so it has to be called before it. A
// key for a generated box marks its element, since those boxes are styled along with it.
void mark_animating_elements(const AnimationSet& animations, RestyleTree& tree) {
    for (const AnimationKey& key : animations.keys_needing_restyle())
        mark(tree, key.element, restyle_hint::kSelf);
}

void process_snapshots(Stylist& stylist, RestyleTree& tree) {
    auto snaps = tree.snapshots();
    for (const auto& [e, snap] : snaps)
        invalidate_element(stylist, tree, e, *snap);
    // Cleared only after all snapshots are handled, so that the next restyle does not compare
    // against the same old values.
    if (!snaps.empty())
        tree.clear_snapshots();
}

RestyleStats restyle(Stylist& stylist, RestyleTree& tree, AnimationSet* animations, double now_time) {
    RestyleStats stats;
    ElementId root = tree.root_element();
    // Comes before the questions about rule changes and dependencies below, so that they are
    // answered for the current sheets.
    stylist.flush();
    // Changed sheets restyle the whole document.
    if (stylist.take_rule_change() && root != kNoElement && tree.style_data(root).primary) {
        mark(tree, root, restyle_hint::kSubtree);
    }
    process_snapshots(stylist, tree);
    if (root == kNoElement)
        return stats;
    const bool inherits_reset = stylist.dependencies().inherits_reset;
    struct Frame {
        ElementId e;
        ElementId parent_element;
        // These references keep the parent and root styles alive while the frame waits on the
        // stack.
        ComputedStyleRef parent;
        ComputedStyleRef root;
        bool force;          // the parent's inherited values changed
        bool force_subtree;  // an ancestor asked for its whole subtree
    };
    std::vector<Frame> stack;
    std::vector<ElementId> children;
    SharedStyles shared_styles;
    // The matches of the last elements matched whose rules read nothing of their siblings or
    // content: a sibling of the same name, attributes and state takes them as they are (a list's
    // items, a paragraph's spans).
    struct SiblingMatches {
        ElementId parent = kNoElement, element = kNoElement;
        MatchedBlocksRef matched, before, after;
    };
    // Filled as a ring: the fifth remembered element replaces the first.
    std::array<SiblingMatches, 4> sibling_matches;
    std::size_t next_sibling_match = 0;
    ChangeMemo changes;
    const std::uint64_t rules = stylist.generation();
    ElementStyleData& root_data = tree.style_data(root);
    // A styled root with no hint and no dirty descendants means there is nothing to do anywhere.
    if (root_data.hint == 0 && root_data.primary && !tree.has_dirty_descendants(root))
        return stats;
    stack.push_back(Frame{root, kNoElement, nullptr, nullptr, false, false});
    while (!stack.empty()) {
        // Taken off the stack before children are pushed, as growing the vector would invalidate a
        // reference into it.
        Frame f = std::move(stack.back());
        stack.pop_back();
        ElementStyleData& data = tree.style_data(f.e);
        ++stats.visited;
        bool style_self = f.force || f.force_subtree ||
                          (data.hint & (restyle_hint::kSelf | restyle_hint::kStyleAttribute)) != 0 ||
                          !data.primary;
        bool force_subtree = f.force_subtree || (data.hint & restyle_hint::kDescendants) != 0;
        // Being forced by the parent does not force the children in turn. That depends on whether
        // this element's own inherited values change, so the effect stops where they stay the
        // same.
        bool force_children = force_subtree;
        data.restyled = false;
        if (style_self) {
            tree.restyle_node_step(f.e);
            StyleInputs in{f.parent.get(), f.root.get()};
            ComputedStyleRef old = data.primary;
            // Only the parent's values call for this restyle: the element matches what it matched.
            bool rematch =
                f.force_subtree || data.hint != 0 || !old || !data.matched || data.matched_rules != rules;
            if (rematch) {
                const SiblingMatches* sibling = nullptr;
                // The root has no parent and must stay out: unused slots hold kNoElement as parent
                // and would seem to be its siblings.
                if (f.parent_element != kNoElement) {
                    for (const SiblingMatches& m : sibling_matches) {
                        if (m.parent == f.parent_element && tree.same_matching_inputs(m.element, f.e)) {
                            sibling = &m;
                            break;
                        }
                    }
                }
                if (sibling) {
                    data.matched = sibling->matched;
                    data.before_matched = sibling->before;
                    data.after_matched = sibling->after;
                    ++stats.from_sibling;
                } else {
                    // One flag covers the element and both generated boxes, so the three lists are
                    // remembered for siblings only if none of them depended on the element's place
                    // or content.
                    bool reads_place = false;
                    data.matched = std::make_shared<const std::vector<MatchedBlock>>(
                        stylist.element_blocks(tree, f.e, &reads_place));
                    auto pseudo_blocks = [&](PseudoElement pe) -> MatchedBlocksRef {
                        std::vector<MatchedBlock> blocks = stylist.match(tree, f.e, pe, &reads_place);
                        // Null stands for "no rules", and pseudo_style() below turns it into "no
                        // generated box".
                        return blocks.empty()
                                   ? nullptr
                                   : std::make_shared<const std::vector<MatchedBlock>>(std::move(blocks));
                    };
                    data.before_matched = pseudo_blocks(PseudoElement::Before);
                    data.after_matched = pseudo_blocks(PseudoElement::After);
                    if (!reads_place && f.parent_element != kNoElement) {
                        sibling_matches[next_sibling_match++ % sibling_matches.size()] = SiblingMatches{
                            f.parent_element, f.e, data.matched, data.before_matched, data.after_matched};
                    }
                }
                // Records the rule generation the lists belong to. When it no longer equals the
                // stylist's, the lists are matched afresh.
                data.matched_rules = rules;
                ++stats.matched;
            }
            bool shared = false;
            // `data.matched` is never null here, because a missing list forces a rematch above.
            // The call may swap it for an equal list from the cache.
            ComputedStyleRef now = shared_styles.get(stylist, data.matched, f.parent, f.root, shared);
            stats.shared += shared ? 1 : 0;
            if (animations) {
                AnimationKey key{f.e, PseudoElement::None};
                // The cascaded styles decide whether something changed, but the transition starts
                // from `old`, the style last shown, which includes running animations. An element
                // styled for the first time has neither and starts no transition.
                if (data.base && old && !(*data.base == *now))
                    animations->update_transitions(key, *old, *now, now_time);
                if (!data.base || !(data.base->animation == now->animation)) {
                    animations->update_animations(stylist, key, *now, now_time, in);
                }
                // Replaced only after the comparisons above have read the old value. From here
                // `base` is the plain cascade, and `now` becomes the animated style that is stored
                // as primary.
                data.base = now;
                now = animations->apply(key, now, now_time);
            } else {
                data.base = now;
            }
            // Generated boxes inherit from `now` with animations applied, so this has to come
            // after the step above.
            auto pseudo_style = [&](PseudoElement pe, const MatchedBlocksRef& blocks) -> ComputedStyleRef {
                return blocks ? stylist.cascade_pseudo(*blocks, pe, *now, in) : nullptr;
            };
            ComputedStyleRef before = pseudo_style(PseudoElement::Before, data.before_matched);
            // The document root has no root style in its frame, so its generated boxes use the
            // element's own new style instead.
            const ComputedStyle* root_of_pseudo = f.root ? f.root.get() : now.get();
            ComputedStyleRef after = pseudo_style(PseudoElement::After, data.after_matched);
            // Generated boxes animate under keys of their own.
            auto animate_pseudo = [&](PseudoElement pe, const ComputedStyleRef& shown, ComputedStyleRef& base,
                                      ComputedStyleRef& fresh) {
                if (!animations)
                    return;
                AnimationKey key{f.e, pe};
                // The box is gone, so its animations go too. Clearing `base` makes a box that
                // returns later count as new.
                if (!fresh) {
                    animations->remove(key);
                    base = nullptr;
                    return;
                }
                if (base && shown && !(*base == *fresh))
                    animations->update_transitions(key, *shown, *fresh, now_time);
                if (!base || !(base->animation == fresh->animation)) {
                    animations->update_animations(stylist, key, *fresh, now_time,
                                                  StyleInputs{now.get(), root_of_pseudo});
                }
                base = fresh;
                fresh = animations->apply(key, fresh, now_time);
            };
            animate_pseudo(PseudoElement::Before, data.before, data.before_base, before);
            animate_pseudo(PseudoElement::After, data.after, data.after_base, after);
            if (old) {
                ChangeMemo::Change change = changes.get(old, now, [&] {
                    std::uint16_t d = style_damage(*old, *now);
                    if ((d & 0x0f) == 0x0f)
                        d |= tree.compute_layout_damage(*old, *now);
                    // When rules make children inherit values that are not normally inherited, any
                    // difference in the parent may reach them.
                    bool inherited = inherited_change(*old, *now) || (inherits_reset && !(*old == *now));
                    return ChangeMemo::Change{d, inherited};
                });
                // Added to what is there, so damage left from an earlier restyle is kept.
                data.damage |= change.damage;
                force_children = force_children || change.reaches_children;
            } else {
                // With no old style to compare, everything is damaged, and the children are styled
                // under their new parent.
                data.damage = damage::kAll;
                force_children = true;
            }
            auto pseudo_changed = [](const ComputedStyleRef& a, const ComputedStyleRef& b) {
                return (a == nullptr) != (b == nullptr) || (a && b && !(*a == *b));
            };
            // Has to run before the old boxes are overwritten below. A box that appears,
            // disappears or changes counts as full damage to the element.
            if (pseudo_changed(data.before, before) || pseudo_changed(data.after, after))
                data.damage |= damage::kAll;
            data.primary = std::move(now);
            data.before = std::move(before);
            data.after = std::move(after);
            data.restyled = true;
            ++stats.styled;
        }
        data.traversed_without_styling = !data.restyled;
        data.hint = 0;
        // The flag is read before the next line clears it; in the other order, marked descendants
        // would be skipped.
        bool walk_children = force_children || tree.has_dirty_descendants(f.e);
        tree.clear_dirty_descendants(f.e);
        if (!walk_children)
            continue;
        // For the root element this is its own style, just computed or kept, and every frame below
        // receives it unchanged.
        ComputedStyleRef root_style = f.root ? f.root : data.primary;
        std::size_t first = stack.size();
        children.clear();
        tree.element_children(f.e, children);
        for (ElementId c : children) {
            // Children with nothing to do are not entered.
            if (!force_children && tree.style_data(c).hint == 0 && tree.style_data(c).primary &&
                !tree.has_dirty_descendants(c)) {
                continue;
            }
            stack.push_back(Frame{c, f.e, data.primary, root_style, force_children, force_subtree});
        }
        // The stack gives back the last frame first. Children A, B, C become C, B, A, so A is
        // visited first with its whole subtree, and the walk follows document order.
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
    }
    return stats;
}

}  // namespace css_engine
