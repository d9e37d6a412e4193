/*
 * Records a tree of timed zones per frame, times a named GPU query on request, and keeps small
 * pictures of single draw calls. Zones nest through a path of indices that begin_zone extends and
 * end_zone shortens, and ProfileZone ties such a pair to a scope. frame_change closes the frame:
 * it demands that the path is empty, hands the finished tree to previous_, and applies pending
 * switches there, between frames.
 */
#include "grambly/profiler.hpp"

#include "grambly/framework_context.hpp"
#include "support/stop.hpp"
#include "zindle/graphics/gl/gl_entry_points.hpp"

namespace grambly {

// Follows open_, the path of indices from a top-level zone down to the innermost open one: {1, 0}
// leads to zones[1].children[0]. Indices survive when push_back moves the zones in memory, which
// stored pointers would not, so the returned pointer must not be kept across begin_zone.
ProfilerZone* Profiler::current_zone() {
    if (open_.empty()) {
        return nullptr;
    }
    ProfilerZone* zone = &current_.zones[open_[0]];
    for (std::size_t i = 1; i < open_.size(); ++i) {
        zone = &zone->children[open_[i]];
    }
    return zone;
}

void Profiler::begin_zone(std::string_view name, double time_since_start) {
    if (enabled_ != 1) {
        return;
    }
    ProfilerZone* parent = current_zone();
    std::vector<ProfilerZone>& siblings = parent ? parent->children : current_.zones;
    siblings.push_back(ProfilerZone{std::string(name), {}, time_since_start, 0});
    open_.push_back(siblings.size() - 1);
}

void Profiler::end_zone(double time_since_start) {
    if (enabled_ != 1) {
        return;
    }
    ProfilerZone* zone = current_zone();
    if (zone == nullptr) {
        support::stop("end_zone called without begin_zone");
    }
    zone->duration = time_since_start - zone->start;
    open_.pop_back();
}

void Profiler::begin_gpu_query(std::string_view name) {
    if (active_query_) {
        support::stop("Only one active query is allowed by OpenGL");
    }
    auto found = queries_.find(name);
    if (found == queries_.end()) {
        found = queries_.emplace(std::string(name), GpuQuery{}).first;
    }
    active_query_ = found->first;
    GpuQuery& query = found->second;
    // Without a request no GL query is issued, and begin and end merely pair up through
    // active_query_.
    if (query.requested) {
        query.started = true;
        if (query.gl_name == 0) {
            zindle::gl::glGenQueries(1, &query.gl_name);
        }
        zindle::gl::glBeginQuery(GL_TIME_ELAPSED, query.gl_name);
    }
}

void Profiler::end_gpu_query() {
    if (!active_query_) {
        support::stop("End query without begin query");
    }
    GpuQuery& query = queries_.find(*active_query_)->second;
    active_query_.reset();
    // Testing started rather than requested keeps GL calls paired: a request that arrives between
    // begin and end stays set for the next begin.
    if (query.started) {
        query.started = false;
        query.requested = false;
        zindle::gl::glEndQuery(GL_TIME_ELAPSED);
    }
}

// Replays one draw into a fresh 128 by 128 texture. It opens a render pass of its own, so the
// caller must have ended its pass first.
void Profiler::capture_draw_call(zindle::RenderingBackend& backend, zindle::PipelineId pipeline,
                                 const zindle::Bindings& bindings, std::int32_t index_count) {
    zindle::TextureParams params;
    params.width = 128;
    params.height = 128;
    const zindle::TextureId texture = backend.new_render_texture(params);
    const zindle::RenderPassId pass = backend.new_render_pass(texture, std::nullopt);
    backend.begin_pass(
        pass, std::nullopt, std::nullopt,
        zindle::PassAction::clear(zindle::ClearColor{0.4f, 0.8f, 0.4f, 1.0f}, 1.0f, std::nullopt));
    backend.apply_pipeline(pipeline);
    backend.apply_bindings(bindings);
    backend.draw(0, index_count, 1);
    backend.end_render_pass();
    captures_.push_back(DrawCallCapture{texture, index_count});
}

void Profiler::frame_change(float frame_time, bool& profiled) {
    if (!open_.empty()) {
        support::stop("New frame started with unpaired begin/end zones.");
    }
    current_.duration = frame_time;
    std::swap(current_, previous_);
    current_.zones.clear();
    // The value 2 means that no switch is pending. Switching here, with no zone open, keeps a
    // begin_zone from losing its end_zone halfway.
    if (pending_enabled_ != 2) {
        enabled_ = pending_enabled_;
        pending_enabled_ = 2;
    }
    // A capture lasts one frame, and the old one is ended before a new request is looked at. In
    // the other order a capture just started would be switched off at once.
    if (capture_active_ != 0) {
        capture_active_ = 0;
        profiled = false;
    }
    if (capture_request_ != 0) {
        captures_.clear();
        capture_active_ = 1;
        profiled = true;
        capture_request_ = 0;
    }
}

double time_since_start() {
    FrameworkContext& ctx = get_context();
    return ctx.window.now_seconds() - ctx.start_time;
}

ProfileZone::ProfileZone(std::string_view name) {
    FrameworkContext& ctx = get_context();
    if (ctx.profiler.enabled()) {
        ctx.profiler.begin_zone(name, time_since_start());
    }
}

ProfileZone::~ProfileZone() {
    FrameworkContext& ctx = get_context();
    if (ctx.profiler.enabled()) {
        ctx.profiler.end_zone(time_since_start());
    }
}

}  // namespace grambly
