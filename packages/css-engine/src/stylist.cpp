/*
 * Keeps the style sheets of each origin and answers which declaration blocks apply to an element,
 * in cascade order. Changes to sheets or device only set bits in dirty_; flush() then rebuilds the
 * rule maps, layer ranks, keyframes and dependency tables in one go, and the queries that read
 * them call it first. A rebuild walks the rule trees through add_rules, files each selector under
 * a key of its subject compound, and ranks the layers at the end. A match gathers candidates from
 * those buckets, tests them, sorts the hits and passes them to the cascade. Entries point into the
 * sheets without owning them, so a rebuild must come between dropping a sheet and reading entries
 * again.
 */
#include "css_engine/stylist.hpp"

#include <algorithm>

#include "cascade.hpp"

namespace css_engine {

namespace {
// The sheet itself has depth 0 and only a step into an imported sheet adds one, so sheets at depth
// 17 are not read. This is what ends a cycle of sheets that import each other.
constexpr int kMaxImportDepth = 16;

// Whether matching the selector at an element reads the element's siblings (a sibling combinator
// from the subject, :nth-*, :only-*) or its content (:empty, :has()). What lies past a child or
// descendant combinator is matched at ancestors, which the element's siblings share.
bool reads_place(const Selector& sel) {
    using K = SimpleSelector::Kind;
    // Compounds are stored from the subject leftwards. In "h1 + p" the first one is p, and its
    // sibling combinator gives true. In "li:empty > a" the first is a, and the child combinator
    // gives false before li is looked at. The loop therefore ends within the first compound of any
    // selector that has a combinator.
    for (std::size_t k = 0; k < sel.compounds.size(); ++k) {
        for (const SimpleSelector& s : sel.compounds[k].simples) {
            switch (s.kind) {
                case K::Empty:
                case K::NthChild:
                case K::NthLastChild:
                case K::NthOfType:
                case K::NthLastOfType:
                case K::OnlyChild:
                case K::OnlyOfType:
                case K::Has:
                    return true;
                default:
                    break;
            }
            // Arguments of functions such as :is() are matched at the same element, so :is(h1 + p)
            // counts just as the bare selector would.
            if (s.list && std::any_of(s.list->selectors.begin(), s.list->selectors.end(),
                                      [](const Selector& inner) { return reads_place(inner); })) {
                return true;
            }
        }
        if (k + 1 < sel.compounds.size()) {
            Combinator c = sel.compounds[k].combinator_to_left;
            return c == Combinator::NextSibling || c == Combinator::LaterSibling;
        }
    }
    return false;
}
}  // namespace

Stylist::Stylist(Device device) : device_(std::move(device)) {}

void Stylist::append_sheet(std::shared_ptr<const Stylesheet> sheet) {
    // The origin is read before the pointer is moved away.
    Origin o = sheet->origin;
    sheets_[static_cast<std::size_t>(o)].push_back(std::move(sheet));
    dirty_ |= origin_bit(o);
}

// If before is null or belongs to another origin, the search runs to the end of the list and the
// sheet is appended.
void Stylist::insert_sheet_before(std::shared_ptr<const Stylesheet> sheet, const Stylesheet* before) {
    Origin o = sheet->origin;
    auto& list = sheets_[static_cast<std::size_t>(o)];
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.get() == before; });
    list.insert(it, std::move(sheet));
    dirty_ |= origin_bit(o);
}

// Removes the first occurrence only, so a sheet added twice needs two calls. The dirty bit makes
// the next match rebuild before the old entries, which still point into the sheet, are read.
// Returns false and marks nothing when the sheet is not found.
bool Stylist::remove_sheet(const Stylesheet* sheet) {
    for (std::size_t o = 0; o < kOriginCount; ++o) {
        auto& list = sheets_[o];
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.get() == sheet; });
        if (it != list.end()) {
            list.erase(it);
            dirty_ |= origin_bit(static_cast<Origin>(o));
            return true;
        }
    }
    return false;
}

