// Where the framework's periphery plugs in: at the context's creation the UI toolkit's context, the
// font storage with the built-in font and the texture atlas; each frame the frame profiler and its GPU
// time query, the UI toolkit and the scene (a camera plugs in through FrameworkContext::camera_matrix).
// None of them exists yet, so each hook does nothing; the framework calls them where they belong.
#pragma once

#include "grambly/framework_context.hpp"

namespace grambly::hooks {

inline void create_periphery(FrameworkContext&) {}
inline void begin_gpu_query(FrameworkContext&) {}
inline void end_gpu_query(FrameworkContext&) {}
inline void ui_begin_frame(FrameworkContext&) {}
inline void ui_draw(FrameworkContext&) {}
inline void scene_update(FrameworkContext&) {}
inline void profiler_frame_change(FrameworkContext&) {}

}  // namespace grambly::hooks
