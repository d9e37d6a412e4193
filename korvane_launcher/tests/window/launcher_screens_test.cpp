// The launcher's real window under the test's X server, driven with real clicks (xdotool), against
// the demo release service: its screens compared with headless Chromium's screenshots of the same
// document (tools/launcher/capture_screenshots.sh), its cursor, and its draw log.
#include "launcher_fixture.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>

#include "korvane_launcher_core/install_folder.hpp"
#include "platform/process.hpp"
#include "screen_compare.hpp"

namespace {

namespace fs = std::filesystem;
using launcher_test::Comparison;
using launcher_test::Image;
using launcher_test::X11Probe;

constexpr const char* kTitle = "Korvane World Launcher";

// The buttons' centres at scale 1, in window pixels.
constexpr int kUpdateX = 441, kRunX = 543, kButtonsY = 289;
// A point of Update's background between its left border and its label.
constexpr int kUpdateFlatX = 404;

// Whether the Update button's background at scale 1 is `rgb`, within a few steps per channel: the
// screen comparison's tolerance lets the hover background (#202e42) pass for the plain (#182333).
bool update_background_is(const Image& screen, std::uint32_t rgb) {
    if (screen.width <= kUpdateFlatX || screen.height <= kButtonsY) {
        return false;
    }
    const std::uint8_t* p = screen.at(kUpdateFlatX, kButtonsY);
    const int want[3] = {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
                         static_cast<int>(rgb & 0xFF)};
    for (int c = 0; c < 3; ++c) {
        if (std::abs(p[c] - want[c]) > 4) {
            return false;
        }
    }
    return true;
}

void expect_update_background(const Image& screen, std::uint32_t rgb, const std::string& what) {
    ASSERT_FALSE(screen.rgba.empty()) << what;
    const std::uint8_t* p = screen.at(kUpdateFlatX, kButtonsY);
    EXPECT_TRUE(update_background_is(screen, rgb))
        << what << ": Update's background is " << int{p[0]} << ", " << int{p[1]} << ", " << int{p[2]}
        << ", not #" << std::hex << rgb;
}

constexpr std::uint32_t kUpdateHover = 0x202e42;

void xdotool(const std::vector<std::string>& args) {
    const auto status = platform::run_and_wait("xdotool", args);
    ASSERT_TRUE(status.has_value() && *status == 0) << "xdotool failed";
}

void click(Window w, int x, int y) {
    xdotool({"mousemove", "--window", std::to_string(w), std::to_string(x), std::to_string(y)});
    xdotool({"click", "1"});
}

std::optional<Image> read_reference(const std::string& name) {
    return launcher_test::read_png(std::string(KORVANE_SCREENS_DIR) + "/" + name + ".png");
}

// What a step waits for the window to show besides a screen like a reference: Update's background
// in a colour, a screen other than the one before (which the comparison's tolerance may let pass
// for the next).
struct Wanted {
    std::optional<std::uint32_t> update_background;
    const Image* other_than = nullptr;
    std::chrono::milliseconds timeout = std::chrono::seconds(30);
};

// Reads a named pipe until a writer has written into it and closed it, holding the reading end
// open throughout (so the writer never finds it closed), and never waiting for a writer that does
// not come. Whether that happened within the timeout.
bool drain_pipe(const fs::path& pipe, std::chrono::milliseconds timeout) {
    const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + timeout;
    bool written = false;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < until) {
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            written = true;
        } else if (n == 0 && written) {
            ended = true;
        } else {
            // No writer yet (0), or one that has not written yet.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ::close(fd);
    return ended;
}

class LauncherScreens : public launcher_test::LauncherFixture {
  protected:
    // The reference, and the failed frame written beside the build's test files for a person to
    // look at when they differ.
    void expect_screen(const Image& actual, const std::string& reference_name) {
        const auto reference = read_reference(reference_name);
        ASSERT_TRUE(reference) << reference_name;
        const Comparison c = launcher_test::compare(actual, *reference);
        if (!launcher_test::looks_the_same(c)) {
            launcher_test::write_png(reference_name + ".actual.png", actual);
        }
        EXPECT_TRUE(launcher_test::looks_the_same(c))
            << reference_name << ": " << c.differing << " pixels differ, " << c.differing_flat
            << " of them away from edges and glyphs; the frame is in " << fs::current_path().string() << "/"
            << reference_name << ".actual.png";
    }

