// The real launcher executable on the test's X server: its window as other clients see it.
#include "x11_probe.hpp"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "korvane_launcher/launcher_window.hpp"
#include "launcher_process.hpp"

namespace {

namespace fs = std::filesystem;
using launcher_test::ChildProcess;
using launcher_test::X11Probe;

constexpr const char* kTitle = "Korvane World Launcher";

// Gives each test an empty folder of its own, which holds the launcher's data and its captured
// output. A launcher held in the test's body is destroyed, and so killed if still running, before
// TearDown removes the folder.
class LauncherWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!launcher_test::have_display()) {
            GTEST_SKIP() << "needs an X server (DISPLAY)";
        }
        // The process id keeps test programs running at the same time apart; the removal clears
        // what an earlier process with the same id may have left.
        root_ = fs::temp_directory_path() / ("launcher-window-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::unique_ptr<ChildProcess> start_launcher() {
        return std::make_unique<ChildProcess>(
            KORVANE_LAUNCHER_EXECUTABLE, std::vector<std::string>{},
            std::map<std::string, std::string>{{"HALVARO_LAUNCHER_DIR", (root_ / "data").string()}}, root_);
    }

    fs::path root_;
};

TEST_F(LauncherWindow, FixedSizeTitleAndIconsAndClosingEndsWithStatusZero) {
    auto launcher = start_launcher();
    ASSERT_TRUE(launcher->started());
    X11Probe probe;
    const Window w = probe.wait_for_window(kTitle);
    ASSERT_NE(w, 0u) << launcher->err();
    // The window is mapped before its properties are all set; by its first frame they are.
    ASSERT_TRUE(probe.wait_for_first_frame(w));

    const auto attributes = probe.attributes(w);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->width, 620);
    EXPECT_EQ(attributes->height, 330);
    EXPECT_EQ(probe.property_text(w, "_NET_WM_NAME"), kTitle);
    // Desktops group and name windows by their class, and find the program behind a window that
    // stops answering by its process id, valid on the machine named beside it.
    using namespace std::string_literals;
    // WM_CLASS holds two strings, each ended by a null byte. The s suffix keeps both in the
    // comparison, where a plain literal would stop at the first null.
    EXPECT_EQ(probe.property_text(w, "WM_CLASS"), "korvane-launcher\0korvane-launcher\0"s);
    EXPECT_EQ(probe.property_longs(w, "_NET_WM_PID"), std::vector<long>{launcher->pid()});
    // One byte less than the array is offered, so the name stays terminated even if it is cut
    // short.
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(probe.property_text(w, "WM_CLIENT_MACHINE"), host);

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(probe.display(), w, &hints, &supplied));
    // The sizes count only when their flags are set; equal minimum and maximum are what tell a
    // window manager that the window cannot be resized.
    EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_EQ(hints.min_width, 620);
    EXPECT_EQ(hints.max_width, 620);
    EXPECT_EQ(hints.min_height, 330);
    EXPECT_EQ(hints.max_height, 330);

    // Three icons, 16, 32 and 64 pixels, each width, height and ARGB pixels: the launcher's own.
    const std::vector<long> icons = probe.property_longs(w, "_NET_WM_ICON");
    // 6 + 256 + 1024 + 4096 = 5382 values. A wrong count ends the test here, before the loop
    // indexes by these sizes.
    ASSERT_EQ(icons.size(), 3u * 2 + 16 * 16 + 32 * 32 + 64 * 64);
    const zindle::WindowIcon ours = korvane_launcher::launcher_window_icon();
    // Start of the current icon in the flat list: 0, then 258, then 1284.
    std::size_t at = 0;
    for (const auto& [size, pixels] :
         {std::pair{16, &ours.small}, std::pair{32, &ours.medium}, std::pair{64, &ours.big}}) {
        EXPECT_EQ(icons[at], size);
        EXPECT_EQ(icons[at + 1], size);
        // For size 16 this is pixel 8 * 16 + 8 = 136, whose four bytes in the launcher's own icon
        // start at 544.
        const std::size_t centre = static_cast<std::size_t>(size / 2 * size + size / 2);
        const std::uint8_t* rgba = &(*pixels)[centre * 4];
        // Xlib hands 32-bit items over as longs, which may be wider and carry a copied sign bit
        // when alpha is high; the mask leaves the 32 bits to compare.
        const unsigned long argb = static_cast<unsigned long>(icons[at + 2 + centre]) & 0xFFFFFFFFul;
        EXPECT_EQ(argb,
                  (static_cast<unsigned long>(rgba[3]) << 24) | (rgba[0] << 16) | (rgba[1] << 8) | rgba[2])
            << size;
        // The first pixel after width and height is the top left one, and its top byte is alpha.
        EXPECT_EQ(icons[at + 2] & 0xFF000000l, 0) << "rounded corner of the " << size << " icon";
        at += 2 + static_cast<std::size_t>(size * size);
    }

    // The exit is awaited before standard error is read, so the check for silence covers the
    // shutdown too.
    probe.request_close(w);
    EXPECT_EQ(launcher->wait(), 0);
    EXPECT_EQ(launcher->err(), "");
}

// Calls the icon function directly, with no window or child process, so it also runs where there
// is no X server.
TEST(LauncherIcons, StraightAlphaBrandMarkAtThreeSizes) {
    const zindle::WindowIcon icon = korvane_launcher::launcher_window_icon();
    for (const auto& [size, pixels] :
         {std::pair{16, &icon.small}, std::pair{32, &icon.medium}, std::pair{64, &icon.big}}) {
        ASSERT_EQ(pixels->size(), static_cast<std::size_t>(size * size * 4));
        EXPECT_EQ((*pixels)[3], 0) << "the corner lies outside the rounded square";
        // Byte offset of the middle row's first pixel: for size 16, 8 * 16 * 4 = 512, with blue at
        // 514 and alpha at 515.
        const std::size_t centre_row = static_cast<std::size_t>(size / 2 * size) * 4;
        EXPECT_EQ((*pixels)[centre_row + 3], 255) << "the left edge of the middle row is opaque border";
        EXPECT_EQ((*pixels)[centre_row + 2], 0xff) << "and light blue";
    }
}

}  // namespace
