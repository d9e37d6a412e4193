// Receiving a selection from another client: whole answers, answers in pieces, refusals, owners
// that do not answer, and answers too large or of the wrong format.
#include "x11_peer.hpp"

#include <atomic>

#include "native/x11/x11_selection.hpp"

namespace {

using namespace std::chrono_literals;
using zindle::testing::Peer;
using zindle::x11::receive_selection;
using zindle::x11::SelectionFailure;

// The test thread asks as the requestor over display_, while a Peer on its own thread and
// connection plays the other program. Both use the same selection atom, which the server keeps
// equal for all its clients.
class SelectionReceiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping leaves SetUp here with display_ still null. TearDown runs all the same, hence
        // its checks for a thread and a connection.
        if (!zindle::testing::have_display()) {
            GTEST_SKIP() << "no X display";
        }
        // Two threads use Xlib in these tests, so its locking is turned on before the fixture's
        // connection is opened.
        XInitThreads();
        display_ = XOpenDisplay(nullptr);
        requestor_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        // The arrival of pieces is announced by property events on this window.
        XSelectInput(display_, requestor_, PropertyChangeMask);
        selection_ = XInternAtom(display_, "ZINDLE_TEST_SELECTION", False);
        property_ = XInternAtom(display_, "ZINDLE_TEST_PROPERTY", False);
    }
    void TearDown() override {
        // Must come before the join, as both owner loops watch it: the silent one would otherwise
        // never end, and the serving one would hold up the test until its 30 seconds are over.
        stop_ = true;
        if (owner_.joinable()) {
            owner_.join();
        }
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }

    // Another program owns the selection with these offers; it answers only while `serving`.
    void start_owner(std::function<void(Peer&)> offer, bool serving = true) {
        // A local that the thread uses by reference. This works because the function does not
        // return until it is true, and the thread does not touch it afterwards. The offer callback
        // has also finished by then, so it may refer to the caller's locals.
        std::atomic<bool> owned{false};
        owner_ = std::thread([this, offer, serving, &owned] {
            Peer peer;
            offer(peer);
            peer.own(selection_);
            owned = true;
            if (serving) {
                peer.serve_until([this] { return stop_.load(); }, 30s);
            } else {
                // The peer stays the owner but reads no events, so requests reach it and get no
                // reply.
                while (!stop_) {
                    std::this_thread::sleep_for(5ms);
                }
            }
        });
        while (!owned) {
            std::this_thread::yield();
        }
    }

    auto receive(const char* target, std::size_t max_bytes = zindle::x11::max_selection_bytes) {
        return receive_selection(display_, requestor_, selection_, XInternAtom(display_, target, False),
                                 property_, CurrentTime, max_bytes, 300ms, 5000ms);
    }

    Display* display_ = nullptr;
    Window requestor_ = 0;
    Atom selection_ = 0;
    Atom property_ = 0;
    std::thread owner_;
    std::atomic<bool> stop_{false};
};

template <class Result>
std::optional<SelectionFailure> failure_of(const Result& result) {
    if (result) {
        return std::nullopt;
    }
    return result.error();
}

// A pattern that shows lost or swapped pieces. i * 7 alone repeats every 256 bytes, so each piece
// of 65,536 would start alike. i / 251 shifts it: byte 0 is 0, while byte 65,536 is 5.
std::string bytes_of(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return data;
}

TEST_F(SelectionReceiveTest, WholeAndPiecewiseAnswersArriveUnchanged) {
    const std::string small = "short \xE2\x82\xAC";
    const std::string large = bytes_of(300'000);
    start_owner([&](Peer& peer) {
        peer.chunk = 64 * 1024;
        peer.offers[peer.atom("SMALL")] = {peer.atom("UTF8_STRING"), small};
        peer.offers[peer.atom("LARGE")] = {peer.atom("UTF8_STRING"), large};
        peer.offers[peer.atom("EMPTY")] = {peer.atom("UTF8_STRING"), ""};
    });
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    auto got = receive("SMALL");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes, small);
    EXPECT_EQ(got->type, utf8);
    got = receive("LARGE");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes, large);  // in five pieces
    EXPECT_EQ(got->type, utf8);
    got = receive("EMPTY");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes, "");
    // No offer has this target, so the peer replies with the property None.
    EXPECT_EQ(failure_of(receive("MISSING")), SelectionFailure::Refused);
}

TEST_F(SelectionReceiveTest, AnswersBeyondTheLimitOrNotInBytesAreUnusable) {
    // Sent as format 32, two items. They are small, so it is the format that makes the answer
    // unusable.
    const long numbers[2] = {1, 2};
    start_owner([&](Peer& peer) {
        peer.chunk = 64 * 1024;
        peer.offers[peer.atom("LARGE")] = {peer.atom("UTF8_STRING"), bytes_of(300'000)};
        peer.offers[peer.atom("NUMBERS")] = {
            XA_INTEGER, std::string(reinterpret_cast<const char*>(numbers), sizeof numbers), 32};
    });
    // The first piece of 65,536 bytes is within 100,000, but two make 131,072. The limit of 50,000
    // below is already passed by the first.
    EXPECT_EQ(failure_of(receive("LARGE", 100'000)), SelectionFailure::Unusable);  // stopped between pieces
    EXPECT_EQ(failure_of(receive("LARGE", 50'000)),
              SelectionFailure::Unusable);  // stopped in the first piece
    EXPECT_EQ(failure_of(receive("NUMBERS")), SelectionFailure::Unusable);
    // What was left behind does not spoil the next transfer.
    EXPECT_TRUE(receive("LARGE").has_value());
}

TEST_F(SelectionReceiveTest, AnOwnerThatDoesNotAnswerIsGivenUpOn) {
    start_owner([](Peer&) {}, false);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(failure_of(receive("ANYTHING")), SelectionFailure::NoAnswer);
    // Three seconds lies between the two waits that receive passes, 300 ms and 5000 ms, so giving
    // up only after the longer one would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

}  // namespace
