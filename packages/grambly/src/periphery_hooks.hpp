// Where the parts of the framework's periphery that are still to come plug in: each frame the frame
// profiler and its GPU time query, the UI toolkit and the scene. Each hook does nothing yet; the
// framework calls them where they belong.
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