// Records one result per media list in walk order. It enters blocks and imports even where the
// query fails, so the positions do not depend on the device and two result lists can be compared
// entry by entry.
void Stylist::media_results_into(const CssRules& rules, std::vector<bool>& out, int depth) const {
    if (depth > kMaxImportDepth)
        return;
    for (const CssRule& r : rules) {
        if (const auto* m = std::get_if<MediaRule>(&r.rule)) {
            out.push_back(m->media.matches(device_));
            media_results_into(m->rules, out, depth);
        } else if (const auto* s = std::get_if<SupportsRule>(&r.rule)) {
            media_results_into(s->rules, out, depth);
        } else if (const auto* l = std::get_if<LayerRule>(&r.rule)) {
            media_results_into(l->rules, out, depth);
        } else if (const auto* i = std::get_if<ImportRule>(&r.rule)) {
            out.push_back(i->media.matches(device_));
            if (auto sheet = i->slot ? i->slot->sheet() : nullptr)
                media_results_into(sheet->rules, out, depth + 1);
        }
    }
}

std::vector<bool> Stylist::media_results(Origin origin) const {
    std::vector<bool> out;
    for (const auto& sheet : sheets_[static_cast<std::size_t>(origin)]) {
        out.push_back(sheet->media.matches(device_));
        media_results_into(sheet->rules, out, 0);
    }
    return out;
}

// Takes the results with the old device, swaps it, and takes them again. Only origins whose
// results differ are marked dirty and returned. The new device is stored in either case, since
// cascade() reads it directly.
OriginSet Stylist::set_device(Device device) {
    std::array<std::vector<bool>, kOriginCount> before;
    for (std::size_t o = 0; o < kOriginCount; ++o)
        before[o] = media_results(static_cast<Origin>(o));
    device_ = std::move(device);
    OriginSet changed = 0;
    for (std::size_t o = 0; o < kOriginCount; ++o) {
        if (media_results(static_cast<Origin>(o)) != before[o])
            changed |= origin_bit(static_cast<Origin>(o));
    }
    dirty_ |= changed;
    return changed;
}

namespace {

using BucketKey = std::pair<SimpleSelector::Kind, Atom>;

// The keys a compound is filed under: its id, else its first class, else its type, else the
// name of its first attribute selector; failing those, the keys of every argument of an :is() or
// :where() it holds, since a matching element matches one of the arguments and so holds one of
// their keys (the user agent's table and list rules end in such a compound, and filed as
// universal they were tried on every element). False when the compound has no such key.
bool compound_keys(const Compound& compound, std::vector<BucketKey>& out, int depth) {
    // An id ends the search at once. The others are only noted, because an id may still follow:
    // "div.note" is filed under the class note, but "div.note#x" under the id x.
    const SimpleSelector* cls = nullptr;
    const SimpleSelector* type = nullptr;
    const SimpleSelector* attribute = nullptr;
    for (const SimpleSelector& s : compound.simples) {
        if (s.kind == SimpleSelector::Kind::Id) {
            out.emplace_back(s.kind, s.name);
            return true;
        }
        if (s.kind == SimpleSelector::Kind::Class && !cls)
            cls = &s;
        if (s.kind == SimpleSelector::Kind::Type && !type)
            type = &s;
        if (s.kind == SimpleSelector::Kind::Attribute && !attribute)
            attribute = &s;
    }
    if (const SimpleSelector* key = cls ? cls : type ? type : attribute) {
        out.emplace_back(key->kind, key->name);
        return true;
    }
    // Bounds the recursion through nested :is() and :where(). Giving up is harmless to the result:
    // the rule is filed as universal and tested on more elements.
    if (depth >= 8)
        return false;
    for (const SimpleSelector& s : compound.simples) {
        bool is = s.kind == SimpleSelector::Kind::Is || s.kind == SimpleSelector::Kind::Where;
        if (!is || !s.list || s.list->selectors.empty())
            continue;
        const std::size_t mark = out.size();
        // Each argument needs a key. ":is(td, th)" gives two type keys, but in ":is(.a, *)" the
        // star has none, so an element without the class could match and the buckets would miss
        // it.
        bool all = std::all_of(s.list->selectors.begin(), s.list->selectors.end(), [&](const Selector& arg) {
            return !arg.compounds.empty() && compound_keys(arg.compounds.front(), out, depth + 1);
        });
        if (all)
            return true;
        // Takes back the keys of the arguments that did succeed before the next :is() is tried.
        out.resize(mark);
    }
    return false;
}

}  // namespace

