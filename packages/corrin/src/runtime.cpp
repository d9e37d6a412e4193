/*
 * Keeps a tree of component scopes and turns each change in what they render into calls on a
 * MutationSink. rebuild creates everything once; after that, update callbacks put scope ids in a
 * mutex-guarded dirty list, and render_immediate takes that list, renders those scopes parents
 * first and diffs each result against the tree the scope mounted before. Creation, diffing and
 * unmounting share one pool of element keys, the listener table and building_, the scope that
 * newly mounted components get as parent. The counts that creation returns go to the sink call
 * that places the new nodes, so the two must stay paired.
 */
#include "corrin/runtime.hpp"

#include <algorithm>

namespace corrin {

namespace {

thread_local Scope* g_current_scope = nullptr;

// Makes a scope current for one block and puts the earlier one back on exit, so nested renders and
// handlers unwind in order. It is not copyable, because a second destructor would restore a stale
// pointer.
class CurrentScope {
  public:
    explicit CurrentScope(Scope* scope) : previous_(std::exchange(g_current_scope, scope)) {}
    ~CurrentScope() { g_current_scope = previous_; }
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

  private:
    Scope* previous_;
};

std::shared_mutex g_converter_lock;
std::unique_ptr<EventConverter> g_converter;

// A namespaced attribute is not a listener, even when its name starts with "on".
bool is_listener_slot(const DynamicAttributeSlot& slot) {
    return !slot.ns && slot.name.starts_with("on");
}

}  // namespace

void ListenerCallback::call(RuntimeEvent& event) {
    // The scope that created the listener becomes current while the handler runs, so
    // current_scope() inside the handler gives that scope.
    CurrentScope current(scope_);
    // A handler that triggers itself again, directly or through another event, stops the program
    // here instead of entering its body a second time.
    if (running_) {
        support::stop("already borrowed");
    }
    running_ = true;
    body_(event);
    running_ = false;
}

std::function<void()> Scope::schedule_update() const {
    // The callback holds a weak pointer and an id rather than the scope itself, so it can outlive
    // both: with the runtime gone it does nothing, and the id of a removed scope is skipped in
    // render_immediate.
    std::weak_ptr<Runtime::Scheduler> weak = runtime_.scheduler_;
    ScopeId id = id_;
    return [weak, id] {
        auto scheduler = weak.lock();
        if (!scheduler) {
            return;
        }
        std::optional<Waker> waker;
        {
            std::lock_guard lock(scheduler->mutex);
            // The same id may be pushed several times; render_immediate drops the repeats through
            // rendered_.
            scheduler->dirty.push_back(id);
            scheduler->pending.store(true);
            // Taking the waker out means one registration wakes at most once; poll_for_work has to
            // store it again for the next wake.
            waker = std::exchange(scheduler->waker, std::nullopt);
        }
        // Waking happens after the lock is released, so a waker that calls straight back into the
        // runtime does not block on the same mutex.
        if (waker) {
            waker->wake();
        }
    };
}

ListenerValue Scope::listener(std::function<void(RuntimeEvent&)> body) {
    return ListenerValue{std::make_shared<ListenerCallback>(this, std::move(body))};
}

void EventConverterSlot::set(std::unique_ptr<EventConverter> converter) {
    // Waits until every shared lock handed out by read() is released, so a converter is not
    // replaced while a Reader still holds its lock.
    std::unique_lock lock(g_converter_lock);
    g_converter = std::move(converter);
}

EventConverterSlot::Reader EventConverterSlot::read() {
    std::shared_lock lock(g_converter_lock);
    if (!g_converter) {
        support::stop("corrin: no event converter is installed");
    }
    // The shared lock moves into the Reader along with the raw pointer, so the pointer stays valid
    // for as long as the lock is held.
    return Reader(std::move(lock), g_converter.get());
}

// Only sets up the record of the root scope, under id 0 and without a parent; nothing is rendered
// until rebuild.
Runtime::Runtime(Component root) {
    auto record = std::make_unique<ScopeRecord>();
    record->scope = std::make_unique<Scope>(*this, 0, nullptr);
    auto call = std::make_shared<ComponentCall>();
    call->render = std::move(root);
    record->call = std::move(call);
    scopes_.emplace(0, std::move(record));
}

Scope* Runtime::current_scope() {
    return g_current_scope;
}

VNode Runtime::render_scope(ScopeRecord& record) {
    CurrentScope current(record.scope.get());
    // Hooks are counted from zero on each render, which ties a hook to its position in the order
    // of calls.
    record.scope->hook_index_ = 0;
    // Marks the scope as done for this pass, so a later dirty entry or a diff by its parent does
    // not render it again.
    rendered_.insert(record.scope->id());
    VNode node = record.call->render(*record.scope);
    // A component that returns another component has no template of its own, so the checks on
    // holes below don't apply.
    if (node.component) {
        return node;
    }
    if (!node.tmpl) {
        support::stop("corrin: a component returned no template");
    }
    // create_template and diff index attrs and nodes by the template's slots without bounds
    // checks, so the counts must match before the node goes any further.
    if (node.nodes.size() != node.tmpl->node_locations().size() ||
        node.attrs.size() != node.tmpl->attribute_slots().size()) {
        support::stop("corrin: a render filled a different number of holes than its template has");
    }
    return node;
}

void Runtime::rerender(ScopeRecord& record, MutationSink& sink) {
    VNode next = render_scope(record);
    // Components mounted during the diff take this scope as their parent. The old value is put
    // back afterwards because diff can come back here for a child scope.
    Scope* outer = std::exchange(building_, record.scope.get());
    diff(record.mounted, next, sink);
    building_ = outer;
    // The old tree is replaced only after the diff, which reads keys and scope ids from it.
    record.mounted = std::move(next);
}

// Hands out the most recently freed key first and grows the table only when none is free. After 5
// and then 4 are freed, the next two calls give 4 and 5.
ElementKey Runtime::allocate_key() {
    ++live_keys_;
    if (!free_keys_.empty()) {
        ElementKey key = free_keys_.back();
        free_keys_.pop_back();
        key_used_[key] = true;
        return key;
    }
    key_used_.push_back(true);
    return key_used_.size() - 1;
}

void Runtime::free_key(ElementKey key) {
    // Freeing a key twice is expected: an attribute on a template root shares the root's key, so
    // unmount passes that key in more than once. Key 0, which rebuild appends to, is never
    // released.
    if (key == 0 || key >= key_used_.size() || !key_used_[key]) {
        return;
    }
    key_used_[key] = false;
    free_keys_.push_back(key);
    --live_keys_;
    // Without this, the next element to get the key would inherit the old element's handlers.
    listeners_.erase(key);
}

void Runtime::rebuild(MutationSink& sink) {
    {
        std::lock_guard lock(scheduler_->mutex);
        // A full build renders every scope anyway, so updates requested before it are dropped.
        scheduler_->dirty.clear();
        scheduler_->pending.store(false);
    }
    rendered_.clear();
    // The reference stays valid while mounting adds more scopes, because the map holds each record
    // behind its own pointer.
    ScopeRecord& root = *scopes_.at(0);
    root.mounted = render_scope(root);
    building_ = root.scope.get();
    std::size_t m = create(root.mounted, sink);
    building_ = nullptr;
    mounted_ = true;
    sink.append_children(0, m);
}

bool Runtime::has_pending_work() const {
    return scheduler_->pending.load();
}

bool Runtime::poll_for_work(const Waker* waker) {
    // A quick answer without the lock. The check is repeated under the lock, since an update may
    // arrive in between; storing the waker without it would leave that update with nobody to wake.
    if (scheduler_->pending.load()) {
        return true;
    }
    std::lock_guard lock(scheduler_->mutex);
    if (scheduler_->pending.load()) {
        return true;
    }
    // A null waker only asks for the state and leaves an earlier registration in place.
    if (waker) {
        scheduler_->waker = *waker;
    }
    return false;
}

void Runtime::render_immediate(MutationSink& sink) {
    std::vector<ScopeId> dirty;
    {
        std::lock_guard lock(scheduler_->mutex);
        // Swapping the list out lets updates requested during this pass collect in the fresh one
        // and wait for the next pass.
        dirty.swap(scheduler_->dirty);
        scheduler_->pending.store(false);
    }
    if (dirty.empty() || !mounted_) {
        return;
    }
    // Parents first: a parent's render may render or remove its children, which then need
    // nothing more in this pass.
    std::vector<std::pair<std::size_t, ScopeId>> order;
    for (ScopeId id : dirty) {
        if (auto it = scopes_.find(id); it != scopes_.end()) {
            order.emplace_back(it->second->height, id);
        }
    }
    // Pairs sort by height, then id. Dirty ids 5, 2, 2 with heights 2, 1, 1 become (1,2), (1,2),
    // (2,5); the second 2 is then skipped as already rendered.
    std::sort(order.begin(), order.end());
    rendered_.clear();
    for (const auto& entry : order) {
        ScopeId id = entry.second;
        // Looked up again because a render earlier in this loop may have unmounted the scope.
        auto it = scopes_.find(id);
        if (it == scopes_.end() || rendered_.contains(id)) {
            continue;
        }
        rerender(*it->second, sink);
    }
}

void Runtime::handle_event(std::string_view name, RuntimeEvent& event, ElementKey key) {
    auto element = listeners_.find(key);
    if (element == listeners_.end()) {
        return;
    }
    auto it = element->second.find(name);
    if (it == element->second.end()) {
        return;
    }
    auto callback = it->second;  // keep it alive even if the listener is replaced while it runs
    callback->call(event);
}

// Returns the number of top-level nodes made. They are not in place yet: the caller passes the
// count to the sink call that inserts them.
std::size_t Runtime::create(VNode& node, MutationSink& sink) {
    return node.component ? mount_component(node, sink) : create_template(node, sink);
}

std::size_t Runtime::mount_component(VNode& node, MutationSink& sink) {
    ScopeId id = next_scope_++;
    auto owned = std::make_unique<ScopeRecord>();
    ScopeRecord& record = *owned;
    record.scope = std::make_unique<Scope>(*this, id, building_);
    record.call = node.component;
    // One more than the parent's height, which is what lets render_immediate put parents before
    // children.
    record.height = building_ ? scopes_.at(building_->id())->height + 1 : 0;
    // The record must be in the map before its content is created, since nested components look up
    // their parent's height there.
    scopes_.emplace(id, std::move(owned));
    node.scope = id;
    record.mounted = render_scope(record);
    Scope* outer = std::exchange(building_, record.scope.get());
    std::size_t m = create(record.mounted, sink);
    building_ = outer;
    return m;
}

std::size_t Runtime::create_template(VNode& node, MutationSink& sink) {
    const Template& tmpl = *node.tmpl;
    const auto& attr_slots = tmpl.attribute_slots();
    const auto& node_locations = tmpl.node_locations();
    node.root_keys.assign(tmpl.roots().size(), 0);
    node.attr_keys.assign(attr_slots.size(), 0);
    node.node_keys.assign(node_locations.size(), 0);
    for (std::size_t r = 0; r < tmpl.roots().size(); ++r) {
        if (tmpl.roots()[r].kind == TemplateNode::Kind::Dynamic) {
            support::stop("corrin: a template root cannot be a hole; use a fragment");
        }
        ElementKey root_key = allocate_key();
        node.root_keys[r] = root_key;
        sink.load_template(tmpl, r, root_key);
        // Attributes first: their paths are read before any hole is replaced by other nodes.
        std::vector<std::pair<Path, ElementKey>> element_keys;
        for (std::size_t i = 0; i < attr_slots.size(); ++i) {
            const auto& slot = attr_slots[i];
            if (slot.element.root != r) {
                continue;
            }
            // An attribute on the root element uses the root's key. A deeper element gets a key at
            // its first dynamic attribute, and further attributes with the same path reuse it, so
            // two of them at path {0, 1} cause one assign_node_id.
            ElementKey key = root_key;
            if (!slot.element.path.empty()) {
                auto found = std::find_if(element_keys.begin(), element_keys.end(), [&](const auto& entry) {
                    return entry.first == slot.element.path;
                });
                if (found != element_keys.end()) {
                    key = found->second;
                } else {
                    key = allocate_key();
                    sink.assign_node_id(slot.element.path, key);
                    element_keys.emplace_back(slot.element.path, key);
                }
            }
            node.attr_keys[i] = key;
            write_attribute(slot, node.attrs[i], nullptr, key, sink);
        }
        // Holes last to first, so that replacing one never moves the path of another.
        for (std::size_t i = node_locations.size(); i-- > 0;) {
            if (node_locations[i].root != r) {
                continue;
            }
            // mount_dynamic makes the nodes and returns their number, and the next call puts
            // exactly that many in the hole's place.
            std::size_t m = mount_dynamic(node.nodes[i], node.node_keys[i], sink);
            sink.replace_placeholder_with_nodes(node_locations[i].path, m);
        }
    }
    return tmpl.roots().size();
}

std::size_t Runtime::mount_dynamic(DynamicNode& node, ElementKey& key, MutationSink& sink) {
    if (auto* text = std::get_if<TextNode>(&node)) {
        key = allocate_key();
        sink.create_text_node(text->text, key);
        return 1;
    }
    auto* fragment = std::get_if<Fragment>(&node);
    // An empty fragment still gets one placeholder node, so a later diff has something to replace.
    if (!fragment || fragment->children.empty()) {
        key = allocate_key();
        sink.create_placeholder(key);
        return 1;
    }
    // A filled fragment has no node of its own: key 0 marks that, and its position is found
    // through its children's roots.
    key = 0;
    std::size_t m = 0;
    for (auto& child : fragment->children) {
        m += create(child, sink);
    }
    return m;
}

void Runtime::write_attribute(const DynamicAttributeSlot& slot, const AttributeValue& value,
                              const AttributeValue* old, ElementKey key, MutationSink& sink) {
    // For "onclick" the event name is "click". The handler itself stays in listeners_; the sink
    // only hears when a listener appears or goes away. A null old value means the element is
    // fresh.
    if (is_listener_slot(slot)) {
        std::string name = slot.name.substr(2);
        const auto* listener = std::get_if<ListenerValue>(&value);
        bool had = old && std::holds_alternative<ListenerValue>(*old);
        if (listener && listener->callback) {
            listeners_[key][name] = listener->callback;
            if (!had) {
                sink.create_event_listener(name, key);
            }
            return;
        }
        if (had) {
            sink.remove_event_listener(name, key);
            if (auto it = listeners_.find(key); it != listeners_.end()) {
                it->second.erase(name);
            }
        }
        return;
    }
    if (!old && std::holds_alternative<NoValue>(value)) {
        return;  // nothing to clear on a fresh element
    }
    sink.set_attribute(slot.name, slot.ns, value, key);
}

void Runtime::diff(VNode& old_node, VNode& new_node, MutationSink& sink) {
    if (old_node.component && new_node.component && old_node.component->type == new_node.component->type) {
        // The scope id moves to the new node, because roots_of, unmount and the next diff find the
        // mounted tree through it.
        new_node.scope = old_node.scope;
        ScopeRecord& record = *scopes_.at(old_node.scope);
        const auto& before = *old_node.component;
        const auto& after = *new_node.component;
        // Without a comparison function or with props missing on either side, the component counts
        // as changed and renders again.
        bool unchanged = after.props_equal && before.props && after.props &&
                         after.props_equal(before.props.get(), after.props.get());
        // Stored even when the render is skipped, so a later update of the child alone uses the
        // newest call.
        record.call = new_node.component;
        if (!unchanged && !rendered_.contains(old_node.scope)) {
            rerender(record, sink);
        }
        return;
    }
    if (old_node.component || new_node.component || old_node.tmpl != new_node.tmpl) {
        // The order matters. Old roots are collected while their scopes still exist, and new nodes
        // are created before the old keys are freed; otherwise a new node could take the key that
        // replace is about to name.
        std::vector<ElementKey> old_roots;
        roots_of(old_node, old_roots);
        std::size_t m = create(new_node, sink);
        unmount(old_node, sink);
        replace(std::move(old_roots), m, sink);
        return;
    }
    // With the same template the elements stay, so their keys carry over; the keys of the holes
    // are filled in one by one by diff_dynamic.
    new_node.root_keys = old_node.root_keys;
    new_node.attr_keys = old_node.attr_keys;
    new_node.node_keys.assign(new_node.nodes.size(), 0);
    const auto& slots = new_node.tmpl->attribute_slots();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const auto& before = old_node.attrs[i];
        const auto& after = new_node.attrs[i];
        bool both_listeners =
            std::holds_alternative<ListenerValue>(before) && std::holds_alternative<ListenerValue>(after);
        if (both_listeners && is_listener_slot(slots[i])) {
            // A new handler for the same listener: swapped here, nothing to write.
            listeners_[new_node.attr_keys[i]][slots[i].name.substr(2)] =
                std::get<ListenerValue>(after).callback;
            continue;
        }
        if (before != after) {
            write_attribute(slots[i], after, &before, new_node.attr_keys[i], sink);
        }
    }
    for (std::size_t i = 0; i < new_node.nodes.size(); ++i) {
        diff_dynamic(old_node.nodes[i], old_node.node_keys[i], new_node.nodes[i], new_node.node_keys[i],
                     sink);
    }
}

