// The clipboard through the X server's CLIPBOARD selection, against another client.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "real_window_support.hpp"
#include "x11_peer.hpp"
#include "zindle/event_loop.hpp"
#include "zindle/window_functions.hpp"

namespace {

using namespace zindle;
using zindle::testing::ChildChecks;
using zindle::testing::Peer;

// Holds a two-byte and a four-byte UTF-8 character, and theirs adds a three-byte one, so the two
// texts together cover every multi-byte length.
const std::string ours = "h\xC3\xA9llo \xF0\x9F\x98\x80";
const std::string theirs = "from another program \xE2\x82\xAC";

// Hands each drawn frame to a callback, numbered from 0, and ends the loop once the callback
// returns false. The clipboard tests use it to run their steps on the loop's own thread.
class FrameHandler : public EventHandler {
  public:
    // The limit ends a loop whose callback never finishes. The tests below pass a larger one,
    // because frames go on being counted while the other thread works.
    explicit FrameHandler(std::function<bool(int)> on_frame, int limit = 600)
        : on_frame_(std::move(on_frame)), limit_(limit) {}
    void update() override {}
    void draw() override {
        // The callback runs first, and the counter is already raised when it meets the limit, so a
        // limit of 600 allows 601 calls, numbered 0 to 600.
        if (!on_frame_(frame_++) || frame_ > limit_) {
            order_quit();
        }
    }

