// Turns the context's path commands into triangle geometry: flattening into polylines, then fills
// (a fan outline with an optional anti-aliasing fringe) and strokes (one strip with joins and caps).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "nimbra/path_command.hpp"
#include "nimbra/state.hpp"
#include "nimbra/vertex.hpp"

namespace nimbra {

namespace point_flags {
inline constexpr std::uint8_t Corner = 1;
inline constexpr std::uint8_t Left = 2;
inline constexpr std::uint8_t Bevel = 4;
inline constexpr std::uint8_t InnerBevel = 8;
}  // namespace point_flags

struct PathPoint {
    float x = 0.0f;
    float y = 0.0f;
    // Unit direction to the next point of the path (the last point's to the first); left as the raw
    // difference when the segment is not longer than 1e-6.
    float dx = 0.0f;
    float dy = 0.0f;
    // Extrusion vector of the joint, set by calculate_joins.
    float dmx = 0.0f;
    float dmy = 0.0f;
    float len = 0.0f;
    std::uint8_t flags = 0;
};

// One contour. Its vertex spans point into the cache's vertex list and stay valid until the next
// expansion or glyph run; the back end copies them at once.
struct NimbraPath {
    std::size_t first = 0;
    std::size_t count = 0;
    std::size_t bevel_count = 0;
    std::span<const NimbraVertex> fill;    // the fan outline of a fill
    std::span<const NimbraVertex> stroke;  // the fringe of a fill, or the strip of a stroke
    bool closed = false;
    PathWinding winding = PathWinding::Solid;
    bool convex = false;  // every corner turns left and the outline goes round once
};

struct PathBounds {
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
    friend constexpr bool operator==(const PathBounds&, const PathBounds&) = default;
};

class PathCache {
  public:
    // Empties points and paths (the vertex list is rewritten by every expansion anyway).
    //
    // The points and paths of one flattening are kept aside: when the next flattening after this
    // is of the very same commands and tolerances, it takes them back instead of working them out
    // again. The result is the same either way.
    void clear_paths();

    // Appends the paths and points of `commands`; computes directions, lengths and bounds.
    //
    // Contours keep their orientation relative to each other, so that a hole drawn against its outer
    // contour stays a hole under the non-zero rule: all Solid contours are turned together so that
    // the largest one runs anticlockwise on screen. Hole contours are turned clockwise each.
    void flatten_paths(std::span<const PathCommand> commands, float distance_tolerance,
                       float tessellation_tolerance);
    void calculate_joins(float w, NimbraLineJoin join, float miter_limit);
    void expand_fill(float w, NimbraLineJoin join, float miter_limit, float aa);
    void expand_stroke(float w, float aa, NimbraLineCap cap, NimbraLineJoin join, float miter_limit,
                       float tessellation_tolerance);
    // Empties the vertex list and returns it for a caller that fills it directly (glyph quads).
    std::vector<NimbraVertex>& reset_vertices();

    const std::vector<PathPoint>& points() const { return points_; }
    const std::vector<NimbraPath>& paths() const { return paths_; }
    const std::vector<NimbraVertex>& vertices() const { return vertices_; }
    const PathBounds& bounds() const { return bounds_; }

  private:
    void add_point(float x, float y, std::uint8_t flags, float tolerance);
    void tesselate_bezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                          int level, std::uint8_t flags, float tolerance);
    void finish_paths(float distance_tolerance);
    bool restore_kept(std::span<const PathCommand> commands, float distance_tolerance,
                      float tessellation_tolerance);
    PathPoint* path_points(const NimbraPath& path);

    std::vector<PathPoint> points_;
    std::vector<NimbraPath> paths_;
    std::vector<NimbraVertex> vertices_;
    PathBounds bounds_;
    std::vector<float> areas_;  // per path, while flattening

    // Whether the points and paths are exactly one flattening of kept_commands_ into an empty cache.
    bool holds_one_flattening_ = false;
    // Whether kept_points_, kept_paths_ and kept_bounds_ are such a flattening, set aside.
    bool kept_valid_ = false;
    std::vector<PathCommand> kept_commands_;
    float kept_distance_tolerance_ = 0.0f;
    float kept_tessellation_tolerance_ = 0.0f;
    std::vector<PathPoint> kept_points_;
    std::vector<NimbraPath> kept_paths_;
    PathBounds kept_bounds_;
};

}  // namespace nimbra
