// The clipboard through the X server's CLIPBOARD selection, against another client.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "real_window_support.hpp"
#include "zindle/event_loop.hpp"
#include "zindle/window_functions.hpp"

namespace {

using namespace zindle;
using zindle::testing::ChildChecks;

const std::string ours = "h\xC3\xA9llo \xF0\x9F\x98\x80";
const std::string theirs = "from another program \xE2\x82\xAC";

// Another program: owns CLIPBOARD with `theirs` and answers requests on a thread of its own.
class OtherOwner {
  public:
    OtherOwner() : display_(XOpenDisplay(nullptr)) {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        XSync(display_, False);
        thread_ = std::thread([this] { serve(); });
    }
    ~OtherOwner() {
        stop_ = true;
        thread_.join();
        XCloseDisplay(display_);
    }
    void give_up() {
        give_up_ = true;
        while (give_up_) {
            std::this_thread::yield();
        }
    }

  private:
    void serve() {
        while (!stop_) {
            if (give_up_) {
                XSetSelectionOwner(display_, clipboard_, None, CurrentTime);
                XSync(display_, False);
                give_up_ = false;
            }
            XEvent event;
            if (!XCheckTypedEvent(display_, SelectionRequest, &event)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            reply.xselection.property = None;
            if (request.target == utf8_) {
                XChangeProperty(display_, request.requestor, request.property, utf8_, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(theirs.data()),
                                static_cast<int>(theirs.size()));
                reply.xselection.property = request.property;
            }
            XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
            XFlush(display_);
        }
    }

    Display* display_;
    Window window_ = 0;
    Atom clipboard_ = 0;
    Atom utf8_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> give_up_{false};
};

class FrameHandler : public EventHandler {
  public:
    explicit FrameHandler(std::function<bool(int)> on_frame) : on_frame_(std::move(on_frame)) {}
    void update() override {}
    void draw() override {
        if (!on_frame_(frame_++) || frame_ > 600) {
            order_quit();
        }
    }

  private:
    std::function<bool(int)> on_frame_;
    int frame_ = 0;
};

void clipboard_round_trips() {
    ChildChecks checks;
    zindle::testing::Observer reader;
    const Window reader_window =
        XCreateSimpleWindow(reader.display(), DefaultRootWindow(reader.display()), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(reader.display(), "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(reader.display(), "UTF8_STRING", False);
    const Atom property = XInternAtom(reader.display(), "READ_BACK", False);
    std::optional<OtherOwner> other;
    other.emplace();
    bool asked = false;
    std::optional<std::string> read_back;

    WindowConf conf;
    conf.title = "zindle clipboard test";
    conf.width = 64;
    conf.height = 64;
    start_event_loop(conf, [&]() -> std::unique_ptr<EventHandler> {
        return std::make_unique<FrameHandler>([&](int frame) {
            if (frame == 0) {
                checks.check(clipboard_get() == theirs, "text of another program's clipboard");
                other->give_up();
                checks.check(!clipboard_get().has_value(), "nothing while nobody owns the clipboard");
                checks.check(clipboard_set(ours), "clipboard_set");
                checks.check(clipboard_get() == ours, "our own text read back unchanged");
                checks.check(clipboard_set("") && clipboard_get() == "", "an empty text");
                checks.check(clipboard_set(ours), "clipboard_set again");
                return true;
            }
            if (!asked) {
                // Another program asks for our text; the run loop's pump answers.
                XConvertSelection(reader.display(), clipboard, utf8, property, reader_window, CurrentTime);
                XFlush(reader.display());
                asked = true;
                return true;
            }
            XEvent event;
            if (!XCheckTypedWindowEvent(reader.display(), reader_window, SelectionNotify, &event)) {
                return true;
            }
            read_back = reader.text_property(reader_window, "READ_BACK", "UTF8_STRING");
            return false;
        });
    });
    checks.check(read_back == ours, "another program reads our text: " + read_back.value_or("(nothing)"));
    other.reset();
    checks.finish();
}

TEST(RealWindowClipboardDeathTest, TextCrossesBetweenProgramsUnchanged) {
    if (!zindle::testing::have_display()) {
        GTEST_SKIP() << "no X display";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(clipboard_round_trips(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
