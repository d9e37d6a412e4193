// The window on a real X server with Mesa's OpenGL: geometry and hints, the context, the entry
// points, read-back of a cleared frame, injected input and the close button path.
#include <gtest/gtest.h>

#include <GL/glcorearb.h>

#include <fmt/format.h>
#include <chrono>
#include <cmath>

#include "far_corner.hpp"
#include "gl_recorder.hpp"
#include "real_window_support.hpp"
#include "zindle/event_loop.hpp"
#include "zindle/graphics/gl/gl_entry_points.hpp"
#include "zindle/graphics/gl/gl_state_cache.hpp"
#include "zindle/window_functions.hpp"

namespace {

using namespace zindle;
using zindle::testing::ChildChecks;
using zindle::testing::Observer;

const std::string title = "zindle window test";

// The settings shared by the tests here; a test that needs another title changes its own copy.
WindowConf launcher_conf() {
    WindowConf conf;
    conf.title = title;
    conf.width = 620;
    conf.height = 330;
    conf.high_dpi = true;
    conf.window_resizable = false;
    conf.sample_count = 0;  // exact pixels for read-back
    return conf;
}

// Calls `on_frame` with the frame number in every draw; ends the loop after `limit` frames.
class FrameHandler : public EventHandler {
  public:
    FrameHandler(std::function<void(int)> on_frame, int limit)
        : on_frame_(std::move(on_frame)), limit_(limit) {}
    void update() override {}
    void draw() override {
        // The callback gets the number before it is raised: with a limit of 4 it sees frames 0 to
        // 3, and the quit is ordered in the draw of frame 3.
        on_frame_(frame_++);
        if (frame_ >= limit_) {
            order_quit();
        }
    }