void Stylist::RuleMap::add(const RuleEntry& e) {
    // Buckets hold positions in entries and not pointers, because the vector may move its contents
    // as it grows.
    auto index = static_cast<std::uint32_t>(entries.size());
    entries.push_back(e);
    // Bucket by the most selective simple selector of the subject compound.
    std::vector<BucketKey> keys;
    // The first compound is the subject, the one the element itself must match. The selector must
    // have at least one.
    if (!compound_keys(e.selector->compounds.front(), keys, 0)) {
        universal.push_back(index);
        return;
    }
    // compound_keys gives out only these four kinds, so whatever is not an id, class or attribute
    // is a type.
    for (const auto& [kind, name] : keys) {
        auto& bucket = kind == SimpleSelector::Kind::Id          ? by_id
                       : kind == SimpleSelector::Kind::Class     ? by_class
                       : kind == SimpleSelector::Kind::Attribute ? by_attribute
                                                                 : by_type;
        // Comparing with the last item is enough to find duplicates, since indexes are added in
        // rising order and the keys of one rule are handled together.
        std::vector<std::uint32_t>& list = bucket[name];
        if (list.empty() || list.back() != index)  // :is(td, td) names one bucket twice
            list.push_back(index);
    }
}

void Stylist::RuleMap::clear() {
    by_id.clear();
    by_class.clear();
    by_type.clear();
    by_attribute.clear();
    universal.clear();
    entries.clear();
}

namespace {

// Files one simple selector's feature under the dependency.
void record_feature(const SimpleSelector& s, const Dependency& d, RuleDependencies& deps) {
    switch (s.kind) {
        case SimpleSelector::Kind::Class:
            deps.classes[s.name].push_back(d);
            break;
        case SimpleSelector::Kind::Id:
            deps.ids[s.name].push_back(d);
            break;
        case SimpleSelector::Kind::Attribute:
            deps.attributes[s.name].push_back(d);
            break;
        case SimpleSelector::Kind::State: {
            // A pseudo-class without a state bit goes to a separate list, so the dependency is
            // still recorded.
            std::uint64_t bit = state_bit_of(s.pseudo);
            if (bit)
                deps.states.emplace_back(bit, d);
            else
                deps.other_states.push_back(d);
            break;
        }
        default:
            break;
    }
}

// Records the features of one compound of a :has() argument. Lists inside it are followed
// while they hold single compounds; anything deeper falls back to restyling the tree.
void note_relative_compound(const Compound& c, Dependency d, RuleDependencies& deps, int depth) {
    // Past this depth the features are not listed one by one; has_relative stands for all of them.
    if (depth > 32) {
        deps.has_relative = true;
        return;
    }
    for (const SimpleSelector& s : c.simples) {
        // A :has() within the argument of another is not followed but covered by the same general
        // flag.
        if (s.kind == SimpleSelector::Kind::Has) {
            deps.has_relative = true;
            continue;
        }
        record_feature(s, d, deps);
        if (!s.list)
            continue;
        for (const Selector& inner : s.list->selectors) {
            if (inner.compounds.size() != 1) {
                deps.has_relative = true;
                continue;
            }
            note_relative_compound(inner.compounds[0], d, deps, depth + 1);
        }
    }
}

// Records the features of one compound, including those inside :is()/:not()/:where()
// arguments. Features of an argument's non-subject compounds are attributed to a compound one
// step further left, so that a change there walks the descendants. A :has() argument's
// features are filed with the argument, for finding the anchors a change can reach.
void note_compound(const Compound& c, const Selector* sel, std::uint16_t index, RuleDependencies& deps,
                   int depth) {
    if (depth > 32)
        return;
    for (const SimpleSelector& s : c.simples) {
        Dependency d{sel, index};
        if (s.kind == SimpleSelector::Kind::Has) {
            deps.uses_has = true;
            // An index above 0 means the :has() sits on a compound left of the subject, as in
            // ".a:has(b) p". A depth above 0 means it sits inside a function's argument.
            if (index > 0 || depth > 0)
                deps.has_outside_subject = true;
            for (const Selector& inner : s.list->selectors) {
                auto sibling = [](Combinator c) {
                    return c == Combinator::NextSibling || c == Combinator::LaterSibling;
                };
                if (inner.relative && sibling(*inner.relative))
                    deps.has_sibling_arguments = true;
                for (const Compound& k : inner.compounds) {
                    // The last stored compound is the leftmost and has no neighbour inside the
                    // argument; its leading combinator is in inner.relative. In ":has(> h1 + p)"
                    // the compounds are p and h1, and the sibling combinator is found on p.
                    if (&k != &inner.compounds.back() && sibling(k.combinator_to_left))
                        deps.has_sibling_arguments = true;
                }
                for (std::size_t k = 0; k < inner.compounds.size(); ++k) {
                    // The dependency names both places: the compound that holds the :has(), and
                    // the argument with the position of the feature inside it.
                    Dependency rd{sel, index, &inner, static_cast<std::uint16_t>(k)};
                    note_relative_compound(inner.compounds[k], rd, deps, depth + 1);
                }
            }
            continue;
        }
        record_feature(s, d, deps);
        if (s.list) {
            for (const Selector& inner : s.list->selectors) {
                for (std::size_t k = 0; k < inner.compounds.size(); ++k) {
                    // In "p:is(.b .c)" the class c is filed at 0 with p, and b at 1. The selector
                    // has just one compound, so this number can lie past the end of sel.compounds
                    // and must be checked before it is used as a subscript.
                    auto at = static_cast<std::uint16_t>(index + (k == 0 ? 0 : 1));
                    note_compound(inner.compounds[k], sel, at, deps, depth + 1);
                }
            }
        }
    }
}

void note_dependencies(const Selector& sel, RuleDependencies& deps) {
    // The index stored with a feature is its distance from the subject: 0 is the subject itself,
    // and higher numbers lie further left.
    for (std::size_t i = 0; i < sel.compounds.size(); ++i) {
        note_compound(sel.compounds[i], &sel, static_cast<std::uint16_t>(i), deps, 0);
    }
}

// Only ever turns flags on, so the result covers all the blocks noted since the last rebuild.
void note_block(const DeclarationBlock& block, RuleDependencies& deps) {
    deps.uses_viewport_units = deps.uses_viewport_units || uses_viewport_units(block);
    for (const PropertyDeclaration& d : block.declarations()) {
        // An explicit inherit on a property that does not normally inherit ties a child to parent
        // values that otherwise would not reach it. Custom properties are excluded before
        // is_inherited() is asked.
        if (d.wide == CssWideKeyword::Inherit && d.id != PropertyId::Custom && !is_inherited(d.id)) {
            deps.inherits_reset = true;
        }
    }
}

}  // namespace

