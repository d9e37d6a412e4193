// Child processes, the lock between processes and open files, checked with a real child program
// the same way on every system.
#include <gtest/gtest.h>

#include "platform/file.hpp"
#include "platform/file_lock.hpp"
#include "platform/process.hpp"
#include "support/path_text.hpp"
#include "test_support.hpp"

namespace {

using namespace platform_test;

TEST(ChildProcess, RunAndWaitGivesTheExitStatus) {
    EXPECT_EQ(platform::run_and_wait(support::path_utf8_for_display(child_program()), {"exit", "0"}).value(),
              0);
    EXPECT_EQ(platform::run_and_wait(support::path_utf8_for_display(child_program()), {"exit", "7"}).value(),
              7);
    auto missing = platform::run_and_wait(
        support::path_utf8_for_display(child_program().parent_path() / "missing-program"), {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_FALSE(missing.error().empty());
}

TEST(ChildProcess, RunAndCaptureDrainsStandardOutputWhileTheProgramWrites) {
    auto run =
        platform::run_and_capture(support::path_utf8_for_display(child_program()), {"flood", "200000"});
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(run->status, 3);
    EXPECT_EQ(run->output, std::string(200000, 'x') + "\n");
}

// The game's start: its folder, the null device as input, both output streams into one log after
// what is already there, the environment, and each argument arriving whole whatever it holds.
TEST(ChildProcess, DetachedProgramGetsFolderStreamsEnvironmentAndExactArguments) {
    ScratchFolder dir;
    const fs::path folder = dir.path / "game folder";
    fs::create_directory(folder);
    const fs::path log_path = dir.path / "out.log";
    const std::vector<std::string> awkward = {"a b",
                                              "",
                                              "quote\"inside",
                                              "back\\slash",
                                              "trailing\\",
                                              "two\\\\\"",
                                              "%1",
                                              "korvane://open?x=1&y=\"2 3\"",
                                              "\xc3\xa9 \xe4\xb8\xad",
                                              "tab\there"};
    set_variable("PLATFORM_TEST_VARIABLE", "inherited value");
    {
        auto log = platform::File::create_new(log_path);
        ASSERT_TRUE(log.has_value()) << log.error();
        ASSERT_TRUE(log->write_all(bytes_of("head\n")).has_value());
        auto error = log->duplicate();
        ASSERT_TRUE(error.has_value()) << error.error();
        std::vector<std::string> args{"report"};
        args.insert(args.end(), awkward.begin(), awkward.end());
        auto started = platform::start_detached({child_program(), args, folder, &*log, &*error});
        ASSERT_TRUE(started.has_value()) << started.error();
    }
    std::string expected_tail = "input:\nvariable:inherited value\n";
    for (const std::string& arg : awkward) {
        expected_tail += "[" + arg + "]\n";
    }
    const std::string content =
        read_until(log_path, [&](const std::string& text) { return text.ends_with(expected_tail); });
    ASSERT_TRUE(content.starts_with("head\n")) << content;
    const std::size_t folder_end = content.find('\n', 5);
    ASSERT_NE(folder_end, std::string::npos) << content;
    EXPECT_TRUE(fs::equivalent(support::utf8_path(content.substr(5, folder_end - 5)), folder)) << content;
    EXPECT_EQ(content.substr(folder_end + 1), "err\n" + expected_tail);
}

TEST(ChildProcess, DetachedStartFailureIsReported) {
    ScratchFolder dir;
    auto started = platform::start_detached({dir.path / "missing", {}, dir.path, nullptr, nullptr});
    ASSERT_FALSE(started.has_value());
    EXPECT_FALSE(started.error().empty());
}

TEST(ChildProcess, OwnIdentityAndEnvironment) {
    EXPECT_EQ(platform::own_executable_path().value().stem(), "platform_tests");
    set_variable("PLATFORM_TEST_EMPTY", "");
    EXPECT_EQ(platform::environment_variable("PLATFORM_TEST_EMPTY"), std::optional<std::string>(""));
    EXPECT_EQ(platform::environment_variable("PLATFORM_TEST_UNSET_VARIABLE"), std::nullopt);
    set_variable("PLATFORM_TEST_LONG", std::string(1000, 'v'));
    EXPECT_EQ(platform::environment_variable("PLATFORM_TEST_LONG"), std::string(1000, 'v'));
    EXPECT_GT(platform::unix_time_seconds(), 1'600'000'000u);
}

TEST(LockAcrossProcesses, AnotherProcessHoldingTheLockRefusesUsUntilItEnds) {
    ScratchFolder dir;
    const fs::path lock_path = dir.path / "launcher.lock";
    const fs::path log_path = dir.path / "child.log";
    const fs::path release = dir.path / "release";
    {
        auto log = platform::File::create_new(log_path);
        ASSERT_TRUE(log.has_value());
        ASSERT_TRUE(platform::start_detached({child_program(),
                                              {"hold-lock", support::path_utf8_for_display(lock_path),
                                               support::path_utf8_for_display(release)},
                                              dir.path,
                                              &*log,
                                              &*log})
                        .has_value());
    }
    ASSERT_EQ(read_until(log_path, [](const std::string& text) { return !text.empty(); }), "locked\n");
    auto refused = platform::lock_file_exclusive(lock_path);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, platform::LockError::Kind::Held);

    platform::File::create_new(release).value();
    bool taken = false;
    for (int i = 0; i < 1000 && !taken; ++i) {
        taken = platform::lock_file_exclusive(lock_path).has_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(taken);
    EXPECT_EQ(fs::file_size(lock_path), 0u);
}

TEST(LockAcrossProcesses, StartedProgramDoesNotKeepOurLock) {
    ScratchFolder dir;
    const fs::path lock_path = dir.path / "launcher.lock";
    const fs::path release = dir.path / "release";
    const fs::path log_path = dir.path / "child.log";
    {
        auto lock = platform::lock_file_exclusive(lock_path);
        ASSERT_TRUE(lock.has_value()) << lock.error().text;
        ASSERT_FALSE(platform::lock_file_exclusive(lock_path).has_value());
        auto log = platform::File::create_new(log_path);
        ASSERT_TRUE(log.has_value());
        ASSERT_TRUE(
            platform::start_detached(
                {child_program(), {"wait", support::path_utf8_for_display(release)}, dir.path, &*log, &*log})
                .has_value());
    }
    EXPECT_TRUE(platform::lock_file_exclusive(lock_path).has_value());
    // The child ends before its folder goes.
    platform::File::create_new(release).value();
    EXPECT_EQ(read_until(log_path, [](const std::string& text) { return !text.empty(); }), "done\n");
}

TEST(FileHandle, ReadsWritesAndPositionedReads) {
    ScratchFolder dir;
    const fs::path path = dir.path / "data";
    {
        auto out = platform::File::create_new(path);
        ASSERT_TRUE(out.has_value());
        ASSERT_TRUE(out->write_all(bytes_of("0123456789")).has_value());
        ASSERT_TRUE(out->sync().has_value());
        EXPECT_FALSE(platform::File::create_new(path).has_value());
    }
    auto in = platform::File::open_read(path);
    ASSERT_TRUE(in.has_value());
    std::byte buffer[4];
    ASSERT_EQ(in->read_at(6, buffer).value(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), 4), "6789");
    EXPECT_EQ(in->read_at(10, buffer).value(), 0u);
    // Neither positioned read moved the position; a duplicate shares it.
    auto twin = in->duplicate();
    ASSERT_TRUE(twin.has_value());
    ASSERT_EQ(in->read(std::span(buffer, 3)).value(), 3u);
    ASSERT_EQ(twin->read(std::span(buffer, 3)).value(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), 3), "345");
    EXPECT_EQ(platform::read_file(path).value(), "0123456789");
    EXPECT_FALSE(platform::read_file(dir.path / "missing").has_value());
    EXPECT_FALSE(platform::File::open_read(dir.path / "missing").has_value());

    auto truncated = platform::File::create_or_truncate(path);
    ASSERT_TRUE(truncated.has_value());
    truncated->close();
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(FileHandle, TreeAndFolderFlushes) {
    ScratchFolder dir;
    fs::create_directories(dir.path / "tree" / "a" / "b");
    for (const fs::path& name : {fs::path("top"), fs::path("a") / "inner", fs::path("a") / "b" / "deep"}) {
        ASSERT_TRUE(platform::File::create_new(dir.path / "tree" / name).value().write_all(bytes_of("x")));
    }
    EXPECT_TRUE(platform::sync_tree(dir.path / "tree").has_value());
    EXPECT_TRUE(platform::sync_folder(dir.path).has_value());
    EXPECT_FALSE(platform::sync_folder(dir.path / "missing").has_value());
}

}  // namespace
