// Minimising and restoring as a window manager does it: WM_STATE and unmapping/mapping the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "real_window_support.hpp"
#include "x11_peer.hpp"
#include "zindle/event_loop.hpp"
#include "zindle/window_functions.hpp"

namespace {

using namespace zindle;
using zindle::testing::ChildChecks;
using zindle::testing::Peer;
using Log = std::vector<std::string>;

const std::string title = "zindle minimise test";

// Records minimise, restore and resize events in the caller's log and asks on_frame in each draw
// whether to go on. A false answer ends the loop, and so does the 3001st draw, so a window
// manager's side that makes no progress cannot keep the child running for ever.
class StateHandler : public EventHandler {
  public:
    StateHandler(Log& log, std::function<bool(const Log&)> on_frame)
        : log_(log), on_frame_(std::move(on_frame)) {}
    void update() override {}
    void draw() override {
        if (!on_frame_(log_) || ++frames_ > 3000) {
            order_quit();
        }
    }
    void resize_event(float width, float height) override {
        log_.push_back("resize " + std::to_string(int(width)) + "x" + std::to_string(int(height)));
    }
    void window_minimized_event() override { log_.push_back("minimized"); }
    void window_restored_event() override { log_.push_back("restored"); }

  private:
    // Only a reference, so the log must outlive the handler; it is read again after the loop has
    // ended.
    Log& log_;
    std::function<bool(const Log&)> on_frame_;
    int frames_ = 0;
};

// What a window manager does to iconify (IconicState, unmap) or restore (NormalState, map).
void set_state(Peer& wm, Window w, long state) {
    // Format-32 property data is handed to Xlib as C longs, whatever their size on the platform.
    // The second item is the icon window, 0 for none.
    const long value[2] = {state, 0};
    const Atom wm_state = wm.atom("WM_STATE");
    XChangeProperty(wm.display(), w, wm_state, wm_state, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value), 2);
    if (state == IconicState) {
        XUnmapWindow(wm.display(), w);
    } else {
        XMapWindow(wm.display(), w);
    }
    // Waits until the server has handled both requests, so a phase stored after this call means
    // the window's state has really changed.
    XSync(wm.display(), False);
}

void minimise_and_restore() {
    XInitThreads();  // the window manager's side runs on a thread of its own
    ChildChecks checks;
    std::atomic<int> phase{0};
    // The phases: 1 the loop runs, 2 iconified, 3 seen minimised, 4 restored.
    std::thread wm_side([&] {
        Peer wm;
        const Window w = wm.wait_for_window(title, "WM_NAME");
        // One deadline for both waits: ten seconds in total from the moment the window was found.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto wait_phase = [&](int p) {
            while (phase < p && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return phase >= p;
        };
        // Phase -1 makes the frame predicate false, so the loop ends and the log checks below
        // report the failure.
        if (w == 0 || !wait_phase(1)) {
            phase = -1;
            return;
        }
        set_state(wm, w, NormalState);  // managed: nothing to report
        set_state(wm, w, IconicState);
        phase = 2;
        if (!wait_phase(3)) {
            phase = -1;
            return;
        }
        set_state(wm, w, NormalState);
        phase = 4;
    });

    // Written on the loop's thread through the handler and read here only after the loop has
    // returned.
    Log log;
    Log at_minimised;
    WindowConf conf;
    conf.title = title;
    conf.width = 620;
    conf.height = 330;
    conf.window_resizable = false;
    start_event_loop(conf, [&]() -> std::unique_ptr<EventHandler> {
        return std::make_unique<StateHandler>(log, [&](const Log& seen) {
            const auto has = [&](const char* entry) {
                return std::find(seen.begin(), seen.end(), entry) != seen.end();
            };
            // Phase 1 is set in the first draw, so the window's state is left alone until the loop
            // is drawing.
            if (phase == 0) {
                phase = 1;
            } else if (phase == 2 && has("minimized") && has("resize 1x1")) {
                // The copy must be taken before phase 3 lets the other thread restore the window,
                // or entries from the restoring could slip in.
                at_minimised = seen;
                checks.check(screen_size() == std::make_pair(1.0f, 1.0f),
                             "screen size 1 by 1 while minimised");
                phase = 3;
            }
            // The full size must be the last entry, not just present, so the loop runs on until
            // the resize that follows the restoring.
            return phase >= 0 && !(phase == 4 && has("restored") && seen.back() == "resize 620x330");
        });
    });
    // The thread uses phase by reference, and finish ends the process at once, so it has to be
    // done by now.
    wm_side.join();
    checks.check(at_minimised == Log{"minimized", "resize 1x1"},
                 "minimising reports once, then the 1 by 1 size");
    const Log expected{"minimized", "resize 1x1", "restored", "resize 620x330"};
    checks.check(log == expected, "restoring reports once, then the full size");
    // Prints the log only on a mismatch; otherwise the loop runs over an empty one.
    for (const auto& entry : log == expected ? Log{} : log) {
        std::fprintf(stderr, "  got: %s\n", entry.c_str());
    }
    checks.check(screen_size() == std::make_pair(620.0f, 330.0f), "screen size back to 620 by 330");
    checks.finish();
}

TEST(RealWindowMinimizeDeathTest, TheWindowManagersIconicStateReportsMinimisedAndOneByOne) {
    if (!zindle::testing::have_display()) {
        GTEST_SKIP() << "no X display";
    }
    // This style runs the test binary afresh for the child, so the window layer and Xlib start
    // there without state from the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(minimise_and_restore(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