    void SetUp() override {
        LauncherFixture::SetUp();
        if (!IsSkipped()) {
            ASSERT_NE(probe_.display(), nullptr) << "cannot connect to the X server";
        }
    }

    // The window's image once it looks like the reference and shows what `wanted` asks, which the
    // launcher draws when it gets to it; the last image after the timeout, for expect_screen.
    Image screen_like(Window w, const std::string& reference_name, const Wanted& wanted = {}) {
        const auto reference = read_reference(reference_name);
        if (!reference) {
            return probe_.capture(w);
        }
        return probe_.wait_for_image(
            w,
            [&](const Image& image) {
                return launcher_test::looks_the_same(launcher_test::compare(image, *reference)) &&
                       (!wanted.update_background ||
                        update_background_is(image, *wanted.update_background)) &&
                       (wanted.other_than == nullptr || image.rgba != wanted.other_than->rgba);
            },
            wanted.timeout);
    }

    Window open_window(launcher_test::ChildProcess& launcher) {
        const Window w = probe_.wait_for_window(kTitle);
        EXPECT_NE(w, 0u) << launcher.err();
        return w;
    }

    X11Probe probe_;
};

std::size_t draw_lines(const std::string& err) {
    std::size_t n = 0;
    for (auto at = err.find("[vantor-draw] resolve="); at != std::string::npos;
         at = err.find("[vantor-draw] resolve=", at + 1)) {
        ++n;
    }
    return n;
}

// The number of frames drawn once the launcher has drawn at least `n` (its draw log's lines), or
// the number drawn when the timeout ends.
std::size_t wait_for_draws(launcher_test::ChildProcess& launcher, std::size_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::size_t drawn = draw_lines(launcher.err());
    while (drawn < n && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        drawn = draw_lines(launcher.err());
    }
    return drawn;
}

// Also: an idle window draws nothing, and neither does a pointer moving over one part of the
// window, where nothing changes on screen.
TEST_F(LauncherScreens, StartMatchesChromiumAndTheDrawLogIsOnStandardError) {
    auto service = start_service();
    auto launcher = start_launcher(*service, {}, {{"KORVANE_VANTOR_DRAW_LOG", ""}});
    const Window w = open_window(*launcher);
    ASSERT_NE(w, 0u);
    expect_screen(screen_like(w, "start@1"), "start@1");
    const std::size_t start_frames = draw_lines(launcher->err());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(draw_lines(launcher->err()), start_frames) << "an idle window drew";
    // Into the window, over the footer: the hover moves there, which draws one frame and presents
    // nothing.
    xdotool({"mousemove", "--window", std::to_string(w), "300", "150"});
    const std::size_t hovered_frames = wait_for_draws(*launcher, start_frames + 1);
    EXPECT_EQ(hovered_frames, start_frames + 1) << "the hover drew no frame";
    expect_screen(probe_.capture(w), "start@1");
    for (const int x : {340, 380, 420}) {
        xdotool({"mousemove", "--window", std::to_string(w), std::to_string(x), "150"});
    }
    // Then onto Update, whose hover is drawn: once it shows, the moves before it were handled.
    xdotool(
        {"mousemove", "--window", std::to_string(w), std::to_string(kUpdateX), std::to_string(kButtonsY)});
    expect_update_background(screen_like(w, "start_hover@1", {kUpdateHover}), kUpdateHover, "Update hovered");
    EXPECT_EQ(draw_lines(launcher->err()), hovered_frames + 1) << "the pointer's motion over the footer drew";
    probe_.request_close(w);
    EXPECT_EQ(launcher->wait(), 0) << launcher->err();
    EXPECT_NE(launcher->err().find("[vantor-draw] resolve="), std::string::npos);
    EXPECT_NE(launcher->err().find(" size=620x330 scale=1.00\n"), std::string::npos);
}

// The display's scale comes from the server's Xft.dpi resource, read when the window opens.
TEST_F(LauncherScreens, StartAtScaleOneAndAHalf) {
    auto service = start_service();
    Display* display = probe_.display();
    const Atom resources = probe_.atom("RESOURCE_MANAGER");
    const std::string before = probe_.property_text(DefaultRootWindow(display), "RESOURCE_MANAGER");
    const std::string dpi = "Xft.dpi:\t144\n";
    XChangeProperty(display, DefaultRootWindow(display), resources, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(dpi.data()), static_cast<int>(dpi.size()));
    XSync(display, False);
    auto launcher = start_launcher(*service, {}, {{"KORVANE_VANTOR_DRAW_LOG", "1"}});
    const Window w = open_window(*launcher);
    const Image screen = w != 0 ? screen_like(w, "start@1.5") : Image{};
    if (before.empty()) {
        XDeleteProperty(display, DefaultRootWindow(display), resources);
    } else {
        XChangeProperty(display, DefaultRootWindow(display), resources, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(before.data()),
                        static_cast<int>(before.size()));
    }
    XSync(display, False);
    ASSERT_NE(w, 0u);
    expect_screen(screen, "start@1.5");
    probe_.request_close(w);
    EXPECT_EQ(launcher->wait(), 0) << launcher->err();
    // The window layer reports the client width at this scale as 619: 620 / 1.5 truncated to 413
    // CSS pixels, times 1.5, truncated again.
    EXPECT_NE(launcher->err().find(" size=619x330 scale=1.50\n"), std::string::npos)
        << launcher->err().substr(0, 600);
}

TEST_F(LauncherScreens, HandCursorOverTheEnabledButtonOnly) {
    auto service = start_service();
    auto launcher = start_launcher(*service);
    const Window w = open_window(*launcher);
    ASSERT_NE(w, 0u);
    expect_screen(screen_like(w, "start@1"), "start@1");
    using CursorImage = std::vector<unsigned long>;
    // The cursor once the pointer is at (x, y) and the cursor shows what `wanted` accepts and has
    // stayed so for 300 ms: the hover reaches the document in the next frame and the cursor
    // change the window in the one after, however slow the machine.
    auto cursor_at = [&](int x, int y, const std::function<bool(const CursorImage&)>& wanted) {
        xdotool({"mousemove", "--window", std::to_string(w), std::to_string(x), std::to_string(y)});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        CursorImage last = probe_.cursor_image();
        auto stable_since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            CursorImage now = probe_.cursor_image();
            if (now != last) {
                last = std::move(now);
                stable_since = std::chrono::steady_clock::now();
            } else if (wanted(last) &&
                       std::chrono::steady_clock::now() - stable_since > std::chrono::milliseconds(300)) {
                break;
            }
        }
        return last;
    };
    const auto plain = cursor_at(300, 150, [](const CursorImage&) { return true; });
    const auto update = cursor_at(kUpdateX, kButtonsY, [&](const CursorImage& c) { return c != plain; });
    // Disabled: nothing is installed.
    const auto run = cursor_at(kRunX, kButtonsY, [&](const CursorImage& c) { return c != update; });
    const auto back = cursor_at(300, 150, [&](const CursorImage& c) { return c == plain; });
    EXPECT_FALSE(plain.empty());
    EXPECT_NE(update, plain) << "the hand over Update";
    // "cursor: default" on the disabled button leaves the choice to the document, which gives the
    // text cursor over the button's label: anything but the hand.
    EXPECT_NE(run, update) << "no hand over the disabled Run";
    EXPECT_EQ(back, plain);
    probe_.request_close(w);
    EXPECT_EQ(launcher->wait(), 0) << launcher->err();
}