void Runtime::diff_dynamic(DynamicNode& old_node, ElementKey old_key, DynamicNode& new_node,
                           ElementKey& new_key, MutationSink& sink) {
    auto* old_text = std::get_if<TextNode>(&old_node);
    auto* new_text = std::get_if<TextNode>(&new_node);
    if (old_text && new_text) {
        new_key = old_key;
        if (old_text->text != new_text->text) {
            sink.set_node_text(new_text->text, new_key);
        }
        return;
    }
    auto empty = [](const DynamicNode& n) {
        const auto* f = std::get_if<Fragment>(&n);
        return std::holds_alternative<Placeholder>(n) || (f && f->children.empty());
    };
    // A placeholder and an empty fragment look the same in the sink, one placeholder node, so the
    // key simply passes on.
    if (empty(old_node) && empty(new_node)) {
        new_key = old_key;
        return;
    }
    auto* old_fragment = std::get_if<Fragment>(&old_node);
    auto* new_fragment = std::get_if<Fragment>(&new_node);
    if (old_fragment && new_fragment && !old_fragment->children.empty() && !new_fragment->children.empty()) {
        new_key = 0;
        auto keyed = [](const std::vector<VNode>& children) {
            return std::all_of(children.begin(), children.end(),
                               [](const VNode& c) { return c.key.has_value(); });
        };
        // One child without a key on either side is enough to compare the whole list by position.
        if (keyed(old_fragment->children) && keyed(new_fragment->children)) {
            diff_by_key(old_fragment->children, new_fragment->children, sink);
        } else {
            diff_by_position(old_fragment->children, new_fragment->children, sink);
        }
        return;
    }
    // What remains is a change of kind, such as a text with key 3 becoming a fragment of two
    // single-root children: the sink replaces node 3 with 2 nodes. As in diff, creation comes
    // before unmounting.
    std::vector<ElementKey> old_roots;
    collect_roots(old_node, old_key, old_roots);
    std::size_t m = mount_dynamic(new_node, new_key, sink);
    unmount_dynamic(old_node, old_key, sink);
    replace(std::move(old_roots), m, sink);
}