// Numbers the children of a layer by first mention. If base is seen, then theme, then base again,
// the results are 0, 1 and 0. The size is taken before the insertion, so the first child gets 0.
std::uint32_t Stylist::layer_index(Origin origin, const std::string& parent, const std::string& name) {
    auto& children = layer_children_[static_cast<std::size_t>(origin)][parent];
    auto [it, fresh] = children.try_emplace(name, static_cast<std::uint32_t>(children.size()));
    return it->second;
}

// Turns a dotted name into one index per level, closed by kUnlayered. If a is the first layer and
// b its first child, "a.b" gives 0, 0, kUnlayered, and the empty name gives kUnlayered alone.
// Looking a name up also registers it, so the order of calls fixes the order of the layers.
Stylist::LayerPath Stylist::layer_path(Origin origin, const std::string& full_name) {
    LayerPath path;
    std::string parent;
    std::size_t start = 0;
    while (start <= full_name.size() && !full_name.empty()) {
        std::size_t dot = full_name.find('.', start);
        std::string part =
            full_name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        path.push_back(layer_index(origin, parent, part));
        parent = parent.empty() ? part : parent + "." + part;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    path.push_back(kUnlayered);
    return path;
}

namespace {
std::string join_layer(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "." + name;
}
}  // namespace

// Walks the rules in source order, carrying the full name of the enclosing layer. Media queries
// are decided here for the current device, so a failed block leaves no entries and a device change
// that affects it needs a rebuild.
void Stylist::add_rules(const CssRules& rules, Origin origin, int depth, const std::string& layer) {
    if (depth > kMaxImportDepth)
        return;
    for (const CssRule& r : rules) {
        if (const auto* s = std::get_if<StyleRule>(&r.rule)) {
            // The order number belongs to the rule, so the selectors of one rule share it. Each
            // selector still gets its own entry, and an element that matches two of them receives
            // the block twice, with their own specificities.
            std::uint32_t order = next_order_++;
            LayerPath path = layer_path(origin, layer);
            for (const Selector& sel : s->selectors.selectors) {
                // The layer field holds an index into rule_layer_paths_ until ranks are known.
                auto slot = static_cast<std::uint32_t>(rule_layer_paths_.size());
                rule_layer_paths_.push_back(path);
                // The entry holds plain pointers into the sheet's selector and block, which the
                // sheet keeps alive.
                RuleEntry e{&sel, s->block.get(), sel.specificity, order, origin, slot, reads_place(sel)};
                auto pe = static_cast<std::size_t>(sel.pseudo_element);
                (sel.pseudo_element == PseudoElement::None ? normal_ : pseudo_[pe]).add(e);
                note_dependencies(sel, deps_);
            }
            note_block(*s->block, deps_);
        } else if (const auto* m = std::get_if<MediaRule>(&r.rule)) {
            if (m->media.matches(device_))
                add_rules(m->rules, origin, depth, layer);
        } else if (const auto* su = std::get_if<SupportsRule>(&r.rule)) {
            if (su->condition)
                add_rules(su->rules, origin, depth, layer);
        } else if (const auto* l = std::get_if<LayerRule>(&r.rule)) {
            if (!l->has_block) {
                // The statement form adds no rules. It is walked for the side effect of
                // layer_path, which fixes the position of each name before its rules turn up.
                for (const std::string& name : l->names)
                    layer_path(origin, join_layer(layer, name));
                continue;
            }
            // The running number gives each unnamed block a layer of its own, so two of them do
            // not merge the way two blocks of one name do.
            std::string name = l->names.empty() || l->names[0].empty()
                                   ? "#anonymous" + std::to_string(anonymous_layers_++)
                                   : l->names[0];
            add_rules(l->rules, origin, depth, join_layer(layer, name));
        } else if (const auto* i = std::get_if<ImportRule>(&r.rule)) {
            if (!i->media.matches(device_) || !i->slot)
                continue;
            // A slot that has no sheet yet adds nothing. The local reference ends with this block
            // while the entries keep pointing into the sheet, so the slot has to go on holding it.
            if (auto sheet = i->slot->sheet()) {
                std::string inner = layer;
                // Without a layer the import joins the surrounding one. An empty name opens a
                // fresh anonymous layer, and any other name is nested under the current layer.
                if (i->layer) {
                    inner = join_layer(layer, i->layer->empty()
                                                  ? "#anonymous" + std::to_string(anonymous_layers_++)
                                                  : *i->layer);
                }
                add_rules(sheet->rules, origin, depth + 1, inner);
            }
        } else if (const auto* k = std::get_if<KeyframesRule>(&r.rule)) {
            keyframes_[k->name] = k;  // the last one of a name wins
            for (const Keyframe& frame : k->keyframes) {
                if (frame.block && uses_viewport_units(*frame.block))
                    deps_.uses_viewport_units = true;
            }
        }
    }
}

// Starts from nothing and reads all sheets again. The order and anonymous layer counters restart
// too, so the same sheets on the same device give the same numbers.
void Stylist::rebuild() {
    ++generation_;
    normal_.clear();
    for (auto& p : pseudo_)
        p.clear();
    keyframes_.clear();
    deps_ = RuleDependencies{};
    next_order_ = 0;
    for (auto& l : layer_children_)
        l.clear();
    rule_layer_paths_.clear();
    anonymous_layers_ = 0;
    for (std::size_t o = 0; o < kOriginCount; ++o) {
        for (const auto& sheet : sheets_[o]) {
            if (sheet->media.matches(device_))
                add_rules(sheet->rules, static_cast<Origin>(o), 0, "");
        }
    }
    // Rank the layer paths: layers in declaration order, each layer's own rules after its
    // sublayers, unlayered rules last.
    std::vector<LayerPath> distinct = rule_layer_paths_;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // Replaces the slot in an entry with its rank, so it must run once per entry. Origins share
    // one ranking although their layers are numbered apart; that does no harm because match()
    // compares the level before the layer.
    auto rank = [&](std::uint32_t slot) {
        const LayerPath& p = rule_layer_paths_[slot];
        if (p.size() == 1)
            return kUnlayered;
        return static_cast<std::uint32_t>(std::lower_bound(distinct.begin(), distinct.end(), p) -
                                          distinct.begin());
    };
    for (RuleMap* map : {&normal_}) {
        for (RuleEntry& e : map->entries)
            e.layer = rank(e.layer);
    }
    for (RuleMap& map : pseudo_) {
        for (RuleEntry& e : map.entries)
            e.layer = rank(e.layer);
    }
}

// Returns the origins that were dirty, or 0 if nothing had to be done. The other queries here call
// it and ignore the answer, so a caller that needs the set must call flush() before them;
// rules_changed_ still records that a rebuild took place.
OriginSet Stylist::flush() {
    OriginSet rebuilt = dirty_;
    if (rebuilt == 0)
        return 0;
    // Rule order spans the origins, so every origin is rebuilt together.
    rebuild();
    dirty_ = 0;
    rules_changed_ = true;
    return rebuilt;
}

// Gathers the entries from the buckets that fit the element, then runs the full selector match on
// each. The buckets only narrow the choice and decide nothing themselves. reads_place may be null;
// it is set to true but not reset, so the caller must start it at false.
void Stylist::collect(const RuleMap& map, const ElementTree& tree, ElementId e,
                      std::vector<MatchedBlock>& out, bool* reads_place) const {
    std::vector<std::uint32_t> candidates;
    candidates.reserve(32);  // one allocation for most elements instead of one per growth
    auto take = [&](const std::vector<std::uint32_t>& list) {
        candidates.insert(candidates.end(), list.begin(), list.end());
    };
    if (!map.by_id.empty()) {
        Atom id = tree.id(e);
        if (!id.empty()) {
            auto it = map.by_id.find(id);
            if (it != map.by_id.end())
                take(it->second);
        }
    }
    if (!map.by_class.empty()) {
        tree.each_class(e, [&](Atom c) {
            auto it = map.by_class.find(c);
            if (it != map.by_class.end())
                take(it->second);
        });
    }
    auto it = map.by_type.find(tree.local_name(e));
    if (it != map.by_type.end())
        take(it->second);
    // Any operator on an attribute needs the attribute to be there, whatever the value's case
    // rules; the names are few (the user agent's are hidden and dir).
    for (const auto& [name, list] : map.by_attribute) {
        if (tree.attr_matches(e, name, AttrOperator::Exists, {}, CaseSensitivity::CaseSensitive))
            take(list);
    }
    take(map.universal);
    // A class listed twice on the element would bring its rules twice.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    out.reserve(out.size() + candidates.size());
    // The hits come out in entry order and not in cascade order; match() sorts them afterwards.
    for (std::uint32_t i : candidates) {
        const RuleEntry& r = map.entries[i];
        // A rule that does not match here may match at a sibling of the same name and attributes.
        if (reads_place && r.reads_place)
            *reads_place = true;
        if (!r.selector->matches(tree, e))
            continue;
        CascadeLevel level = r.origin == Origin::UserAgent ? CascadeLevel::UserAgent
                             : r.origin == Origin::User    ? CascadeLevel::User
                                                           : CascadeLevel::Author;
        out.push_back(MatchedBlock{r.block, level, r.specificity, r.order, nullptr, r.layer});
    }
}

// Rebuilds first if anything is dirty, then returns the matching blocks from lowest to highest
// precedence. Blocks from sheets are plain pointers, so the list must not be used after its sheets
// are gone.
std::vector<MatchedBlock> Stylist::match(const ElementTree& tree, ElementId e, PseudoElement pseudo,
                                         bool* reads_place) {
    flush();
    std::vector<MatchedBlock> out;
    if (pseudo == PseudoElement::None) {
        collect(normal_, tree, e, out, reads_place);
        std::vector<DeclarationBlockRef> hints;
        tree.presentational_hints(e, hints);
        for (std::size_t i = 0; i < hints.size(); ++i) {
            // The last field keeps a hint's block alive once the local list is gone. Blocks from
            // sheets have null there, as their sheet owns them.
            out.push_back(MatchedBlock{hints[i].get(), CascadeLevel::PresentationalHint, 0,
                                       static_cast<std::uint32_t>(i), hints[i]});
        }
    } else {
        collect(pseudo_[static_cast<std::size_t>(pseudo)], tree, e, out, reads_place);
    }
    // Each key counts only when those before it are equal: with the same level and layer, a rule
    // of higher specificity comes after one that appears later in the source. Being stable, the
    // sort leaves full ties as collected.
    std::stable_sort(out.begin(), out.end(), [](const MatchedBlock& a, const MatchedBlock& b) {
        if (a.level != b.level)
            return a.level < b.level;
        if (a.layer != b.layer)
            return a.layer < b.layer;
        if (a.specificity != b.specificity)
            return a.specificity < b.specificity;
        return a.order < b.order;
    });
    return out;
}

ComputedStyleRef Stylist::compute_style(const ElementTree& tree, ElementId e, const StyleInputs& inputs) {
    return cascade(element_blocks(tree, e), inputs);
}

// The style attribute is added after the sort, so it is the last block whatever the rules'
// specificity.
std::vector<MatchedBlock> Stylist::element_blocks(const ElementTree& tree, ElementId e, bool* reads_place) {
    std::vector<MatchedBlock> matched = match(tree, e, PseudoElement::None, reads_place);
    DeclarationBlockRef style_attr = tree.style_attribute(e);
    if (style_attr)
        matched.push_back(MatchedBlock{style_attr.get(), CascadeLevel::StyleAttribute, 0, 0, style_attr});
    return matched;
}

// Does not flush, since it works only from the given blocks and the device. The last argument is
// true when the inputs have no parent.
ComputedStyleRef Stylist::cascade(const std::vector<MatchedBlock>& blocks, const StyleInputs& inputs) const {
    return cascade_and_compute(blocks, inputs, device_, inputs.parent == nullptr);
}

// Null means there is no such pseudo-element to style: either no rule matched it or cascade_pseudo
// found no content. Callers have to test for it.
ComputedStyleRef Stylist::compute_pseudo_style(const ElementTree& tree, ElementId e, PseudoElement pseudo,
                                               const ComputedStyle& element_style,
                                               const StyleInputs& inputs) {
    std::vector<MatchedBlock> matched = match(tree, e, pseudo);
    if (matched.empty())
        return nullptr;
    return cascade_pseudo(matched, pseudo, element_style, inputs);
}

ComputedStyleRef Stylist::cascade_pseudo(const std::vector<MatchedBlock>& blocks, PseudoElement pseudo,
                                         const ComputedStyle& element_style,
                                         const StyleInputs& inputs) const {
    // A pseudo-element inherits from its own element and not from inputs.parent. When the inputs
    // carry no root, the element's style serves as root as well.
    StyleInputs in{&element_style, inputs.root ? inputs.root : &element_style};
    ComputedStyleRef style = cascade_and_compute(blocks, in, device_, false);
    // ::before and ::after exist only with content; "normal" computes to none for them.
    bool generated = pseudo == PseudoElement::Before || pseudo == PseudoElement::After;
    // The test needs the computed content value, so it can only follow the cascade. Other
    // pseudo-elements skip it and keep their style.
    if (generated && style->content->kind != ContentGroup::Kind::Items)
        return nullptr;
    return style;
}

// The pointer leads into a sheet, so it should be looked up again after sheets change. A name that
// is not known gives null.
const KeyframesRule* Stylist::find_keyframes(std::string_view name) {
    flush();
    auto it = keyframes_.find(std::string(name));
    return it == keyframes_.end() ? nullptr : it->second;
}

// Reads the sheets directly and not the rule maps, which is why it needs no flush and can be
// const.
std::vector<const FontFaceRule*> Stylist::font_faces() const {
    std::vector<const FontFaceRule*> out;
    for (const auto& list : sheets_) {
        for (const auto& sheet : list) {
            auto f = sheet->font_faces();
            out.insert(out.end(), f.begin(), f.end());
        }
    }
    return out;
}

// The reference stays bound to deps_, whose contents are replaced by the next rebuild. The
// selectors named in it belong to the sheets.
const RuleDependencies& Stylist::dependencies() {
    flush();
    return deps_;
}

}  // namespace css_engine
