// The framework's start configuration.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "zindle/key_code.hpp"
#include "zindle/window_conf.hpp"

namespace grambly {

// Which input events ask the window layer for an update (this matters in blocking-loop mode only).
struct UpdateTrigger {
    std::optional<std::vector<zindle::KeyCode>> specific_keys;  // when present, replaces key_down
    bool key_down = false;
    bool mouse_down = false;
    bool mouse_up = false;
    bool mouse_motion = false;
    bool mouse_wheel = false;
    bool touch = false;
};

struct FrameworkConf {
    zindle::WindowConf window;
    std::optional<UpdateTrigger> update_on;
    std::size_t vertex_capacity = 10000;  // QuadGl's vertex limit per draw call
    std::size_t index_capacity = 5000;    // QuadGl's index limit per draw call
};

}  // namespace grambly