// The new nodes take the place of the first old root and the other old roots are removed: for
// roots 4 and 6, node 4 is replaced and 6 removed. The list must not be empty.
void Runtime::replace(std::vector<ElementKey> old_roots, std::size_t m, MutationSink& sink) {
    sink.replace_node_with(old_roots.front(), m);
    for (std::size_t i = 1; i < old_roots.size(); ++i) {
        sink.remove_node(old_roots[i]);
    }
}

void Runtime::collect_roots(DynamicNode& node, ElementKey key, std::vector<ElementKey>& out) {
    auto* fragment = std::get_if<Fragment>(&node);
    if (fragment && !fragment->children.empty()) {
        for (auto& child : fragment->children) {
            roots_of(child, out);
        }
    } else {
        out.push_back(key);
    }
}

// Releases scopes, listeners and keys but leaves the nodes in the sink; callers remove or replace
// those themselves, from roots they collected beforehand.
void Runtime::unmount(VNode& node, MutationSink& sink) {
    if (node.component) {
        auto it = scopes_.find(node.scope);
        if (it == scopes_.end()) {
            return;
        }
        // The record leaves the map at once but lives until this call returns, so a scope is
        // destroyed after everything mounted below it.
        std::unique_ptr<ScopeRecord> record = std::move(it->second);
        scopes_.erase(it);
        unmount(record->mounted, sink);
        return;
    }
    const auto& slots = node.tmpl->attribute_slots();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (is_listener_slot(slots[i]) && std::holds_alternative<ListenerValue>(node.attrs[i])) {
            sink.remove_event_listener(slots[i].name.substr(2), node.attr_keys[i]);
        }
    }
    for (std::size_t i = 0; i < node.nodes.size(); ++i) {
        unmount_dynamic(node.nodes[i], node.node_keys[i], sink);
    }
    for (ElementKey key : node.attr_keys) {
        free_key(key);
    }
    for (ElementKey key : node.root_keys) {
        free_key(key);
    }
}

