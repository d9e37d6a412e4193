// Where the framework's periphery plugs into each frame: the frame profiler and its GPU time query,
// the immediate-mode UI toolkit, and the scene. None of them exists yet, so each hook does nothing;
// the frame calls them at the places they belong.
#pragma once

#include "grambly/framework_context.hpp"

namespace grambly::hooks {

inline void begin_gpu_query(FrameworkContext&) {}
inline void end_gpu_query(FrameworkContext&) {}
inline void ui_begin_frame(FrameworkContext&) {}
inline void ui_draw(FrameworkContext&) {}
inline void scene_update(FrameworkContext&) {}
inline void profiler_frame_change(FrameworkContext&) {}

}  // namespace grambly::hooks