  private:
    std::function<bool(int)> on_frame_;
    int frame_ = 0;
    int limit_;
};

// Two threads take turns through phase: the peer thread stores the odd values and the frame
// callback the even ones. Each side acts only on the value it waits for, so a new step needs its
// number in both places and in the callback's final comparison.
void clipboard_round_trips() {
    XInitThreads();  // the other program runs on a thread of its own
    ChildChecks checks;
    std::atomic<int> phase{0};
    // Not atomic: the peer thread writes it and this thread reads it only after the join.
    std::optional<Peer::Offer> read_back;
    // Builds a predicate that holds its own p but refers to the shared phase. Comparing with >=
    // means a waiter cannot miss its phase if the value has already moved past it.
    auto reached = [&phase](int p) { return [&phase, p] { return phase.load() >= p; }; };
    std::thread other([&] {
        Peer peer;
        const Atom clipboard = peer.atom("CLIPBOARD");
        const auto long_wait = std::chrono::seconds(20);
        peer.offers[peer.atom("UTF8_STRING")] = {peer.atom("UTF8_STRING"), theirs};
        peer.own(clipboard);
        // Stored only after the peer has taken the selection, so the loop's first read finds an
        // owner.
        phase = 1;
        // The peer has to answer requests while it waits, since the loop's clipboard_get in phase
        // 1 gets its text from this thread.
        peer.serve_until(reached(2), long_wait);
        XSetSelectionOwner(peer.display(), clipboard, None, CurrentTime);
        // Waits until the server has handled the release, so that phase 3 announces a clipboard
        // that really has no owner.
        XSync(peer.display(), False);
        phase = 3;
        peer.serve_until(reached(4), long_wait);
        // Requests anyone can forge, naming a window that does not exist and an atom that does
        // not either, must not end the program that owns the clipboard.
        for (const Atom property : {peer.atom("FORGED"), static_cast<Atom>(0x3FFFFFFF)}) {
            XEvent forged{};
            forged.xselectionrequest.type = SelectionRequest;
            // By phase 4 the loop has called clipboard_set, so the current owner is the window
            // under test.
            forged.xselectionrequest.owner = XGetSelectionOwner(peer.display(), clipboard);
            forged.xselectionrequest.requestor = static_cast<Window>(0x3FFFFFFF);
            forged.xselectionrequest.selection = clipboard;
            forged.xselectionrequest.target = peer.atom("UTF8_STRING");
            forged.xselectionrequest.property = property;
            forged.xselectionrequest.time = CurrentTime;
            // With an empty event mask the server delivers the event to the client that created
            // the window.
            XSendEvent(peer.display(), forged.xselectionrequest.owner, False, NoEventMask, &forged);
        }
        // Both forged requests reach the server before the real one below, so an answer to that
        // one shows that the program outlived them.
        XSync(peer.display(), False);
        // Another program asks for our text; the run loop's pump answers.
        read_back = peer.read(clipboard, peer.atom("UTF8_STRING"));
        // An owner that never answers, like a program holding the clipboard open.
        peer.own(clipboard);
        // From here this thread only sleeps, so requests to its window stay unanswered. The peer
        // must live until phase 6, because closing its connection would leave the clipboard
        // without an owner, which is the case phase 3 already covers.
        phase = 5;
        while (phase < 6) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    WindowConf conf;
    conf.title = "zindle clipboard test";
    conf.width = 64;
    conf.height = 64;
    start_event_loop(conf, [&]() -> std::unique_ptr<EventHandler> {
        return std::make_unique<FrameHandler>(
            [&](int) {
                if (phase == 1) {
                    checks.check(clipboard_get() == theirs, "text of another program's clipboard");
                    phase = 2;
                } else if (phase == 3) {
                    checks.check(!clipboard_get().has_value(), "nothing while nobody owns the clipboard");
                    checks.check(clipboard_set(ours), "clipboard_set");
                    checks.check(clipboard_get() == ours, "our own text read back unchanged");
                    // A missing value compares unequal to "", so this tells an empty text from no
                    // text at all.
                    checks.check(clipboard_set("") && clipboard_get() == "", "an empty text");
                    // Puts the real text back, as the peer reads the clipboard next and expects
                    // ours.
                    checks.check(clipboard_set(ours), "clipboard_set again");
                    phase = 4;
                } else if (phase == 5) {
                    checks.check(!clipboard_get().has_value(), "nothing from an owner that does not answer");
                    phase = 6;
                }
                return phase < 6;
            },
            20'000);
    });
    // Must come before the check of read_back, which the other thread fills.
    other.join();
    checks.check(read_back && read_back->data == ours,
                 "another program reads our text: " + (read_back ? read_back->data : "(nothing)"));
    checks.finish();
}

TEST(RealWindowClipboardDeathTest, TextCrossesBetweenProgramsUnchanged) {
    if (!zindle::testing::have_display()) {
        GTEST_SKIP() << "no X display";
    }
    // The child starts the test binary afresh instead of only forking, which suits code that
    // starts threads of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must exit with code 0 and must also have written this message to stderr during the
    // run.
    EXPECT_EXIT(clipboard_round_trips(), ::testing::ExitedWithCode(0), "Failed to open clipboard\n");
}

// A text several times larger than one request, with characters of every UTF-8 length.
std::string large_text(std::size_t bytes, const std::string& salt) {
    const std::string unit = salt + " h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80\n";
    std::string text;
    while (text.size() < bytes) {
        // Each unit is followed by the length reached before it, so a lost, repeated or swapped
        // piece changes the text. With the salt "ours" a unit is 21 bytes: the first pass adds it
        // and "0", making 22, and the second ends in "22". The result may run a little past the
        // wanted size, but no character is cut.
        text += unit + std::to_string(text.size());
    }
    return text;
}

// Uses the same turn-taking as the test above, with odd phases from the peer and even ones from
// the loop, but the last step, phase 7, belongs to the peer.
void large_and_latin1_texts_cross() {
    XInitThreads();  // the other program runs on a thread of its own
    ChildChecks checks;
    const std::string big_theirs = large_text(1'500'000, "theirs");
    const std::string big_ours = large_text(2'000'000, "ours");
    std::atomic<int> phase{0};
    // Filled by the peer thread alone and checked after the join, so it needs no lock.
    struct Seen {
        std::optional<Peer::Offer> targets, timestamp, utf8, text, latin1;
        int pieces_served = 0, pieces_read_utf8 = 0;
        Atom utf8_type = 0;
        std::vector<Atom> offered_targets;
        bool multiple_answered = false;
        Peer::Offer multiple_pairs, multiple_utf8, multiple_latin1;
        std::vector<long> expected_pairs;
    } seen;
    auto wait_phase = [&](int p) { return [&phase, p] { return phase.load() >= p; }; };

    std::thread other([&] {
        Peer peer;
        const Atom clipboard = peer.atom("CLIPBOARD");
        const auto long_wait = std::chrono::seconds(20);
        // Their text of 1,500,000 bytes is nearly 23 times this, well above the more than two
        // pieces checked at the end.
        peer.chunk = 64 * 1024;
        seen.utf8_type = peer.atom("UTF8_STRING");
        // The order counts, because the reply to TARGETS is compared with this list element by
        // element.
        seen.offered_targets = {
            peer.atom("TARGETS"), peer.atom("MULTIPLE"), peer.atom("TIMESTAMP"), seen.utf8_type, XA_STRING,
            peer.atom("TEXT")};
        peer.offers[peer.atom("UTF8_STRING")] = {peer.atom("UTF8_STRING"), big_theirs};
        peer.own(clipboard);
        phase = 1;
        peer.serve_until(wait_phase(2), long_wait);
        seen.pieces_served = peer.pieces_served;
        // An older program: Latin-1 only.
        peer.offers.clear();
        // The peer still owns the clipboard and only its offer changes, which must be done before
        // phase 3 lets the loop read again.
        peer.offers[XA_STRING] = {XA_STRING, "caf\xE9"};
        phase = 3;
        peer.serve_until(wait_phase(4), long_wait);
        seen.targets = peer.read(clipboard, peer.atom("TARGETS"));
        seen.timestamp = peer.read(clipboard, peer.atom("TIMESTAMP"));
        seen.utf8 = peer.read(clipboard, peer.atom("UTF8_STRING"));
        // Copied at once, before the next read can change the peer's counter.
        seen.pieces_read_utf8 = peer.pieces_read;
        seen.text = peer.read(clipboard, peer.atom("TEXT"));
        phase = 5;
        peer.serve_until(wait_phase(6), long_wait);
        seen.latin1 = peer.read(clipboard, XA_STRING);
        // Several targets in one request: the third is one we do not offer.
        const Atom pairs_property = peer.atom("PEER_PAIRS");
        // Xlib takes 32-bit property data as an array of long, even where long has 64 bits. The
        // entries alternate between a target and the property that is to receive it.
        const long pairs[] = {static_cast<long>(seen.utf8_type),
                              static_cast<long>(peer.atom("PEER_1")),
                              static_cast<long>(XA_STRING),
                              static_cast<long>(peer.atom("PEER_2")),
                              static_cast<long>(peer.atom("NO_SUCH_TARGET")),
                              static_cast<long>(peer.atom("PEER_3"))};
        XChangeProperty(peer.display(), peer.window(), pairs_property, peer.atom("ATOM_PAIR"), 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(pairs), 6);
        seen.multiple_answered = peer.convert(clipboard, peer.atom("MULTIPLE"), pairs_property);
        seen.multiple_pairs = peer.take(pairs_property);
        seen.multiple_utf8 = peer.take(peer.atom("PEER_1"));
        seen.multiple_latin1 = peer.take(peer.atom("PEER_2"));
        seen.expected_pairs.assign(pairs, pairs + 6);
        // Entry 5 is the property of the third pair, whose target is not offered; None there marks
        // the refusal, and the other entries must come back unchanged.
        seen.expected_pairs[5] = None;
        phase = 7;
    });

    WindowConf conf;
    conf.title = "zindle large clipboard test";
    conf.width = 64;
    conf.height = 64;
    start_event_loop(conf, [&]() -> std::unique_ptr<EventHandler> {
        return std::make_unique<FrameHandler>(
            [&](int) {
                if (phase == 1) {
                    const auto text = clipboard_get();
                    checks.check(text == big_theirs, "a large text arrives whole: " +
                                                         std::to_string(text ? text->size() : 0) + " bytes");
                    phase = 2;
                } else if (phase == 3) {
                    checks.check(clipboard_get() == "caf\xC3\xA9", "a Latin-1 text arrives as UTF-8");
                    checks.check(clipboard_set(big_ours), "clipboard_set of a large text");
                    phase = 4;
                } else if (phase == 5) {
                    // The euro sign has no Latin-1 code, so these 9 bytes of UTF-8 must come out
                    // as 6 in the STRING target: "caf", one byte E9, a space and '?'.
                    checks.check(clipboard_set("caf\xC3\xA9 \xE2\x82\xAC"), "clipboard_set of a short text");
                    phase = 6;
                }
                // The loop has to keep running after phase 6, since it still answers the peer's
                // STRING and MULTIPLE requests; phase 7 says they are finished.
                return phase < 7;
            },
            20'000);
    });
    other.join();
    checks.check(seen.pieces_served > 2, "their text came in pieces: " + std::to_string(seen.pieces_served));
    checks.check(seen.utf8 && seen.utf8->data == big_ours && seen.utf8->type == seen.utf8_type,
                 "another program reads our large text whole");
    checks.check(seen.pieces_read_utf8 > 2,
                 "our text went in pieces: " + std::to_string(seen.pieces_read_utf8));
    checks.check(seen.text && seen.text->data == big_ours, "TEXT gives the same text");
    checks.check(seen.latin1 && seen.latin1->data == "caf\xE9 ?" && seen.latin1->type == XA_STRING,
                 "STRING gives Latin-1 with '?' for what it cannot hold");
    // The reply holds one long per atom, so six targets take 48 bytes where long has 8. A missing
    // reply gives an empty list, which skips the copy and then fails the comparison.
    std::vector<Atom> targets(seen.targets ? seen.targets->data.size() / sizeof(long) : 0);
    if (!targets.empty()) {
        std::memcpy(targets.data(), seen.targets->data.data(), targets.size() * sizeof(long));
    }
    checks.check(targets == seen.offered_targets,
                 "TARGETS names TARGETS, MULTIPLE, TIMESTAMP, UTF8_STRING, STRING and TEXT");
    std::vector<long> pairs(seen.multiple_pairs.data.size() / sizeof(long));
    if (!pairs.empty()) {
        std::memcpy(pairs.data(), seen.multiple_pairs.data.data(), pairs.size() * sizeof(long));
    }
    checks.check(seen.multiple_answered && pairs == seen.expected_pairs,
                 "MULTIPLE answers each pair and marks the refused one");
    checks.check(
        seen.multiple_utf8.data == "caf\xC3\xA9 \xE2\x82\xAC" && seen.multiple_latin1.data == "caf\xE9 ?",
        "MULTIPLE gives the text in each asked-for encoding");
    // Stays 0, which equals CurrentTime, if the reply is missing or has the wrong type or size, so
    // the check below fails in those cases too.
    long acquired = 0;
    if (seen.timestamp && seen.timestamp->type == XA_INTEGER && seen.timestamp->data.size() == sizeof(long)) {
        std::memcpy(&acquired, seen.timestamp->data.data(), sizeof(long));
    }
    checks.check(acquired != CurrentTime, "TIMESTAMP gives the server time at which we took the clipboard");
    checks.finish();
}

TEST(RealWindowClipboardDeathTest, LargeAndLatin1TextsCrossBothWays) {
    if (!zindle::testing::have_display()) {
        GTEST_SKIP() << "no X display";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(large_and_latin1_texts_cross(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
