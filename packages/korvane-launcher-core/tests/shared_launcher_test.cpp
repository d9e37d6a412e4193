// The state the user-interface thread and the worker share: busy rule, requests and notifier.
#include <gtest/gtest.h>

#include <atomic>

#include "korvane_launcher_core/shared_launcher.hpp"

using namespace korvane_launcher_core;

namespace {

// The tests take the worker's place: a SharedLauncher is built over the sending end of a channel,
// and the test reads the commands from the receiving end with try_recv, or destroys that end. An
// accepted request changes the status, queues a command with its own config and calls the
// notifier. While the status is busy further requests are dropped, until set_status reports an end
// such as Ready or Failed.
LauncherConfig test_config() {
    LauncherConfig config;
    config.release_url = "http://127.0.0.1:9/native-releases";
    config.install_dir = "/nonexistent-install-folder-for-tests";
    config.target = "x86_64-pc-windows-msvc";
    return config;
}

struct Counter {
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
    // The callback holds its own reference to the count rather than to the Counter, so it stays
    // valid even when it outlives the Counter.
    RedrawNotifier notifier() const {
        auto c = count;
        return std::make_shared<const std::function<void()>>([c] { ++*c; });
    }
};

}  // namespace

TEST(SharedLauncher, RequestsRefuseWhileBusyAndCarryTheirConfig) {
    auto [sender, receiver] = support::make_channel<WorkerCommand>();
    SharedLauncher shared = SharedLauncher::create(std::move(sender), test_config());
    EXPECT_EQ(shared.channel(), ReleaseChannel::Custom);
    EXPECT_EQ(shared.status_snapshot().status, LauncherStatus(status::Idle{}));
    Counter counter;
    shared.set_notifier(counter.notifier());

    shared.request_update();
    shared.request_update();
    shared.request_launch("korvane://open/?stream=x");
    // The first request made the status Checking, so the next two were dropped without a command
    // or a redraw.
    EXPECT_EQ(*counter.count, 1);
    EXPECT_EQ(shared.status_snapshot().status, LauncherStatus(status::Checking{}));
    auto first = receiver.try_recv();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(std::get<command::Update>(*first).config, test_config());
    EXPECT_FALSE(receiver.try_recv().has_value());

    shared.set_status(status::Ready{"1.0", false});
    EXPECT_EQ(*counter.count, 2);
    shared.request_launch("korvane://open/?stream=x");
    // No label has been set yet, so a fixed text takes its place; after set_installed_label the
    // label itself is shown.
    EXPECT_EQ(shared.status_snapshot().status, LauncherStatus(status::Launching{"installed version"}));
    auto launch = receiver.try_recv();
    ASSERT_TRUE(launch.has_value());
    EXPECT_EQ(std::get<command::Launch>(*launch).config.open_link, "korvane://open/?stream=x");

    shared.set_status(status::Failed{"x"});
    shared.set_installed_label("2.0");
    shared.request_launch(std::nullopt);
    EXPECT_EQ(shared.status_snapshot().status, LauncherStatus(status::Launching{"2.0"}));
    // The link of the earlier launch travelled with that command alone and does not carry over to
    // this one.
    EXPECT_EQ(std::get<command::Launch>(*receiver.try_recv()).config.open_link, std::nullopt);

    shared.request_exit();
    EXPECT_TRUE(shared.exit_requested());
    // Nothing has answered the last launch, and asking to exit does not end the busy state.
    EXPECT_TRUE(is_busy(shared.status_snapshot().status));
}

TEST(SharedLauncher, GoneWorkerTurnsRequestsIntoFailure) {
    auto [sender, receiver] = support::make_channel<WorkerCommand>();
    SharedLauncher shared = SharedLauncher::create(std::move(sender), test_config());
    { auto gone = std::move(receiver); }
    // The inner scope has destroyed the receiving end, so the command cannot be delivered and the
    // status ends in Failed instead of staying at Checking.
    shared.request_update();
    EXPECT_EQ(shared.status_snapshot().status,
              LauncherStatus(status::Failed{"The update worker stopped unexpectedly."}));
    shared.request_launch(std::nullopt);  // not busy after the failure: tried again
    EXPECT_EQ(shared.status_snapshot().status,
              LauncherStatus(status::Failed{"The update worker stopped unexpectedly."}));
}

TEST(SharedLauncher, OnlyTheLatestNotifierIsCalledAndMayLockTheState) {
    auto [sender, receiver] = support::make_channel<WorkerCommand>();
    SharedLauncher shared = SharedLauncher::create(std::move(sender), test_config());
    shared.notify_ui();  // nothing registered: nothing happens
    Counter first;
    Counter second;
    shared.set_notifier(first.notifier());
    bool reentered = false;
    // The callback reads the very state it is told about. That works only if the state's lock is
    // free during the call, and `reentered` becomes true only if the new label is stored before
    // it.
    shared.set_notifier(std::make_shared<const std::function<void()>>([&, c = second.count] {
        ++*c;
        reentered = shared.status_snapshot().installed_label == "1.0";
    }));
    shared.set_installed_label("1.0");
    EXPECT_EQ(*first.count, 0);
    EXPECT_EQ(*second.count, 1);
    EXPECT_TRUE(reentered);
}