  protected:
    std::function<void(int)> on_frame_;
    int frame_ = 0;
    int limit_;
};

// Finds the window through the second connection. A count other than one is recorded as a failed
// check but does not stop the caller, which gets 0 when there is none.
Window our_window(Observer& observer, ChildChecks& checks) {
    const auto windows = observer.windows_named(title);
    checks.check(windows.size() == 1, fmt::format("one window titled {}, found {}", title, windows.size()));
    return windows.empty() ? 0 : windows[0];
}

// Runs in the child. The entry points are checked before the handler exists, hints, context, cache
// and back buffer in frame 0, and the picture held by the server in frame 3. Failures are gathered
// in checks and become the exit status.
void window_opens_with_hints_context_and_cleared_frame() {
    ChildChecks checks;
    Observer observer;
    // As bytes these are 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153, the values both
    // read-backs compare with.
    float expected[3] = {0.2f, 0.4f, 0.6f};
    start_event_loop(launcher_conf(), [&]() -> std::unique_ptr<EventHandler> {
        // The entry points are loaded before the application starts.
        const auto& table = gl::gl_entry_points();
        int loaded = 0;
// The entry-point list expands this once per name, so loaded ends as the number of non-null
// pointers. The expected 125 has to change together with that list.
#define ZINDLE_COUNT_LOADED(name, ...) loaded += table.name != nullptr ? 1 : 0;
        ZINDLE_GL_ENTRY_POINTS(ZINDLE_COUNT_LOADED)
#undef ZINDLE_COUNT_LOADED
        checks.check(loaded == 125, fmt::format("125 entry points loaded, got {}", loaded));
        // The callback outlives the lambda that creates it, so it may refer to checks, observer
        // and expected, which live in the function, but not to table or loaded.
        return std::make_unique<FrameHandler>(
            [&](int frame) {
                if (frame == 0) {
                    const Window w = our_window(observer, checks);
                    Window root = 0;
                    int x = 0;
                    int y = 0;
                    unsigned int width = 0;
                    unsigned int height = 0;
                    unsigned int border = 0;
                    unsigned int depth = 0;
                    // The size as the server knows it; the next check asks the same of the window
                    // layer's own record.
                    XGetGeometry(observer.display(), w, &root, &x, &y, &width, &height, &border, &depth);
                    checks.check(width == 620 && height == 330,
                                 fmt::format("620 by 330, got {}x{}", width, height));
                    checks.check(screen_size() == std::pair<float, float>{620, 330},
                                 "screen_size 620 by 330");
                    checks.check(observer.text_property(w, "_NET_WM_NAME", "UTF8_STRING") == title,
                                 "_NET_WM_NAME");
                    XClassHint hint{};
                    // The class string is looked at only when the call succeeded, since the hint's
                    // pointers stay null otherwise.
                    checks.check(XGetClassHint(observer.display(), w, &hint) &&
                                     std::string(hint.res_class) == "ZINDLEAPP",
                                 "WM_CLASS ZINDLEAPP");
                    XSizeHints size{};
                    long supplied = 0;
                    XGetWMNormalHints(observer.display(), w, &size, &supplied);
                    // Both flags must be present for the limits to count; equal minimum and
                    // maximum are what make the window fixed in size.
                    checks.check((size.flags & (PMinSize | PMaxSize)) == (PMinSize | PMaxSize) &&
                                     size.min_width == 620 && size.max_width == 620 &&
                                     size.min_height == 330 && size.max_height == 330,
                                 "fixed size hints");
                    // Each icon is stored as width, height and then one item per pixel: 2 + 16 *
                    // 16, 2 + 32 * 32 and 2 + 64 * 64, together 5382 items.
                    checks.check(observer.property_items(w, "_NET_WM_ICON") == 3 * 2 + 256 + 1024 + 4096,
                                 "three icons in _NET_WM_ICON");
                    checks.check(!observer.windows_named("zindle message window").empty(),
                                 "the helper window");
                    // Away from other tests' windows at the origin, so that nothing covers it.
                    const zindle_test::ScreenPoint corner = zindle_test::far_corner(620, 330);
                    XMoveWindow(observer.display(), w, corner.x, corner.y);
                    XRaiseWindow(observer.display(), w);
                    // The move and the raise must be done before frame 3 reads the window, because
                    // the contents of covered parts of a window are undefined in an image taken
                    // from it.
                    XSync(observer.display(), False);

                    const std::string version = reinterpret_cast<const char*>(gl::glGetString(GL_VERSION));
                    // Starts at 0 because the profile mask can be queried only from 3.2 on. An
                    // older context leaves it 0 and fails the check below, which is how a major
                    // version of 3 is narrowed to 3.2 or later.
                    GLint profile = 0;
                    gl::glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
                    GLint major = 0;
                    gl::glGetIntegerv(GL_MAJOR_VERSION, &major);
                    std::fprintf(stderr, "GL_VERSION %s\n", version.c_str());
                    checks.check(major >= 3 && (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0,
                                 "a core context of version 3.2 or later: " + version);

                    // The cache skips a redundant bind: count calls through the entry-point table.
                    const gl::GlEntryPoints real = gl::gl_entry_points();
                    gl::testing::GlRecorder recorder;
                    recorder.install();
                    // The recorder only counts; the calls must still reach the driver through the
                    // saved table, as the buffer name and the binding read below are real answers.
                    recorder.forward_to(real);
                    GLuint buffer = 0;
                    gl::glGenBuffers(1, &buffer);
                    gl::GlStateCache cache;
                    cache.bind_buffer_cached(GL_ARRAY_BUFFER, buffer, std::nullopt);
                    // The same buffer on the same target, so this call should not reach
                    // glBindBuffer.
                    cache.bind_buffer_cached(GL_ARRAY_BUFFER, buffer, std::nullopt);
                    GLint bound = 0;
                    gl::glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
                    // The count shows that one bind was skipped, and the binding read from the
                    // driver shows that the skipping left the right buffer bound.
                    checks.check(recorder.count("glBindBuffer") == 1 && bound == static_cast<GLint>(buffer),
                                 "one glBindBuffer for two cached binds");
                    cache.bind_buffer_cached(GL_ARRAY_BUFFER, 0, std::nullopt);
                    gl::glDeleteBuffers(1, &buffer);
                    // Puts the saved table back while the recorder still exists; later frames call
                    // through it.
                    gl::set_gl_entry_points(real);
                }
                // Repeated in every frame, since the contents of the back buffer are undefined
                // after a swap.
                gl::glViewport(0, 0, 620, 330);
                gl::glClearColor(expected[0], expected[1], expected[2], 1.0f);
                gl::glClear(GL_COLOR_BUFFER_BIT);
                if (frame == 0) {
                    unsigned char px[4] = {};
                    // Reads the centre, 620 / 2 and 330 / 2, from the back buffer before this
                    // frame is swapped.
                    gl::glReadPixels(310, 165, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
                    checks.check(px[0] == 51 && px[1] == 102 && px[2] == 153,
                                 fmt::format("back buffer clear colour, got {} {} {}", px[0], px[1], px[2]));
                }
                if (frame == 3) {
                    // What the X server shows after the earlier swaps.
                    const Window w = our_window(observer, checks);
                    XImage* image = XGetImage(observer.display(), w, 0, 0, 620, 330, AllPlanes, ZPixmap);
                    checks.check(image != nullptr, "window image");
                    if (image != nullptr) {
                        // Two opposite corners and the centre, so a picture that is shifted or
                        // does not fill the window is noticed.
                        for (const auto& [x, y] :
                             {std::pair{0, 0}, std::pair{619, 329}, std::pair{310, 165}}) {
                            const unsigned long p = XGetPixel(image, x, y);
                            // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to
                            // 7: 0x336699 gives 51, 102 and 153.
                            const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                            checks.check(r == 51 && g == 102 && b == 153,
                                         fmt::format("window pixel {},{} is {} {} {}", x, y, r, g, b));
                        }
                        XDestroyImage(image);
                    }
                }
            },
            4);
    });
    checks.finish();
}

TEST(RealWindowDeathTest, OpensFixedWithHintsACoreContextAndShowsTheClearedFrame) {
    if (!zindle::testing::have_display()) {
        GTEST_SKIP() << "no X display";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern matches the version line printed in frame 0, so a child that exits with 0
    // without having drawn still fails.
    EXPECT_EXIT(window_opens_with_hints_context_and_cleared_frame(), ::testing::ExitedWithCode(0),
                "GL_VERSION");
}

// A driver limited to OpenGL 2.1 refuses the 3.2 core context: start-up warns and goes on with 2.1.
void legacy_driver_gets_a_2_1_context() {
    ChildChecks checks;
    // Has to be set before start_event_loop creates the context. It changes only the child's
    // environment, so other tests keep the driver's full version.
    setenv("MESA_GL_VERSION_OVERRIDE", "2.1", 1);
    WindowConf conf = launcher_conf();
    conf.title = "zindle legacy context test";
    start_event_loop(conf, [&]() -> std::unique_ptr<EventHandler> {
        const std::string version = reinterpret_cast<const char*>(gl::glGetString(GL_VERSION));
        // rfind with position 0 can match only at the start, which makes this a test for the
        // prefix.
        checks.check(version.rfind("2.1", 0) == 0, "a 2.1 context: " + version);
        return std::make_unique<FrameHandler>([](int) {}, 1);
    });
    checks.finish();
}

TEST(RealWindowDeathTest, ADriverWithout32FallsBackTo21AfterAWarning) {
    if (!zindle::testing::have_display()) {
        GTEST_SKIP() << "no X display";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Anchored at both ends: the warning must be all that the child writes to standard error, so
    // any further message fails the test too.
    EXPECT_EXIT(legacy_driver_gets_a_2_1_context(), ::testing::ExitedWithCode(0),
                "^GLX: failed to create 3.2 context, trying 2.1\n$");
}

}  // namespace

#include <csignal>

namespace {

// A private X server, so that the test can set the display's DPI without touching other tests.
class PrivateServer {
  public:
    // Looks for a free display number, starting between 200 and 499 by process id and going up in
    // steps of 7 while below 600. Process 1234 tries 234, then 241, 248 and so on, which spreads
    // tests that run at the same time. The name stays empty if no server comes up.
    PrivateServer() {
        for (int n = 200 + getpid() % 300; n < 600 && name_.empty(); n += 7) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            // Either file marks the number as taken, perhaps by a server that is still starting.
            if (access(socket.c_str(), F_OK) == 0 || access(lock.c_str(), F_OK) == 0) {
                continue;
            }
            // With -noreset the server keeps its state when its last client leaves. The DPI
            // resource is written by a connection that closes before the window opens, and would
            // be lost otherwise.
            pid_ = zindle::testing::spawn({"Xvfb", ":" + std::to_string(n), "-screen", "0", "1024x768x24",
                                           "-nolisten", "tcp", "-noreset", "+extension", "GLX"});
            // Polls for the socket up to 200 times, 25 ms apart, so about five seconds.
            for (int i = 0; i < 200 && pid_ > 0; ++i) {
                if (access(socket.c_str(), F_OK) == 0) {
                    name_ = ":" + std::to_string(n);
                    break;
                }
                // With WNOHANG this returns the process id only once the server has exited, and
                // collects it at the same time.
                if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                    pid_ = -1;  // lost the race for this number
                    break;
                }
                usleep(25'000);
            }
        }
    }
    ~PrivateServer() { stop(); }
    // Before the child ends with _exit, which runs no destructors: the server holds the child's
    // standard error, which the test reads to its end.
    void stop() {
        // Does nothing the second time, so the destructor may follow an explicit stop.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Waits for the exit, so that the server's hold on standard error has ended when stop
            // returns.
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    const std::string& name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

// The order matters: the server first, then DISPLAY, then the resource on its root window, and
// only then the loop, which finds the scale already in place.
void high_dpi_follows_xft_dpi() {
    ChildChecks checks;
    PrivateServer server;
    checks.check(!server.name().empty(), "a private X server");
    // finish does not return, so the code below can count on a server name; the failed check above
    // makes the status 1.
    if (server.name().empty()) {
        checks.finish();
    }
    // Both the observer below and the window layer connect to the display named here.
    setenv("DISPLAY", server.name().c_str(), 1);
    {
        Observer observer;
        const std::string resources = "Xft.dpi:\t144\n";
        XChangeProperty(observer.display(), DefaultRootWindow(observer.display()), XA_RESOURCE_MANAGER,
                        XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()),
                        static_cast<int>(resources.size()));
        // Makes sure the property is stored before the connection closes and the window layer
        // looks for it.
        XSync(observer.display(), False);
    }
    start_event_loop(launcher_conf(), [&]() -> std::unique_ptr<EventHandler> {
        return std::make_unique<FrameHandler>(
            [&](int) {
                // 144 dots per inch against the usual 96 is a scale of 1.5.
                checks.check(dpi_scale() == 1.5f, fmt::format("scale 1.5, got {}", dpi_scale()));
                // The client stays 620 pixels wide; the size goes through whole content pixels.
                const auto [width, height] = screen_size();
                // 620 / 1.5 = 413.3 becomes 413 content pixels, and 413 * 1.5 = 619.5 becomes 619.
                // 330 / 1.5 is exactly 220, so the height comes back unchanged.
                checks.check(width == 619 && height == 330,
                             fmt::format("619 by 330, got {}x{}", width, height));
            },
            2);
    });
    server.stop();
    checks.finish();
}

TEST(RealWindowDeathTest, HighDpiScaleComesFromXftDpi) {
    if (!zindle::testing::have_display()) {
        GTEST_SKIP() << "no X display";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(high_dpi_follows_xft_dpi(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
