// The scene: nodes with per-frame callbacks (ready once, update every frame, fixed-rate update at
// 60 Hz, draw once per camera), run from the end of every frame and drawn through up to four
// cameras. Nodes join and leave at the end of a scene update.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "grambly/camera.hpp"

namespace grambly {

struct SceneHandle {
    std::uint64_t index = 0;
    std::uint64_t generation = 0;
    bool operator==(const SceneHandle&) const = default;
};

struct SceneNode {
    std::function<void(SceneHandle)> ready;
    std::function<void(SceneHandle)> update;
    std::function<void(SceneHandle)> fixed_update;
    std::function<void(SceneHandle)> draw;
};

class Scene {
  public:
    static constexpr double fixed_step = 1.0 / 60.0;

    explicit Scene(double now);

    // The node takes part from the end of the current (or next) scene update on.
    SceneHandle add_node(SceneNode node);
    void remove_node(SceneHandle handle);
    // `now` is seconds since the framework's start.
    void update(double now);

    std::array<std::optional<SceneCamera>, 4> cameras;
    double last_update_time = 0;
    double accumulator = 0;
    bool in_fixed_update = false;
    Vec2 camera_position;
    std::size_t node_count() const { return active_.size(); }

  private:
    struct Slot {
        std::optional<SceneNode> node;
        std::uint64_t generation = 0;
        bool in_use = false;
        bool ready_called = false;
    };
    void run(SceneHandle handle, const std::function<void(SceneHandle)> SceneNode::*callback);
    void each(const std::function<void(SceneHandle)> SceneNode::*callback);

    std::vector<Slot> slots_;
    std::vector<SceneHandle> active_;
    std::vector<std::pair<bool, SceneHandle>> pending_;  // (remove, handle)
};

// The scene of the framework's context, created at its first use.
Scene& scene_storage();
// Runs the scene for this frame (called first in every frame's end).
void scene_update();

}  // namespace grambly
