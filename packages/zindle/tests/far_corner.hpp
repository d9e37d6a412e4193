// Where a test puts its window: the screen's far corner, away from the windows that other tests
// open at the origin of the same server, and wholly on the screen whatever its size (reading the
// pixels of a window that reaches past the screen's edge fails).
#pragma once

namespace zindle_test {

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

// The corner for a window of this client size, inside the screen's edges by a margin that leaves
// room for a frame around it.
ScreenPoint far_corner(int width, int height);

}  // namespace zindle_test
