/*
 * Keeps game nodes in a slot table and drives their callbacks from one update call per frame. A
 * handle pairs a slot index with a generation, so it stops matching once its node has been
 * removed. Additions and removals are queued and applied at the end of Scene::update, which keeps
 * the active list fixed while callbacks walk it. The free functions at the end serve one scene
 * held by the framework context and created on first use.
 */
#include "grambly/scene.hpp"

#include <algorithm>
#include <cmath>

#include "grambly/framework_context.hpp"
#include "grambly/profiler.hpp"
#include "support/stop.hpp"

namespace grambly {

Scene::Scene(double now) : last_update_time(now) {
    cameras[0] = SceneCamera{};
}

SceneHandle Scene::add_node(SceneNode node) {
    // The slot is filled at once so the handle can be returned, but the node joins the active list
    // only when the queue is applied.
    slots_.push_back(Slot{std::move(node), 0, false, false});
    const SceneHandle handle{slots_.size() - 1, 0};
    pending_.emplace_back(false, handle);
    return handle;
}

void Scene::remove_node(SceneHandle handle) {
    pending_.emplace_back(true, handle);
}

void Scene::run(SceneHandle handle, const std::function<void(SceneHandle)> SceneNode::*callback) {
    if (handle.index >= slots_.size()) {
        support::stop("index out of range: a scene handle names no slot");
    }
    Slot& slot = slots_[handle.index];
    if (!slot.node || slot.generation != handle.generation) {
        support::stop("called unwrap on an empty value: a scene handle names no live node");
    }
    if (slot.in_use) {
        return;  // its own callback is running
    }
    slot.in_use = true;
    // A copy: the callback may add nodes, which can move the slot table.
    const std::function<void(SceneHandle)> call = (*slot.node).*callback;
    if (call) {
        call(handle);
    }
    // Indexes the table again because the callback may have added nodes, which can leave the slot
    // reference dangling.
    if (!slots_[handle.index].in_use) {
        support::stop("assertion failed: a scene node is released once");
    }
    slots_[handle.index].in_use = false;
}

void Scene::each(const std::function<void(SceneHandle)> SceneNode::*callback) {
    for (std::size_t i = 0; i < active_.size(); ++i) {
        run(active_[i], callback);
    }
}

namespace {

// Frame times near the common refresh rates count as exactly those.
double snapped(double dt) {
    // A dt of 0.0168 lies within 0.0002 of 1/60 and becomes 1/60, while 0.0170 is returned
    // unchanged.
    for (const double step : {1.0 / 120.0, 1.0 / 60.0, 1.0 / 30.0}) {
        if (std::abs(dt - step) < 0.0002) {
            return step;
        }
    }
    return dt;
}

}  // namespace

void Scene::update(double now) {
    for (std::size_t i = 0; i < active_.size(); ++i) {
        Slot& slot = slots_.at(active_[i].index);
        if (!slot.ready_called) {
            slot.ready_called = true;
            run(active_[i], &SceneNode::ready);
        }
    }
    const double dt = snapped(now - last_update_time);
    last_update_time = now;
    accumulator += dt;
    each(&SceneNode::update);
    // Starting from an empty accumulator, a frame three and a half steps long runs fixed_update
    // three times and carries half a step over.
    while (accumulator > fixed_step) {
        accumulator -= fixed_step;
        in_fixed_update = true;
        each(&SceneNode::fixed_update);
        in_fixed_update = false;
    }
    for (const std::optional<SceneCamera>& camera : cameras) {
        if (!camera) {
            continue;
        }
        camera_position = camera->target;
        push_camera_state();
        set_camera(*camera);
        each(&SceneNode::draw);
        pop_camera_state();
    }
    // Requests apply in the order made, so a node added and removed in the same frame is first
    // listed, then erased.
    for (const auto& [remove, handle] : pending_) {
        if (remove) {
            const auto found = std::find(active_.begin(), active_.end(), handle);
            if (found == active_.end()) {
                support::stop("assertion failed: a removed scene node takes part in the scene");
            }
            active_.erase(found);
            slots_[handle.index].node.reset();
            ++slots_[handle.index].generation;
        } else {
            active_.push_back(handle);
        }
    }
    pending_.clear();
}

Scene& scene_storage() {
    FrameworkContext& ctx = get_context();
    if (!ctx.scene) {
        ctx.scene.emplace(time_since_start());
    }
    return *ctx.scene;
}

void scene_update() {
    scene_storage().update(time_since_start());
}

}  // namespace grambly
