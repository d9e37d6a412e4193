// The Launch action end to end: the installed stand-in game is started with its launch log.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <regex>
#include <thread>

#include <fmt/format.h>

#include "korvane_launcher_core/install_folder.hpp"
#include "korvane_launcher_core/launch_action.hpp"
#include "korvane_launcher_core/worker.hpp"
#include "platform/process.hpp"
#include "release_fixture.hpp"
#include "support/path_text.hpp"

using namespace korvane_launcher_core;
using namespace test_support;
namespace fs = std::filesystem;

namespace {

// Waits for the stand-in game to write its record: up to half a minute, as a program start under
// Wine on a busy machine can take many seconds. The record appears whole by a rename, but under
// Wine the renamed file can still refuse a reader for a moment, so an empty read is tried again.
std::string wait_for_record(const fs::path& path) {
    std::string record;
    for (int i = 0; i < 6000 && record.empty(); ++i) {
        if (fs::exists(path)) {
            record = read_whole_file(path);
        }
        if (record.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return record;
}

// Right after a start the lock can still show as held for a moment: the new process drops the
// launcher's descriptors only as its program replaces the launcher's image.
bool wait_for_free_lock(const fs::path& install_dir) {
    for (int i = 0; i < 200; ++i) {
        if (acquire_install_lock(install_dir).has_value()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::vector<fs::path> logs_in(const fs::path& install_dir) {
    std::vector<fs::path> logs;
    if (fs::exists(install_dir / "logs")) {
        for (const auto& entry : fs::directory_iterator(install_dir / "logs")) {
            logs.push_back(entry.path());
        }
    }
    return logs;
}

struct Installed {
    ReleaseFixture fixture;
    Release release = make_release(fixture.scratch.path, "1.0.0");
    fs::path record_path = fixture.scratch.path / "game-record.txt";
    fs::path version_dir = fixture.install_dir / "versions/1.0.0";
    Installed() {
        fixture.publish(release);
        EXPECT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true}));
    }
};

}  // namespace

TEST(LaunchAction, StartsTheGameWithLinkLogAndFolder) {
    Installed installed;
    // The launcher names its logs by platform::unix_time_seconds; std::time can lag it by a clock
    // tick at a second's turn, so the test reads the same clock.
    const std::uint64_t before = platform::unix_time_seconds();
    SharedLauncher shared = installed.fixture.start_worker(installed.fixture.config());
    const std::string link = "korvane://open/?stream=a b&\"x\"";
    EXPECT_EQ(installed.fixture.launch(shared, link), LauncherStatus(status::Launching{"1.0.0"}));
    EXPECT_TRUE(shared.exit_requested());
    EXPECT_EQ(shared.status_snapshot().installed_label, "1.0.0");

    const std::string record = wait_for_record(installed.record_path);
    EXPECT_EQ(record, "cwd=" + support::path_utf8_for_display(fs::canonical(installed.version_dir)) +
                          "\narg=--environment\narg=production\narg=" + link + "\nstdin=\n");

    auto logs = logs_in(installed.fixture.install_dir);
    ASSERT_EQ(logs.size(), 1u);
    std::smatch parts;
    const std::string name = support::path_utf8_for_display(logs[0].filename());
    ASSERT_TRUE(std::regex_match(name, parts, std::regex(R"(halvaro-(\d+)-(\d+)\.log)"))) << name;
    const std::uint64_t seconds = std::stoull(parts[1]);
    EXPECT_GE(seconds, before);
    EXPECT_EQ(parts[2], std::to_string(platform::process_id()));
    const std::string expected_head =
        fmt::format("Korvane World 1.0.0\nExecutable: {}\nStarted: {}\n\n",
                    support::path_utf8_for_display(installed.fixture.install_dir / "versions" / "1.0.0" /
                                                   "bin" / "game.exe"),
                    seconds);
    std::string log;
    for (int i = 0; i < 1000 && log.size() < expected_head.size() + 24; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        log = read_whole_file(logs[0]);
    }
    EXPECT_EQ(log, expected_head + "game stdout\ngame stderr\n");

    // The same process in the same second cannot reuse the log name; the old log stays intact.
    ASSERT_TRUE(wait_for_free_lock(installed.fixture.install_dir));
    SharedLauncher again = installed.fixture.start_worker(installed.fixture.config());
    auto second = installed.fixture.launch(again, std::nullopt);
    if (platform::unix_time_seconds() == seconds) {
        ASSERT_TRUE(std::holds_alternative<status::Failed>(second));
        EXPECT_TRUE(std::get<status::Failed>(second).message.starts_with(
            "Version 1.0.0 is installed, but could not be started: Could not create launch log " +
            support::path_utf8_for_display(logs[0]) + ": "));
        EXPECT_EQ(read_whole_file(logs[0]), log);
    }
}

TEST(LaunchAction, WithoutLinkAndLockFreeWhileTheGameRuns) {
    Installed installed;
    // Long enough that the checks below run while the game is still asleep, even on a busy machine.
    platform::set_environment_variable("KORVANE_FAKE_GAME_SLEEP_MS", "2500");
    SharedLauncher shared = installed.fixture.start_worker(installed.fixture.config());
    EXPECT_EQ(installed.fixture.launch(shared, std::nullopt), LauncherStatus(status::Launching{"1.0.0"}));
    platform::set_environment_variable("KORVANE_FAKE_GAME_SLEEP_MS", std::nullopt);
    // The game holds no copy of the lock while it runs.
    EXPECT_TRUE(wait_for_free_lock(installed.fixture.install_dir));
    EXPECT_FALSE(fs::exists(installed.record_path)) << "the game was still asleep";
    EXPECT_EQ(wait_for_record(installed.record_path),
              "cwd=" + support::path_utf8_for_display(fs::canonical(installed.version_dir)) +
                  "\narg=--environment\narg=production\nstdin=\n");
}

TEST(LaunchAction, RefusalsSendTheUserToUpdate) {
    Installed installed;
    ReleaseFixture& fixture = installed.fixture;
    const fs::path executable = installed.version_dir / "bin/game.exe";
    const std::string record = fixture.record_bytes();
    auto launch_with = [&](LauncherConfig config) {
        return fixture.launch(fixture.start_worker(config), std::nullopt);
    };
    auto failed = [](std::string message) { return LauncherStatus(status::Failed{std::move(message)}); };

    LauncherConfig other_target = fixture.config();
    other_target.target = "X86_64-pc-windows-msvc";
    EXPECT_EQ(launch_with(other_target), failed("The installed version is for x86_64-pc-windows-msvc, not "
                                                "X86_64-pc-windows-msvc. Select Update first."));
    LauncherConfig other_base = fixture.config();
    other_base.release_url = "https://elsewhere.test/native-releases";
    EXPECT_EQ(launch_with(other_base),
              failed("The installed version belongs to a different release channel. Select Update first."));

    write_whole_file(executable, fake_game_bytes() + "!");
    SharedLauncher shared = fixture.start_worker(fixture.config());
    EXPECT_EQ(fixture.launch(shared, std::nullopt),
              failed("The installed executable checksum is invalid. Select Update to repair it."));
    EXPECT_EQ(shared.status_snapshot().installed_label, "1.0.0");
    fs::remove(executable);
    EXPECT_EQ(launch_with(fixture.config()),
              failed("The installed executable is missing. Select Update to repair it."));

    InstalledRelease bundled = *read_installed_release(record);
    bundled.app_bundle = "Game.app";
    ASSERT_TRUE(save_installed_release(fixture.install_dir, bundled).has_value());
    write_whole_file(executable, fake_game_bytes());
    EXPECT_EQ(launch_with(fixture.config()),
              failed("The package does not contain its declared app bundle: Game.app"));

    LauncherConfig bad_prefix = fixture.config();
    bad_prefix.app_name = "hal_varo";
    ASSERT_TRUE(save_installed_release(fixture.install_dir, *read_installed_release(record)).has_value());
    EXPECT_EQ(launch_with(bad_prefix), failed("Version 1.0.0 is installed, but could not be started: The "
                                              "launch log prefix contains unsafe characters."));

    fs::remove(fixture.install_dir / "current.json");
    SharedLauncher empty = fixture.start_worker(fixture.config());
    EXPECT_EQ(fixture.launch(empty, std::nullopt),
              failed("No local version is installed. Select Update first."));
    EXPECT_EQ(empty.status_snapshot().installed_label, std::nullopt);
    EXPECT_FALSE(fs::exists(installed.record_path));
}

// The log that the start left says why the game never wrote into it.
TEST(LaunchAction, ProgramThatCannotStartWritesWhyIntoItsLog) {
    test_support::TempFolder folder;
    LauncherConfig config;
    config.display_name = "Korvane World";
    config.app_name = "halvaro";
    fs::create_directories(folder.path / "v");
    write_whole_file(folder.path / "v/not-a-program", "plain text");
    auto started = launch_game(config, folder.path, folder.path / "v", folder.path / "v/not-a-program",
                               std::nullopt, "1.0", std::nullopt);
    ASSERT_FALSE(started.has_value());
#ifdef _WIN32
    // Windows names the file in its sentence, as an insert filled with the path.
    EXPECT_NE(
        started.error().find(support::path_utf8_for_display(fs::absolute(folder.path / "v/not-a-program"))),
        std::string::npos)
        << started.error();
    EXPECT_EQ(started.error().find("%1"), std::string::npos) << started.error();
#else
    EXPECT_EQ(started.error(), "Permission denied");
#endif
    auto logs = logs_in(folder.path);
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = read_whole_file(logs[0]);
    EXPECT_TRUE(log.ends_with("\n\nThe game could not be started: " + started.error() + "\n")) << log;
}

TEST(Worker, LockContentionFailsBothActionsAtOnce) {
    Installed installed;
    auto lock = acquire_install_lock(installed.fixture.install_dir);
    ASSERT_TRUE(lock.has_value());
    SharedLauncher shared = installed.fixture.start_worker(installed.fixture.config());
    const LauncherStatus held = status::Failed{"Another launcher is already using this installation."};
    EXPECT_EQ(installed.fixture.update(shared), held);
    EXPECT_EQ(installed.fixture.launch(shared, std::nullopt), held);
    EXPECT_EQ(fs::file_size(installed.fixture.install_dir / "launcher.lock"), 0u);
}

TEST(Worker, CommandsRunInArrivalOrder) {
    Installed installed;
    auto [sender, receiver] = support::make_channel<WorkerCommand>();
    LauncherConfig config = installed.fixture.config();
    SharedLauncher shared = SharedLauncher::create(sender, config);
    struct Seen {
        std::mutex mutex;
        std::vector<std::string> outcomes;
    };
    auto seen = std::make_shared<Seen>();
    shared.set_notifier(std::make_shared<const std::function<void()>>([seen, weak = &shared] {
        auto snapshot = weak->status_snapshot();
        std::string outcome;
        if (auto* ready = std::get_if<status::Ready>(&snapshot.status)) {
            outcome = "ready " + ready->version;
        } else if (auto* failed = std::get_if<status::Failed>(&snapshot.status)) {
            outcome = failed->message;
        }
        // Label changes notify too; only a change of outcome counts.
        std::lock_guard lock(seen->mutex);
        if (!outcome.empty() && (seen->outcomes.empty() || seen->outcomes.back() != outcome)) {
            seen->outcomes.push_back(outcome);
        }
    }));
    LauncherConfig missing = config;
    missing.install_dir = installed.fixture.scratch.path / "empty";
    // Queued before the worker starts, so they wait in the channel and must run in this order.
    sender.send(command::Update{config});
    sender.send(command::Launch{missing});
    sender.send(command::Update{config});
    std::thread(run_worker, std::move(receiver), shared).detach();
    std::vector<std::string> outcomes;
    for (int i = 0; i < 2000 && outcomes.size() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard lock(seen->mutex);
        outcomes = seen->outcomes;
    }
    shared.set_notifier(nullptr);
    EXPECT_EQ(outcomes,
              (std::vector<std::string>{"ready 1.0.0", "No local version is installed. Select Update first.",
                                        "ready 1.0.0"}));
}

TEST(Worker, DroppingEverySenderEndsTheWorker) {
    auto [sender, receiver] = support::make_channel<WorkerCommand>();
    std::promise<void> ended;
    std::future<void> worker_ended = ended.get_future();
    // Detached, so a worker that never returns fails this test instead of hanging the run.
    std::thread([receiver = std::move(receiver), ended = std::move(ended)]() mutable {
        auto [unused_sender, unused] = support::make_channel<WorkerCommand>();
        LauncherConfig config;
        config.install_dir = "/nonexistent-install-folder-for-tests";
        run_worker(std::move(receiver), SharedLauncher::create(std::move(unused_sender), config));
        ended.set_value();
    }).detach();
    { auto gone = std::move(sender); }
    EXPECT_EQ(worker_ended.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the worker kept waiting after its last sender was dropped";
}
