// The pixel scenes: what each one paints, and how a real frame of it is judged against its
// reference rendering. Differences are allowed only on edge pixels, where two rasterisers' rules
// for pixel centres may disagree. The reference is Cairo's rendering of the same scene: drawn live
// where Cairo exists, and read from the renderings captured into tests/data/scenes elsewhere.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pictorel/scene_painter.hpp"

namespace pixel_test {

constexpr int kSceneWidth = 256;
constexpr int kSceneHeight = 160;
constexpr pictorel::RgbaColor kSceneBackground{0.04f, 0.05f, 0.09f, 1.0f};

struct Scene {
    std::string name;
    std::function<void(pictorel::ScenePainter&)> paint;
    int tolerance = 2;  // per channel, on pixels away from edges
};

std::vector<Scene> scenes();

// A scene-sized image as RGBA rows, top row first.
using SceneImage = std::vector<std::uint8_t>;

// The scene's reference rendering over the background; empty when there is none.
SceneImage scene_reference(const Scene& scene);
// Where the scene's captured reference lies.
std::string captured_reference_path(const Scene& scene);

// Opaque scene-sized PNG files (empty when the file cannot be read as one).
SceneImage read_scene_png(const std::string& path);
bool write_scene_png(const std::string& path, const SceneImage& rgba);

// Judges a drawn frame against the reference with GoogleTest's expectations. A failing scene
// leaves NAME-gl.png, NAME-reference.png and NAME-diff.png in the working folder.
void expect_matches_except_on_edges(const Scene& scene, const SceneImage& drawn, const SceneImage& reference);

}  // namespace pixel_test
