// Files dropped on the window by another program speaking XDND as a drag source.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "real_window_support.hpp"
#include "x11_peer.hpp"
#include "zindle/event_loop.hpp"
#include "zindle/window_functions.hpp"

namespace {

using namespace zindle;
using zindle::testing::ChildChecks;
using zindle::testing::Peer;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The drag source looks the window up by this title, so each WindowConf below must carry the same
// string or wait_for_window has nothing to find.
const std::string title = "zindle drop test";

// Keeps the loop running while on_frame returns true. The frame cap stops the loop if the drag
// source gets stuck: the 3001st draw orders the quit, about 50 s at 60 frames per second, well
// above the roughly 15 s of message waits in drag_files.
class FrameHandler : public EventHandler {
  public:
    explicit FrameHandler(std::function<bool()> on_frame) : on_frame_(std::move(on_frame)) {}
    void update() override {}
    void draw() override {
        if (!on_frame_() || ++frames_ > 3000) {
            order_quit();
        }
    }

  private:
    std::function<bool()> on_frame_;
    int frames_ = 0;
};

// Builds a file URI with an empty host by percent-encoding the path byte by byte, keeping slashes
// as separators. "notes and #1.txt" becomes "notes%20and%20%231.txt", and a UTF-8 e-acute becomes
// "%C3%A9".
std::string file_uri(const fs::path& path) {
    std::string uri = "file://";
    // The bytes are taken as unsigned because std::isalnum is undefined for negative values, and a
    // sign-extended 0xC3 would print as more than two hex digits.
    for (const unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
            uri += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the terminator.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

// What the drag source saw, written on its thread and read by the test after the join. The
// defaults stand for "nothing happened": an empty optional means that the wait for that reply ran
// out, and the answered_ flags are true when the window replied to a message it should have
// ignored.
struct DragOutcome {
    long aware_version = 0;
    bool answered_newer_version = false;
    bool answered_non_owner = false;
    bool answered_forged_source = false;
    std::optional<XClientMessageEvent> status, finished;
    std::optional<XClientMessageEvent> refusing_status, refusing_finished;
    Window target = 0;
    Atom copy = 0;
    int pieces = 0;
};

// The drag source's side: hostile messages first, then a proper drag and drop of a file list,
// then a drag that offers no file list.
DragOutcome drag_files(const std::string& uri_list) {
    DragOutcome out;
    Peer source;
    const Window target = source.wait_for_window(title, "XdndAware");
    out.target = target;
    // Without a target the remaining defaults are returned, so the checks fail one by one instead
    // of messages being sent to window 0.
    if (target == 0) {
        return out;
    }
    zindle::testing::Observer looker;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Reads one 32-bit item. Xlib hands format 32 data back as an array of long, even where long
    // has 64 bits, hence the cast below. data stays null if the property is absent.
    XGetWindowProperty(looker.display(), target, XInternAtom(looker.display(), "XdndAware", False), 0, 1,
                       False, XA_ATOM, &type, &format, &items, &remaining, &data);
    if (data != nullptr) {
        out.aware_version = *reinterpret_cast<const long*>(data);
        XFree(data);
    }

    const Atom enter = source.atom("XdndEnter"), position = source.atom("XdndPosition"),
               status = source.atom("XdndStatus"), drop = source.atom("XdndDrop"),
               finished = source.atom("XdndFinished"), uri_list_type = source.atom("text/uri-list");
    out.copy = source.atom("XdndActionCopy");
    const long me = static_cast<long>(source.window());
    // XDND packs root coordinates into one long, x in the upper 16 bits and y in the lower: 10,10
    // is 655370.
    const long at = (10L << 16) | 10L;
    source.offers[uri_list_type] = {uri_list_type, uri_list};
    source.chunk = 64;  // the list goes in pieces, as large lists do
    // The offer is in place and the selection owned before the first message, since the window
    // ignores a source that does not own the selection.
    source.own(source.atom("XdndSelection"));

    // A version above the target's own.
    source.send(target, enter, {me, 6L << 24, static_cast<long>(uri_list_type), 0, 0});
    source.send(target, position, {me, 0, at, CurrentTime, static_cast<long>(out.copy)});
    // Silence is the expected result, so a passing run waits out the full 300 ms here and in the
    // two similar waits below.
    out.answered_newer_version = source.wait_client_message(status, milliseconds(300)).has_value();

    // A window that does not own the drag's selection.
    const Window stranger = source.make_window();
    source.send(target, enter,
                {static_cast<long>(stranger), 5L << 24, static_cast<long>(uri_list_type), 0, 0});
    source.send(target, position,
                {static_cast<long>(stranger), 0, at, CurrentTime, static_cast<long>(out.copy)});
    out.answered_non_owner = source.wait_client_message(status, milliseconds(300)).has_value();

    // The real drag: more than three types, so the list is in XdndTypeList.
    const Atom types[] = {source.atom("UTF8_STRING"), source.atom("text/plain"), XA_STRING, uri_list_type};
    // Format 32 data is passed to Xlib as longs, which matches Atom. The list must be on the
    // source window before XdndEnter refers to it.
    XChangeProperty(source.display(), source.window(), source.atom("XdndTypeList"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(types), 4);
    // The top byte of the second value is the version, and bit 0 says that there are more than
    // three types. The three type slots stay zero and the file list is the fourth entry, so a
    // target that skips XdndTypeList would find nothing to accept.
    source.send(target, enter, {me, (5L << 24) | 1, 0, 0, 0});
    // Someone else's position while our drag is in progress is not answered to them.
    source.send(target, position,
                {static_cast<long>(stranger), 0, at, CurrentTime, static_cast<long>(out.copy)});
    out.answered_forged_source = source.wait_client_message(status, milliseconds(300)).has_value();
    // The same position from the real source must still be answered, which shows that the forged
    // one did not end the drag.
    source.send(target, position, {me, 0, at, CurrentTime, static_cast<long>(out.copy)});
    out.status = source.wait_client_message(status, milliseconds(3000));
    source.send(target, drop, {me, 0, CurrentTime, 0, 0});
    out.finished = source.wait_client_message(finished, milliseconds(5000));
    // Read once XdndFinished has arrived, when the transfer is over, and before the next drag
    // starts.
    out.pieces = source.pieces_served;

    // A drag of text only: refused.
    source.send(target, enter, {me, 5L << 24, static_cast<long>(source.atom("UTF8_STRING")), 0, 0});
    // XdndTypeList on the source window still names a file list from the previous drag. Bit 0 of
    // the enter message is clear this time, so the window has to go by the slots, which hold only
    // UTF8_STRING.
    source.send(target, position, {me, 0, at, CurrentTime, static_cast<long>(out.copy)});
    out.refusing_status = source.wait_client_message(status, milliseconds(3000));
    // The drop is sent in spite of the refusal, to see that the window still closes the exchange
    // with an XdndFinished whose accepted bit is clear.
    source.send(target, drop, {me, 0, CurrentTime, 0, 0});
    out.refusing_finished = source.wait_client_message(finished, milliseconds(3000));
    return out;
}

// Runs in the death test's child process: the loop stays on the main thread while drag_files plays
// the other program on a second one. The results are compared after both have ended.
void dropped_files_are_collected() {
    // Has to come before any other Xlib call in the process.
    XInitThreads();  // the drag source runs on a thread of its own
    ChildChecks checks;
    const fs::path dir = fs::temp_directory_path() / ("zindle-drop-" + std::to_string(getpid()));
    fs::create_directories(dir / "a folder");
    const fs::path first = dir / "notes and #1.txt";
    const fs::path second = dir / "\xC3\xA9t\xC3\xA9.bin";
    std::ofstream(first) << "first file";
    // The explicit length matters: the literal starts with a zero byte, so without it the string
    // would be empty.
    std::ofstream(second, std::ios::binary) << std::string("\x00\x01\xFF", 3);
    // Of these entries just first and second should be collected. The comment line, the web
    // address, the folder, the missing file and the URI naming another host must be skipped
    // without stopping the reading of the list, which is why second stands last.
    const std::string uri_list = "# from a file manager\r\n" + file_uri(first) + "\r\n" +
                                 "https://example.org/page.html\r\n" + file_uri(dir / "a folder") + "\r\n" +
                                 file_uri(dir / "missing") + "\r\n" + "file://elsewhere" + first.string() +
                                 "\r\n" + file_uri(second) + "\r\n";

    std::atomic<bool> done{false};
    DragOutcome outcome;
    std::thread source([&] {
        outcome = drag_files(uri_list);
        // Set after outcome is complete, as it lets the handler end the loop.
        done = true;
    });
    WindowConf conf;
    conf.title = title;
    conf.width = 200;
    conf.height = 100;
    start_event_loop(conf, [&]() -> std::unique_ptr<EventHandler> {
        return std::make_unique<FrameHandler>([&] { return !done; });
    });
    // If the frame cap ended the loop, the source may still be waiting for replies. Joining first
    // makes outcome complete and free of races when it is read below.
    source.join();

    checks.check(outcome.target != 0, "the window is marked as a drop target");
    checks.check(outcome.aware_version == 5,
                 "XdndAware version 5, got " + std::to_string(outcome.aware_version));
    checks.check(!outcome.answered_newer_version, "a newer protocol version is ignored");
    checks.check(!outcome.answered_non_owner, "a sender without the drag's selection is ignored");
    checks.check(!outcome.answered_forged_source, "a position naming another source is ignored");
    // XdndStatus carries the target window in l[0], the accept flag in bit 0 of l[1] and the
    // action in l[4]. XdndFinished, checked next, has its action in l[2].
    checks.check(outcome.status && static_cast<Window>(outcome.status->data.l[0]) == outcome.target &&
                     (outcome.status->data.l[1] & 1) == 1 &&
                     static_cast<Atom>(outcome.status->data.l[4]) == outcome.copy,
                 "a file list is accepted for copying");
    checks.check(outcome.finished && (outcome.finished->data.l[1] & 1) == 1 &&
                     static_cast<Atom>(outcome.finished->data.l[2]) == outcome.copy,
                 "the drop is reported finished and accepted");
    // With 64 bytes to a piece, four or more pieces mean a list longer than 192 bytes.
    checks.check(outcome.pieces > 3, "the file list came in pieces: " + std::to_string(outcome.pieces));
    checks.check(outcome.refusing_status && (outcome.refusing_status->data.l[1] & 1) == 0 &&
                     outcome.refusing_status->data.l[4] == None,
                 "a drag without a file list is refused");
    checks.check(outcome.refusing_finished && (outcome.refusing_finished->data.l[1] & 1) == 0,
                 "its drop is finished as not accepted");

    checks.check(dropped_file_count() == 2,
                 "two readable local files, got " + std::to_string(dropped_file_count()));
    checks.check(dropped_file_path(0) == first, "first path: " + dropped_file_path(0).value_or("").string());
    checks.check(
        dropped_file_bytes(0) == std::vector<std::uint8_t>{'f', 'i', 'r', 's', 't', ' ', 'f', 'i', 'l', 'e'},
        "first contents");
    checks.check(dropped_file_path(1) == second,
                 "second path: " + dropped_file_path(1).value_or("").string());
    checks.check(dropped_file_bytes(1) == std::vector<std::uint8_t>{0x00, 0x01, 0xFF}, "second contents");
    // Cleaning up comes before finish, which ends the process.
    fs::remove_all(dir);
    checks.finish();
}

// A drop that arrives while the program is still starting (before its handler exists) is
// answered when the loop starts; its files must not be thrown away with the start-up messages.
void a_drop_during_start_up_is_kept() {
    XInitThreads();
    ChildChecks checks;
    const fs::path dir = fs::temp_directory_path() / ("zindle-early-drop-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "early.txt";
    std::ofstream(file) << "early";

    std::atomic<bool> sent{false};
    std::atomic<bool> done{false};
    std::optional<XClientMessageEvent> finished;
    std::thread source([&] {
        Peer peer;
        const Window target = peer.wait_for_window(title, "XdndAware");
        if (target != 0) {
            const Atom uri_list_type = peer.atom("text/uri-list");
            const long me = static_cast<long>(peer.window());
            peer.offers[uri_list_type] = {uri_list_type, file_uri(file) + "\r\n"};
            peer.own(peer.atom("XdndSelection"));
            // Enter, position and drop go out back to back without waiting for XdndStatus, because
            // the window cannot answer until its loop runs.
            peer.send(target, peer.atom("XdndEnter"), {me, 5L << 24, static_cast<long>(uri_list_type), 0, 0});
            peer.send(
                target, peer.atom("XdndPosition"),
                {me, 0, (10L << 16) | 10L, CurrentTime, static_cast<long>(peer.atom("XdndActionCopy"))});
            peer.send(target, peer.atom("XdndDrop"), {me, 0, CurrentTime, 0, 0});
            // Releases the handler's factory below. Waiting for XdndFinished first would stall
            // both sides, as the reply depends on the loop starting.
            sent = true;
            finished = peer.wait_client_message(peer.atom("XdndFinished"), milliseconds(10000));
        }
        // Repeated for the case where no window was found, so that the factory does not sit out
        // its 30 seconds.
        sent = true;
        done = true;
    });
    WindowConf conf;
    conf.title = title;
    conf.width = 200;
    conf.height = 100;
    start_event_loop(conf, [&]() -> std::unique_ptr<EventHandler> {
        // Starting takes until the whole drop has been sent.
        const auto give_up_at = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Holds up start-up on the main thread. The window must already exist and be marked
        // XdndAware by now, or the peer could not find it while this waits.
        while (!sent && std::chrono::steady_clock::now() < give_up_at) {
            std::this_thread::sleep_for(milliseconds(5));
        }
        return std::make_unique<FrameHandler>([&] { return !done; });
    });
    source.join();

    checks.check(finished && (finished->data.l[1] & 1) == 1, "the drop is reported finished and accepted");
    checks.check(dropped_file_count() == 1, "one dropped file, got " + std::to_string(dropped_file_count()));
    checks.check(dropped_file_path(0) == file, "its path: " + dropped_file_path(0).value_or("").string());
    checks.check(dropped_file_bytes(0) == std::vector<std::uint8_t>{'e', 'a', 'r', 'l', 'y'}, "its contents");
    fs::remove_all(dir);
    checks.finish();
}

TEST(RealWindowDropDeathTest, ADropWhileTheWindowStartsIsKept) {
    if (!zindle::testing::have_display()) {
        GTEST_SKIP() << "no X display";
    }
    // The threadsafe style runs the test binary anew for the child, so XInitThreads and the source
    // thread start in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(a_drop_during_start_up_is_kept(), ::testing::ExitedWithCode(0), "");
}

TEST(RealWindowDropDeathTest, FilesDroppedByAnotherProgramAreCollected) {
    if (!zindle::testing::have_display()) {
        GTEST_SKIP() << "no X display";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(dropped_files_are_collected(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
