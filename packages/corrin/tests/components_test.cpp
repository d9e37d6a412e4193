/*
 * Runs small component trees through a Runtime and compares the exact sink calls a RecordingSink
 * logs, so the expected lines also pin down the order of operations and the reuse of keys. The
 * first test follows child scopes with hooks and a context through separate, combined and removing
 * updates; the second reorders keyed items; the last expects duplicate keys to stop the program.
 */
#include <gtest/gtest.h>

#include "corrin/recording_sink.hpp"
#include "corrin/runtime.hpp"

namespace corrin {
namespace {

using namespace markup;
using Lines = std::vector<std::string>;

const Template& list_template() {
    static const Template t({el("ul", {slot()})});
    return t;
}
const Template& item_template() {
    static const Template t({el("li", {dyn_attr("title")}, {slot()})});
    return t;
}

struct Theme {
    std::string name;
};

struct Tracker {
    int parent_renders = 0;
    std::map<std::string, int> child_renders;
    std::map<std::string, std::function<void()>> child_updates;
    std::map<std::string, int*> counters;
    int hooks_alive = 0;
};
// The child component is a plain function without captures, so it reaches the test's tracker
// through this pointer, which must be set before the first render.
Tracker* g_tracker = nullptr;

struct HookProbe {
    explicit HookProbe(Tracker& t) : tracker(&t) { ++tracker->hooks_alive; }
    HookProbe(const HookProbe&) = delete;
    // Leaves the source without a tracker, so a moved probe is counted down only once.
    HookProbe(HookProbe&& other) noexcept : tracker(std::exchange(other.tracker, nullptr)) {}
    ~HookProbe() {
        if (tracker) {
            --tracker->hooks_alive;
        }
    }
    Tracker* tracker;
    int count = 0;
};

struct ChildProps {
    std::string label;
    bool operator==(const ChildProps&) const = default;
};

VNode child(Scope& scope, const ChildProps& props) {
    auto& probe =
        scope.use_hook<std::shared_ptr<HookProbe>>([] { return std::make_shared<HookProbe>(*g_tracker); });
    ++g_tracker->child_renders[props.label];
    g_tracker->child_updates[props.label] = scope.schedule_update();
    // The probe lives on the heap behind a shared pointer, so this address stays valid for as long
    // as the hook does.
    g_tracker->counters[props.label] = &probe->count;
    auto theme = scope.consume_context<Theme>();
    VNode v(&item_template());
    v.attrs = {AttributeValue{theme ? theme->name : std::string("none")}};
    v.nodes = {TextNode{props.label + " " + std::to_string(probe->count)}};
    return v;
}

TEST(Components, ChildScopesKeepTheirHooksFindContextsThroughParentsAndRenderAlone) {
    // Declared before the runtime and so destroyed after it, because the remaining probes still
    // write to the tracker when their scopes go.
    Tracker tracker;
    g_tracker = &tracker;
    std::vector<std::string> labels = {"a", "b"};
    Runtime rt([&](Scope& scope) {
        ++tracker.parent_renders;
        scope.provide_context(std::make_shared<Theme>(Theme{"dark"}));
        VNode list(&list_template());
        Fragment items;
        for (const auto& label : labels) {
            items.children.push_back(component(child, ChildProps{label}, label));
        }
        list.nodes = {std::move(items)};
        return list;
    });
    RecordingSink build;
    rt.rebuild(build);
    // The root and the two children.
    EXPECT_EQ(rt.live_scopes(), 3u);
    EXPECT_EQ(tracker.hooks_alive, 2);
    // The li keys are 2 and 4 and their texts 3 and 5. Each item's own hole is filled first; the
    // last replacement puts both items into the ul.
    EXPECT_EQ(build.log,
              (Lines{"load 0 1", "load 0 2", "attr title \"dark\" 2", "text \"a 0\" 3",
                     "replace-placeholder [0] 1", "load 0 4", "attr title \"dark\" 4", "text \"b 0\" 5",
                     "replace-placeholder [0] 1", "replace-placeholder [0] 2", "append 0 1"}));

    // A child's own update renders that child alone.
    ++*tracker.counters["b"];
    tracker.child_updates["b"]();
    RecordingSink alone;
    rt.render_immediate(alone);
    EXPECT_EQ(alone.log, (Lines{"set-text \"b 1\" 5"}));
    EXPECT_EQ(tracker.parent_renders, 1);
    EXPECT_EQ(tracker.child_renders["a"], 1);

    // The parent renders again: children whose properties are equal are left alone, even when
    // they asked for an update in the same pass (the parent comes first, then the child).
    ++*tracker.counters["a"];
    // The child asks first and the parent second, yet the parent has the lower height and renders
    // first. It skips both children as unchanged, and a then renders through its own entry.
    tracker.child_updates["a"]();
    rt.root_scope().schedule_update()();
    RecordingSink both;
    rt.render_immediate(both);
    EXPECT_EQ(both.log, (Lines{"set-text \"a 1\" 3"}));
    EXPECT_EQ(tracker.parent_renders, 2);
    EXPECT_EQ(tracker.child_renders["a"], 2);
    EXPECT_EQ(tracker.child_renders["b"], 2);

    // A child that goes takes its scope and hooks with it.
    labels = {"b"};
    rt.root_scope().schedule_update()();
    RecordingSink removed;
    rt.render_immediate(removed);
    // b is matched by its key and its props are equal, so the only sink call is the removal of a's
    // li.
    EXPECT_EQ(removed.log, (Lines{"remove 2"}));
    EXPECT_EQ(rt.live_scopes(), 2u);
    EXPECT_EQ(tracker.hooks_alive, 1);
    tracker.child_updates["a"]();  // the scope is gone: nothing to render
    RecordingSink none;
    rt.render_immediate(none);
    EXPECT_TRUE(none.log.empty());
    g_tracker = nullptr;
}

TEST(Components, KeyedChildrenMoveInsteadOfBeingRebuilt) {
    std::vector<std::string> keys = {"a", "b", "c", "d"};
    Runtime rt([&](Scope&) {
        VNode list(&list_template());
        Fragment items;
        for (const auto& key : keys) {
            VNode item(&item_template());
            item.key = key;
            item.attrs = {AttributeValue{key}};
            item.nodes = {TextNode{key}};
            items.children.push_back(std::move(item));
        }
        list.nodes = {std::move(items)};
        return list;
    });
    RecordingSink build;
    rt.rebuild(build);  // li keys: a 2, b 4, c 6, d 8
    keys = {"d", "a", "c", "e"};
    // Against the old order, the kept items d, a, c have positions 3, 0, 2. The longest increasing
    // run is 0, 2, so a and c stay and only d has to move.
    rt.root_scope().schedule_update()();
    RecordingSink moved;
    rt.render_immediate(moved);
    // b goes; a, c stay; e comes after c; d moves before a.
    EXPECT_EQ(moved.log, (Lines{"remove 4", "load 0 4", "attr title \"e\" 4", "text \"e\" 5",
                                "replace-placeholder [0] 1", "after 6 1", "push 8", "before 2 1"}));
}

TEST(ComponentsDeathTest, SiblingsWithTheSameKeyStop) {
    bool twice = false;
    Runtime rt([&](Scope&) {
        VNode list(&list_template());
        Fragment items;
        // The first build has distinct keys because the duplicate check runs when two keyed lists
        // are compared; the second render then yields "x" twice.
        for (const char* key : {"x", twice ? "x" : "y"}) {
            VNode item(&item_template());
            item.key = key;
            // NoValue on a fresh element writes nothing.
            item.attrs = {AttributeValue{NoValue{}}};
            item.nodes = {Placeholder{}};
            items.children.push_back(std::move(item));
        }
        list.nodes = {std::move(items)};
        return list;
    });
    RecordingSink sink;
    rt.rebuild(sink);
    twice = true;
    rt.root_scope().schedule_update()();
    // The statement runs in a child process, so the stop does not end the test program itself.
    EXPECT_DEATH(rt.render_immediate(sink), "two siblings share the key \"x\"");
}

}  // namespace
}  // namespace corrin
