// The frame profiler: named time zones per frame (the last complete frame is kept), GPU time queries
// by name, and captures of single draw calls of the batching renderer into small textures. It starts
// switched off; a switch, a capture request or a query request takes effect at the next frame change.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zindle/graphics/rendering_backend.hpp"

namespace grambly {

struct ProfilerZone {
    std::string name;
    std::vector<ProfilerZone> children;
    double start = 0;     // seconds since the framework's start
    double duration = 0;  // seconds
};

struct ProfilerFrame {
    std::vector<ProfilerZone> zones;
    float duration = 0;
};

struct GpuQuery {
    std::uint32_t gl_name = 0;  // made at first use
    bool started = false;
    bool requested = false;
};

struct DrawCallCapture {
    zindle::TextureId texture;
    std::int32_t index_count = 0;
};

class Profiler {
  public:
    void begin_zone(std::string_view name, double time_since_start);
    void end_zone(double time_since_start);
    void begin_gpu_query(std::string_view name);
    void end_gpu_query();
    // Draws the call again into a 128 x 128 texture of its own.
    void capture_draw_call(zindle::RenderingBackend& backend, zindle::PipelineId pipeline,
                           const zindle::Bindings& bindings, std::int32_t index_count);
    // `frame_time` is the frame's duration; `profiled` is QuadGl's flag that marks calls to capture.
    void frame_change(float frame_time, bool& profiled);

    // Take effect at the next frame change.
    void set_enabled(bool enabled) { pending_enabled_ = enabled ? 1 : 0; }
    void request_capture() { capture_request_ = 1; }
    // The query is measured the next time it is begun.
    void request_gpu_query(std::string_view name) { queries_[std::string(name)].requested = true; }

    bool enabled() const { return enabled_ == 1; }
    const ProfilerFrame& previous_frame() const { return previous_; }
    const ProfilerFrame& current_frame() const { return current_; }
    const std::vector<DrawCallCapture>& captures() const { return captures_; }
    const std::map<std::string, GpuQuery, std::less<>>& gpu_queries() const { return queries_; }

  private:
    ProfilerZone* current_zone();

    ProfilerFrame current_;
    ProfilerFrame previous_;
    std::vector<std::size_t> open_;  // child indices from the frame's root list to the innermost open zone
    std::uint8_t enabled_ = 0;
    std::uint8_t capture_request_ = 0;
    std::uint8_t capture_active_ = 0;
    std::uint8_t pending_enabled_ = 2;  // 2: no change pending
    std::map<std::string, GpuQuery, std::less<>> queries_;
    std::optional<std::string> active_query_;
    std::vector<DrawCallCapture> captures_;
};

// A zone of the framework's profiler open for the scope's lifetime.
class ProfileZone {
  public:
    explicit ProfileZone(std::string_view name);
    ProfileZone(const ProfileZone&) = delete;
    ProfileZone& operator=(const ProfileZone&) = delete;
    ~ProfileZone();
};

// Seconds since the framework's context was created.
double time_since_start();

}  // namespace grambly
