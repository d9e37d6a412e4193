// The reactive component runtime: components are functions of their scope that return a VNode;
// hooks keep values per scope in call order; contexts are found by type through parent scopes;
// a re-render is scheduled through a callback that any thread may call; the runtime diffs each
// new render against the mounted one and writes only the differences into a MutationSink.
#pragma once

#include <any>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "corrin/deferred.hpp"
#include "corrin/event_converter.hpp"
#include "corrin/mutation_sink.hpp"
#include "corrin/vnode.hpp"
#include "support/stop.hpp"

namespace corrin {

class Runtime;

// A callback bound to the scope that was current when it was made.
class ListenerCallback {
  public:
    ListenerCallback(Scope* scope, std::function<void(RuntimeEvent&)> body)
        : scope_(scope), body_(std::move(body)) {}
    // Runs the body with its scope current; re-entering the same callback stops with "already borrowed".
    void call(RuntimeEvent& event);

  private:
    Scope* scope_;
    std::function<void(RuntimeEvent&)> body_;
    bool running_ = false;
};

class Scope {
  public:
    Scope(Runtime& runtime, ScopeId id, Scope* parent) : runtime_(runtime), id_(id), parent_(parent) {}

    ScopeId id() const { return id_; }
    Scope* parent() const { return parent_; }

    // The value of this hook slot: made by `init` on the first render, the same object after.
    template <class T, class Init>
    T& use_hook(Init&& init) {
        if (hook_index_ == hooks_.size()) {
            hooks_.emplace_back(std::in_place_type<T>, init());
        }
        T* value = std::any_cast<T>(&hooks_[hook_index_++]);
        if (!value) {
            support::stop("corrin: hooks were called in a different order than on the first render");
        }
        return *value;
    }

    // Contexts: by type identity, in this scope then in its parents; the first match.
    template <class T>
    void provide_context(std::shared_ptr<T> value) {
        for (auto& [type, held] : contexts_) {
            if (type == std::type_index(typeid(T))) {
                held = std::move(value);
                return;
            }
        }
        contexts_.emplace_back(std::type_index(typeid(T)), std::move(value));
    }
    template <class T>
    std::shared_ptr<T> consume_context() const {
        for (const Scope* s = this; s; s = s->parent_) {
            for (const auto& [type, held] : s->contexts_) {
                if (type == std::type_index(typeid(T))) {
                    return std::static_pointer_cast<T>(held);
                }
            }
        }
        return nullptr;
    }

    // A thread-safe callback that marks this scope for a new render and wakes the runtime.
    std::function<void()> schedule_update() const;
    // A listener bound to this scope.
    ListenerValue listener(std::function<void(RuntimeEvent&)> body);

  private:
    friend class Runtime;
    Runtime& runtime_;
    ScopeId id_;
    Scope* parent_;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> contexts_;
    std::vector<std::any> hooks_;
    std::size_t hook_index_ = 0;
};

class Runtime {
  public:
    using Component = std::function<VNode(Scope&)>;

    explicit Runtime(Component root);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Scope& root_scope() { return *scopes_.at(0)->scope; }
    // The scope whose component or listener is running now on this thread.
    static Scope* current_scope();

    // Builds the whole tree into the sink; it ends by appending the top-level nodes to key 0.
    void rebuild(MutationSink& sink);
    // Whether a scope was marked dirty (from any thread) since the last render.
    bool has_pending_work() const;
    // The wait for work, polled: true when there is work; otherwise the waker, when given, is
    // woken (on the scheduling thread) as soon as work arrives. A newer waker replaces an older.
    bool poll_for_work(const Waker* waker);
    // Re-renders the dirty scopes, parents before children, and writes the differences.
    void render_immediate(MutationSink& sink);
    // Runs the listeners of `name` ("click") registered on the element `key`; no bubbling.
    void handle_event(std::string_view name, RuntimeEvent& event, ElementKey key);

    // Inspection for tests.
    std::size_t live_keys() const { return live_keys_; }
    std::size_t live_scopes() const { return scopes_.size(); }

  private:
    friend class Scope;
    friend class ListenerCallback;
    struct Scheduler {
        std::mutex mutex;
        std::vector<ScopeId> dirty;
        std::atomic<bool> pending{false};
        std::optional<Waker> waker;
    };

    // One component instance: its scope, what renders it and what it rendered last.
    struct ScopeRecord {
        std::unique_ptr<Scope> scope;
        std::shared_ptr<const ComponentCall> call;
        VNode mounted;
        std::size_t height = 0;
    };

    VNode render_scope(ScopeRecord& record);
    void rerender(ScopeRecord& record, MutationSink& sink);
    ElementKey allocate_key();
    void free_key(ElementKey key);
    std::size_t create(VNode& node, MutationSink& sink);
    std::size_t create_template(VNode& node, MutationSink& sink);
    std::size_t mount_component(VNode& node, MutationSink& sink);
    std::size_t mount_dynamic(DynamicNode& node, ElementKey& key, MutationSink& sink);
    void write_attribute(const DynamicAttributeSlot& slot, const AttributeValue& value,
                         const AttributeValue* old, ElementKey key, MutationSink& sink);
    void diff(VNode& old_node, VNode& new_node, MutationSink& sink);
    void diff_dynamic(DynamicNode& old_node, ElementKey old_key, DynamicNode& new_node, ElementKey& new_key,
                      MutationSink& sink);
    void diff_by_position(std::vector<VNode>& old_children, std::vector<VNode>& new_children,
                          MutationSink& sink);
    void diff_by_key(std::vector<VNode>& old_children, std::vector<VNode>& new_children, MutationSink& sink);
    void replace(std::vector<ElementKey> old_roots, std::size_t m, MutationSink& sink);
    void remove_all(VNode& node, MutationSink& sink);
    std::size_t push_roots(const VNode& node, MutationSink& sink);
    void roots_of(const VNode& node, std::vector<ElementKey>& out) const;
    ElementKey first_root(const VNode& node) const;
    ElementKey last_root(const VNode& node) const;
    void collect_roots(DynamicNode& node, ElementKey key, std::vector<ElementKey>& out);
    void unmount(VNode& node, MutationSink& sink);
    void unmount_dynamic(DynamicNode& node, ElementKey key, MutationSink& sink);

    std::shared_ptr<Scheduler> scheduler_ = std::make_shared<Scheduler>();
    std::unordered_map<ScopeId, std::unique_ptr<ScopeRecord>> scopes_;
    ScopeId next_scope_ = 1;
    Scope* building_ = nullptr;             // the scope whose output is being written
    std::unordered_set<ScopeId> rendered_;  // scopes rendered in the current pass
    bool mounted_ = false;
    std::vector<bool> key_used_{true};  // key 0 is the mount root
    std::vector<ElementKey> free_keys_;
    std::size_t live_keys_ = 0;
    std::map<ElementKey, std::map<std::string, std::shared_ptr<ListenerCallback>, std::less<>>> listeners_;
};

}  // namespace corrin
