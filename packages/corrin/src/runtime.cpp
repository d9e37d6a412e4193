#include "corrin/runtime.hpp"

#include <algorithm>

namespace corrin {

namespace {

thread_local Scope* g_current_scope = nullptr;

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

bool is_listener_slot(const DynamicAttributeSlot& slot) { return !slot.ns && slot.name.starts_with("on"); }

}  // namespace

void ListenerCallback::call(RuntimeEvent& event) {
    CurrentScope current(scope_);
    if (running_) {
        support::stop("already borrowed");
    }
    running_ = true;
    body_(event);
    running_ = false;
}

std::function<void()> Scope::schedule_update() const {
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
            scheduler->dirty.push_back(id);
            scheduler->pending.store(true);
            waker = std::exchange(scheduler->waker, std::nullopt);
        }
        if (waker) {
            waker->wake();
        }
    };
}

ListenerValue Scope::listener(std::function<void(RuntimeEvent&)> body) {
    return ListenerValue{std::make_shared<ListenerCallback>(this, std::move(body))};
}

void EventConverterSlot::set(std::unique_ptr<EventConverter> converter) {
    std::unique_lock lock(g_converter_lock);
    g_converter = std::move(converter);
}

EventConverterSlot::Reader EventConverterSlot::read() {
    std::shared_lock lock(g_converter_lock);
    if (!g_converter) {
        support::stop("corrin: no event converter is installed");
    }
    return Reader(std::move(lock), g_converter.get());
}

Runtime::Runtime(Component root) : root_(std::move(root)), root_scope_(std::make_unique<Scope>(*this, 0, nullptr)) {}

Scope* Runtime::current_scope() { return g_current_scope; }

VNode Runtime::render_root() {
    CurrentScope current(root_scope_.get());
    root_scope_->hook_index_ = 0;
    VNode node = root_(*root_scope_);
    if (!node.tmpl) {
        support::stop("corrin: a component returned no template");
    }
    if (node.nodes.size() != node.tmpl->node_locations().size() ||
        node.attrs.size() != node.tmpl->attribute_slots().size()) {
        support::stop("corrin: a render filled a different number of holes than its template has");
    }
    return node;
}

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
    if (key == 0 || key >= key_used_.size() || !key_used_[key]) {
        return;
    }
    key_used_[key] = false;
    free_keys_.push_back(key);
    --live_keys_;
    listeners_.erase(key);
}

void Runtime::rebuild(MutationSink& sink) {
    {
        std::lock_guard lock(scheduler_->mutex);
        scheduler_->dirty.clear();
        scheduler_->pending.store(false);
    }
    mounted_ = render_root();
    std::size_t m = create(*mounted_, sink);
    sink.append_children(0, m);
}

bool Runtime::has_pending_work() const { return scheduler_->pending.load(); }

bool Runtime::poll_for_work(const Waker* waker) {
    if (scheduler_->pending.load()) {
        return true;
    }
    std::lock_guard lock(scheduler_->mutex);
    if (scheduler_->pending.load()) {
        return true;
    }
    if (waker) {
        scheduler_->waker = *waker;
    }
    return false;
}

void Runtime::render_immediate(MutationSink& sink) {
    std::vector<ScopeId> dirty;
    {
        std::lock_guard lock(scheduler_->mutex);
        dirty.swap(scheduler_->dirty);
        scheduler_->pending.store(false);
    }
    if (dirty.empty() || !mounted_) {
        return;
    }
    // Only the root component has a scope of its own, so every dirty mark re-renders it once.
    VNode next = render_root();
    diff(*mounted_, next, sink);
    mounted_ = std::move(next);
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

std::size_t Runtime::create(VNode& node, MutationSink& sink) {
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
            ElementKey key = root_key;
            if (!slot.element.path.empty()) {
                auto found = std::find_if(element_keys.begin(), element_keys.end(),
                                          [&](const auto& entry) { return entry.first == slot.element.path; });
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
    if (!fragment || fragment->children.empty()) {
        key = allocate_key();
        sink.create_placeholder(key);
        return 1;
    }
    key = 0;
    std::size_t m = 0;
    for (auto& child : fragment->children) {
        m += create(child, sink);
    }
    return m;
}

void Runtime::write_attribute(const DynamicAttributeSlot& slot, const AttributeValue& value, const AttributeValue* old,
                              ElementKey key, MutationSink& sink) {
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
    if (old_node.tmpl != new_node.tmpl) {
        std::size_t m = create(new_node, sink);
        std::vector<ElementKey> old_roots = old_node.root_keys;
        unmount(old_node, sink);
        replace(std::move(old_roots), m, sink);
        return;
    }
    new_node.root_keys = old_node.root_keys;
    new_node.attr_keys = old_node.attr_keys;
    new_node.node_keys.assign(new_node.nodes.size(), 0);
    const auto& slots = new_node.tmpl->attribute_slots();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const auto& before = old_node.attrs[i];
        const auto& after = new_node.attrs[i];
        bool both_listeners = std::holds_alternative<ListenerValue>(before) && std::holds_alternative<ListenerValue>(after);
        if (both_listeners && is_listener_slot(slots[i])) {
            // A new handler for the same listener: swapped here, nothing to write.
            listeners_[new_node.attr_keys[i]][slots[i].name.substr(2)] = std::get<ListenerValue>(after).callback;
            continue;
        }
        if (before != after) {
            write_attribute(slots[i], after, &before, new_node.attr_keys[i], sink);
        }
    }
    for (std::size_t i = 0; i < new_node.nodes.size(); ++i) {
        diff_dynamic(old_node.nodes[i], old_node.node_keys[i], new_node.nodes[i], new_node.node_keys[i], sink);
    }
}

void Runtime::diff_dynamic(DynamicNode& old_node, ElementKey old_key, DynamicNode& new_node, ElementKey& new_key,
                           MutationSink& sink) {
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
    if (empty(old_node) && empty(new_node)) {
        new_key = old_key;
        return;
    }
    auto* old_fragment = std::get_if<Fragment>(&old_node);
    auto* new_fragment = std::get_if<Fragment>(&new_node);
    if (old_fragment && new_fragment && old_fragment->children.size() == new_fragment->children.size() &&
        !old_fragment->children.empty()) {
        new_key = 0;
        // Children keep their place; a child whose template changed is replaced on its own.
        for (std::size_t i = 0; i < new_fragment->children.size(); ++i) {
            diff(old_fragment->children[i], new_fragment->children[i], sink);
        }
        return;
    }
    std::vector<ElementKey> old_roots;
    collect_roots(old_node, old_key, old_roots);
    std::size_t m = mount_dynamic(new_node, new_key, sink);
    unmount_dynamic(old_node, old_key, sink);
    replace(std::move(old_roots), m, sink);
}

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
            out.insert(out.end(), child.root_keys.begin(), child.root_keys.end());
        }
    } else {
        out.push_back(key);
    }
}

void Runtime::unmount(VNode& node, MutationSink& sink) {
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

}  // namespace corrin
