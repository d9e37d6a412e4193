// Cairo is no library of this system: a scene's reference is the rendering captured from it on
// Linux, which the Linux tests keep equal to what Cairo draws there.
#include "../pixel_scenes.hpp"

namespace pixel_test {

SceneImage scene_reference(const Scene& scene) {
    return read_scene_png(captured_reference_path(scene));
}

}  // namespace pixel_test