void Runtime::unmount_dynamic(DynamicNode& node, ElementKey key, MutationSink& sink) {
    if (auto* fragment = std::get_if<Fragment>(&node); fragment && !fragment->children.empty()) {
        for (auto& child : fragment->children) {
            unmount(child, sink);
        }
        return;
    }
    free_key(key);
}

void Runtime::roots_of(const VNode& node, std::vector<ElementKey>& out) const {
    if (node.component) {
        // Asks the scope for its current tree, since a child that rendered alone may have replaced
        // its roots without its parent's node knowing.
        roots_of(scopes_.at(node.scope)->mounted, out);
        return;
    }
    out.insert(out.end(), node.root_keys.begin(), node.root_keys.end());
}

ElementKey Runtime::first_root(const VNode& node) const {
    return node.component ? first_root(scopes_.at(node.scope)->mounted) : node.root_keys.front();
}

ElementKey Runtime::last_root(const VNode& node) const {
    return node.component ? last_root(scopes_.at(node.scope)->mounted) : node.root_keys.back();
}

std::size_t Runtime::push_roots(const VNode& node, MutationSink& sink) {
    std::vector<ElementKey> roots;
    roots_of(node, roots);
    for (ElementKey key : roots) {
        sink.push_root(key);
    }
    return roots.size();
}

