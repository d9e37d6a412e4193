// Receives a glyph outline (y growing upwards, as fonts store it) and builds a path with y growing
// downwards, closing every contour.
#pragma once

#include "geometry/bezier_path.hpp"

namespace nimbra {

class GlyphPathPen {
  public:
    void move_to(double x, double y) {
        close();
        path_.move_to({x, -y});
        open_ = true;
    }
    void line_to(double x, double y) { path_.line_to({x, -y}); }
    void quad_to(double cx, double cy, double x, double y) { path_.quad_to({cx, -cy}, {x, -y}); }
    void curve_to(double c1x, double c1y, double c2x, double c2y, double x, double y) {
        path_.curve_to({c1x, -c1y}, {c2x, -c2y}, {x, -y});
    }
    void close() {
        if (open_) {
            path_.close_path();
            open_ = false;
        }
    }
    // The path so far with its last contour closed.
    geometry::BezierPath finish() {
        close();
        return std::move(path_);
    }

  private:
    geometry::BezierPath path_;
    bool open_ = false;
};

}  // namespace nimbra
