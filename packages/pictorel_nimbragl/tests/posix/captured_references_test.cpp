// The scenes' Cairo renderings captured into tests/data/scenes are the references of systems
// without Cairo; here they must still be what Cairo draws, so that they cannot go stale unseen.
// After changing a scene, capture them again (no display needed):
//   pictorel_nimbragl_tests --gtest_also_run_disabled_tests
//   --gtest_filter=CapturedSceneReferences.DISABLED_Capture
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "../pixel_scenes.hpp"

namespace {

using pixel_test::SceneImage;

TEST(CapturedSceneReferences, AreWhatCairoDrawsNow) {
    const std::vector<pixel_test::Scene> scenes = pixel_test::scenes();
    for (const pixel_test::Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        const SceneImage captured = pixel_test::read_scene_png(pixel_test::captured_reference_path(scene));
        ASSERT_FALSE(captured.empty()) << "no capture at " << pixel_test::captured_reference_path(scene);
        const SceneImage drawn = pixel_test::scene_reference(scene);
        ASSERT_EQ(captured.size(), drawn.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            differing += captured[i] != drawn[i] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u) << "channels differ from the capture: capture the references again";
    }
    // A capture of a scene that is gone would be judged by no one.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PICTOREL_NIMBRAGL_SCENES)) {
        files += entry.path().extension() == ".png" ? 1 : 0;
    }
    EXPECT_EQ(files, scenes.size());
}

// Writes every scene's rendering whole beside the old one, then in its place, so that an
// interrupted run leaves the old file.
TEST(CapturedSceneReferences, DISABLED_Capture) {
    std::filesystem::create_directories(PICTOREL_NIMBRAGL_SCENES);
    for (const pixel_test::Scene& scene : pixel_test::scenes()) {
        const std::string path = pixel_test::captured_reference_path(scene);
        ASSERT_TRUE(pixel_test::write_scene_png(path + ".tmp", pixel_test::scene_reference(scene))) << path;
        std::filesystem::rename(path + ".tmp", path);
        std::printf("%s\n", path.c_str());
    }
}

}  // namespace