void Runtime::remove_all(VNode& node, MutationSink& sink) {
    // The sink forgets the keys before they can be handed out again to new nodes.
    std::vector<ElementKey> roots;
    roots_of(node, roots);
    unmount(node, sink);
    for (ElementKey key : roots) {
        sink.remove_node(key);
    }
}

void Runtime::diff_by_position(std::vector<VNode>& old_children, std::vector<VNode>& new_children,
                               MutationSink& sink) {
    // Both lists are non-empty when diff_dynamic calls this, so common is at least 1 and the
    // anchor below exists. Going from 2 to 4 children diffs two and inserts the other two after
    // the second.
    std::size_t common = std::min(old_children.size(), new_children.size());
    for (std::size_t i = 0; i < common; ++i) {
        diff(old_children[i], new_children[i], sink);
    }
    if (new_children.size() > common) {
        std::size_t m = 0;
        for (std::size_t i = common; i < new_children.size(); ++i) {
            m += create(new_children[i], sink);
        }
        sink.insert_nodes_after(last_root(new_children[common - 1]), m);
    }
    for (std::size_t i = common; i < old_children.size(); ++i) {
        remove_all(old_children[i], sink);
    }
}

namespace {

// Positions (into `values`) of one longest strictly increasing subsequence.
std::vector<std::size_t> longest_increasing(const std::vector<std::size_t>& values) {
    std::vector<std::size_t> tails;  // position of the smallest tail of each length
    std::vector<std::size_t> previous(values.size(), SIZE_MAX);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Finds the first length whose tail is not below this value. For {3, 0, 2}, position 1
        // replaces position 0 as the tail of length 1, then position 2 extends it to length 2 and
        // links back to 1, which gives {1, 2}.
        auto it = std::lower_bound(tails.begin(), tails.end(), values[i],
                                   [&](std::size_t pos, std::size_t v) { return values[pos] < v; });
        if (it != tails.begin()) {
            previous[i] = *(it - 1);
        }
        if (it == tails.end()) {
            tails.push_back(i);
        } else {
            *it = i;
        }
    }
    std::vector<std::size_t> out(tails.size());
    std::size_t at = tails.empty() ? SIZE_MAX : tails.back();
    // Follows the links back from the end of the longest run, filling the result from its last
    // entry to its first.
    for (std::size_t n = out.size(); n-- > 0;) {
        out[n] = at;
        at = previous[at];
    }
    return out;
}

}  // namespace