// Update shows the download, then the new version; Run starts it and closes the launcher.
TEST_F(LauncherScreens, UpdateDownloadsAndInstallsThenRunStartsTheGame) {
    auto service = start_service({.drip_ms = 60});
    auto launcher = start_launcher(*service);
    const Window w = open_window(*launcher);
    ASSERT_NE(w, 0u);
    expect_screen(screen_like(w, "start@1"), "start@1");

    click(w, kUpdateX, kButtonsY);
    // While the package arrives, the progress bar under the card (rows 202 to 205, x 30 to 590)
    // is filled part of the way with its determinate value's colour.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool saw_download = false;
    while (!saw_download && std::chrono::steady_clock::now() < until &&
           !fs::exists(data() / "current.json")) {
        const Image frame = probe_.capture(w);
        int filled = 0;
        for (int x = 30; x < 590; ++x) {
            const std::uint8_t* p = frame.at(x, 203);
            filled += std::abs(p[0] - 0x5b) < 12 && std::abs(p[1] - 0xd4) < 12 && std::abs(p[2] - 0xfa) < 12;
        }
        saw_download = filled > 2 && filled < 540;
    }
    EXPECT_TRUE(saw_download) << "no frame showed the download's progress";
    const auto installed_by = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(data() / "current.json") && std::chrono::steady_clock::now() < installed_by) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The pointer has rested on Update since the click.
    const Image ready = screen_like(w, "ready@1", {kUpdateHover});
    expect_screen(ready, "ready@1");
    expect_update_background(ready, kUpdateHover, "ready");
    EXPECT_EQ(service->requests(),
              (std::vector<std::string>{"/native-releases/manifest.json",
                                        "/native-releases/packages/1.0.0/korvane-world.zip"}));

    click(w, kRunX, kButtonsY);
    EXPECT_EQ(launcher->wait(std::chrono::seconds(30)), 0) << launcher->err();
    EXPECT_EQ(probe_.find_window(kTitle), 0u) << "the window is gone";
    const std::string log = launch_log();
    EXPECT_NE(log.find("working folder: " + (data() / "versions" / "1.0.0").string() + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("argument 1: --environment\nargument 2: production\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("argument 3:"), std::string::npos) << "Run passes no link";
}

// The download held at half its size, then the installation held while it writes the package's
// second file, which the test made a named pipe that blocks the write until the test reads it: each
// screen as Chromium draws it, for as long as the test wants to look.
TEST_F(LauncherScreens, DownloadingAndInstallingMatchChromium) {
    const fs::path resume = root_ / "resume-download";
    auto service = start_service({.package_size = 8 << 20, .hold_at_half = resume});
    auto launcher = start_launcher(*service);
    const Window w = open_window(*launcher);
    ASSERT_NE(w, 0u);
    expect_screen(screen_like(w, "start@1"), "start@1");
    click(w, kUpdateX, kButtonsY);
    // Away from the buttons, so that neither shows its hover.
    xdotool({"mousemove", "--window", std::to_string(w), "300", "150"});
    ASSERT_TRUE(service->wait_for_line("holding at ", std::chrono::seconds(30))) << service->error_output();
    const Image downloading = screen_like(w, "downloading@1");
    expect_screen(downloading, "downloading@1");

    // The download is past the removal of an earlier run's staging folder, and the installation
    // puts its files into this one.
    namespace layout = korvane_launcher_core::install_layout;
    const fs::path staging = data() / layout::versions_folder /
                             (std::string(layout::staging_prefix) + std::to_string(launcher->pid()));
    fs::create_directories(staging);
    const fs::path readme = staging / "README.txt";
    ASSERT_EQ(::mkfifo(readme.c_str(), 0644), 0);
    std::ofstream(resume).close();
    const Image installing = screen_like(w, "installing@1", {std::nullopt, &downloading});
    expect_screen(installing, "installing@1");

    // Reading the pipe lets the installation write the file and go on to the end.
    EXPECT_TRUE(drain_pipe(readme, std::chrono::seconds(30)));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(data() / "current.json") && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(fs::exists(data() / "current.json"));
    probe_.request_close(w);
    EXPECT_EQ(launcher->wait(), 0) << launcher->err();
}

// The pointer rests on Update from before the click until after the failure: Checking, which
// disables the button, shows it with the hover background, and so does the failure.
TEST_F(LauncherScreens, ABadManifestShowsCheckingThenTheFailureUnderTheRestingPointer) {
    auto service = start_service({.manifest_delay_ms = 8000, .bad_manifest = true});
    auto launcher = start_launcher(*service);
    const Window w = open_window(*launcher);
    ASSERT_NE(w, 0u);
    expect_screen(screen_like(w, "start@1"), "start@1");
    xdotool(
        {"mousemove", "--window", std::to_string(w), std::to_string(kUpdateX), std::to_string(kButtonsY)});
    const Image hovered = screen_like(w, "start_hover@1", {kUpdateHover});
    expect_screen(hovered, "start_hover@1");
    expect_update_background(hovered, kUpdateHover, "idle");
    xdotool({"click", "1"});
    // Checking lasts while the service holds the manifest back.
    const Image checking =
        screen_like(w, "checking_hover@1", {kUpdateHover, &hovered, std::chrono::seconds(7)});
    expect_screen(checking, "checking_hover@1");
    expect_update_background(checking, kUpdateHover, "checking");
    const Image failed = screen_like(w, "failed@1", {kUpdateHover, &checking});
    expect_screen(failed, "failed@1");
    expect_update_background(failed, kUpdateHover, "failed");
    EXPECT_EQ(service->requests(), (std::vector<std::string>{"/native-releases/manifest.json"}));
    probe_.request_close(w);
    EXPECT_EQ(launcher->wait(), 0) << launcher->err();
}

// A keyboard user: Tab reaches Update, which draws the focus ring, and Space presses it when let go.
// The window wakes for the release as for the press, so the update starts then, not at whatever
// input comes next.
TEST_F(LauncherScreens, TabShowsTheFocusRingAndSpacePressesUpdate) {
    auto service = start_service({.bad_manifest = true});
    auto launcher = start_launcher(*service);
    const Window w = open_window(*launcher);
    ASSERT_NE(w, 0u);
    expect_screen(screen_like(w, "start@1"), "start@1");
    // Keys go to the window under the pointer, which rests on the footer, where it changes nothing.
    xdotool({"mousemove", "--window", std::to_string(w), "300", "150"});
    // A row of the ring, two pixels above Update's top border.
    auto ring_drawn = [](const Image& screen) {
        const std::uint8_t* p = screen.at(kUpdateX, 270);
        return std::abs(p[0] - 0x4d) <= 4 && std::abs(p[1] - 0x90) <= 4 && std::abs(p[2] - 0xfe) <= 4;
    };
    xdotool({"key", "Tab"});
    const Image focused = probe_.wait_for_image(w, ring_drawn, std::chrono::seconds(10));
    ASSERT_TRUE(ring_drawn(focused)) << "no focus ring around Update";
    xdotool({"keydown", "space"});
    xdotool({"keyup", "space"});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (service->requests().empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(service->requests(), (std::vector<std::string>{"/native-releases/manifest.json"}));
    const Image failed = probe_.wait_for_image(w, [&](const Image& i) { return i.rgba != focused.rgba; });
    EXPECT_TRUE(failed.rgba != focused.rgba) << "the failure was not drawn";
    probe_.request_close(w);
    EXPECT_EQ(launcher->wait(), 0) << launcher->err();
}

// The launch is requested before the interface is built, so the first frame already shows it. The
// installed program is then grown by a hole of zeros, so that checking its checksum (which then
// fails) keeps the launch on the screen for many seconds without a large download.
TEST_F(LauncherScreens, AStartUpLinkShowsTheLaunchInTheFirstFrame) {
    auto service = start_service();
    install_from(*service);
    const fs::path program = data() / "versions" / "1.0.0" / "bin" / "korvane-world";
    ASSERT_TRUE(fs::is_regular_file(program));
    fs::resize_file(program, std::uintmax_t{8} << 30);
    auto launcher = start_launcher(*service, {"korvane://open/?stream=abc"});
    const Window w = open_window(*launcher);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(probe_.wait_for_first_frame(w));
    expect_screen(probe_.capture(w), "launching@1");
    probe_.request_close(w);
    EXPECT_EQ(launcher->wait(), 0) << launcher->err();
}

}  // namespace
