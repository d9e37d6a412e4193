// Where the frame loop hands over to the framework's periphery: the UI toolkit's input step at the
// start of every frame and its drawing at the end, the GPU time query around the frame, the scene
// first in the frame's end, and the profiler's frame change after it.
#pragma once

#include "grambly/framework_context.hpp"

namespace grambly::hooks {

void begin_gpu_query(FrameworkContext& ctx);
void end_gpu_query(FrameworkContext& ctx);
void ui_begin_frame(FrameworkContext& ctx);
void ui_draw(FrameworkContext& ctx);
void scene_update(FrameworkContext& ctx);
void profiler_frame_change(FrameworkContext& ctx);

}  // namespace grambly::hooks