void Runtime::diff_by_key(std::vector<VNode>& old_children, std::vector<VNode>& new_children,
                          MutationSink& sink) {
    // The views point into the children's own keys, so the child vectors must not change while
    // these sets are in use.
    std::unordered_map<std::string_view, std::size_t> old_index;
    for (std::size_t i = 0; i < old_children.size(); ++i) {
        if (!old_index.emplace(*old_children[i].key, i).second) {
            support::stop("corrin: two siblings share the key \"" + *old_children[i].key + "\"");
        }
    }
    std::vector<std::optional<std::size_t>> source(new_children.size());
    std::unordered_set<std::string_view> new_keys;
    bool any_kept = false;
    for (std::size_t j = 0; j < new_children.size(); ++j) {
        if (!new_keys.insert(*new_children[j].key).second) {
            support::stop("corrin: two siblings share the key \"" + *new_children[j].key + "\"");
        }
        if (auto it = old_index.find(*new_children[j].key); it != old_index.end()) {
            source[j] = it->second;
            any_kept = true;
        }
    }
    // With nothing to keep, the whole list is swapped in one replacement. Returning here also
    // guarantees that the run computed below has at least one entry.
    if (!any_kept) {
        std::vector<ElementKey> old_roots;
        for (auto& child : old_children) {
            roots_of(child, old_roots);
        }
        std::size_t m = 0;
        for (auto& child : new_children) {
            m += create(child, sink);
        }
        for (auto& child : old_children) {
            unmount(child, sink);
        }
        replace(std::move(old_roots), m, sink);
        return;
    }
    // Children whose key is gone go first, so their keys are free before new nodes take them.
    for (auto& child : old_children) {
        if (!new_keys.contains(*child.key)) {
            remove_all(child, sink);
        }
    }
    // Kept children are brought up to date where they stand.
    std::vector<std::size_t> kept_old, kept_new;
    for (std::size_t j = 0; j < new_children.size(); ++j) {
        if (source[j]) {
            // Must come before any move: it gives the new nodes the keys and scope ids that
            // push_roots, first_root and last_root read.
            diff(old_children[*source[j]], new_children[j], sink);
            kept_old.push_back(*source[j]);
            kept_new.push_back(j);
        }
    }
    // The longest run of kept children already in order stays; everything else is placed
    // around it: forwards after the last of the run, backwards before the rest.
    std::vector<bool> stays(new_children.size(), false);
    auto run = longest_increasing(kept_old);
    for (std::size_t pos : run) {
        stays[kept_new[pos]] = true;
    }
    std::size_t last_staying = kept_new[run.back()];
    // Kept children are pushed by their existing roots, new ones are created; either way the
    // result is the count to insert.
    auto bring = [&](std::size_t j) {
        return source[j] ? push_roots(new_children[j], sink) : create(new_children[j], sink);
    };
    for (std::size_t j = last_staying + 1; j < new_children.size(); ++j) {
        // The left neighbour is already in its final place, as part of the run or from the
        // previous step.
        ElementKey anchor = last_root(new_children[j - 1]);
        std::size_t m = bring(j);
        sink.insert_nodes_after(anchor, m);
    }
    for (std::size_t j = last_staying; j-- > 0;) {
        if (stays[j]) {
            continue;
        }
        // Going backwards, the right neighbour is always settled. For old a, b, c, d and new d, a,
        // c, e, the run is a, c: e goes after c, then d before a.
        ElementKey anchor = first_root(new_children[j + 1]);
        std::size_t m = bring(j);
        sink.insert_nodes_before(anchor, m);
    }
}

}  // namespace corrin
