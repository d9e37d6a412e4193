/*
 * Runs the platform library's locks, child processes, sockets and folder exchange against the real
 * POSIX system, with real files and standard shell tools. Most file tests work in a fresh
 * temporary folder, declared first so that handles opened later close before it is deleted. Child
 * programs report back through their exit status, captured output or a log file, and failures are
 * compared with the exact error text.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/file.hpp"
#include "platform/file_lock.hpp"
#include "platform/process.hpp"

namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp writes the chosen name over the six X's, so the pattern has to be a modifiable
        // string that outlives the call.
        std::string pattern = (fs::temp_directory_path() / "platform-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

// The span only points into the text, so the text must outlive its use.
std::span<const std::byte> bytes_of(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

}  // namespace

TEST(FileLock, SecondHandleIsRefusedUntilTheFirstGoes) {
    TempDir dir;
    fs::path lock_path = dir.path / "x.lock";
    {
        auto first = platform::lock_file_exclusive(lock_path);
        ASSERT_TRUE(first.has_value());
        // Both attempts come from one process, so a lock owned by the process as a whole, as with
        // fcntl record locks, would be granted here and fail the test.
        auto second = platform::lock_file_exclusive(lock_path);
        ASSERT_FALSE(second.has_value());
        EXPECT_EQ(second.error().kind, platform::LockError::Kind::Held);
    }
    EXPECT_TRUE(platform::lock_file_exclusive(lock_path).has_value());
    // The lock file stays on disk after release, and locking writes nothing into it.
    EXPECT_EQ(fs::file_size(lock_path), 0u);
}

TEST(FileLock, OpenFailureIsReportedApart) {
    auto lock = platform::lock_file_exclusive("/nonexistent-folder-for-test/x.lock");
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(lock.error().kind, platform::LockError::Kind::Open);
    EXPECT_EQ(lock.error().text, "No such file or directory");
}

TEST(FileLock, StartedProgramDoesNotInheritTheLock) {
    TempDir dir;
    fs::path lock_path = dir.path / "x.lock";
    auto lock = platform::lock_file_exclusive(lock_path);
    ASSERT_TRUE(lock.has_value());
    auto log = platform::File::create_new(dir.path / "out.log");
    ASSERT_TRUE(log.has_value());
    // The sleep has to outlast the checks below: an inherited lock descriptor would keep the lock
    // held for its three seconds, after this process has let go.
    ASSERT_TRUE(platform::start_detached({"/bin/sleep", {"3"}, dir.path, &*log, &*log}).has_value());
    { auto gone = std::move(*lock); }
    EXPECT_TRUE(platform::lock_file_exclusive(lock_path).has_value());
}

TEST(Process, RunAndWaitReportsExitStatusAndStartFailure) {
    EXPECT_EQ(platform::run_and_wait("true", {}).value(), 0);
    EXPECT_EQ(platform::run_and_wait("sh", {"-c", "exit 7"}).value(), 7);
    auto missing = platform::run_and_wait("/nonexistent/program", {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "No such file or directory");
    // The shell kills itself, so there is no exit status to return and the result is an error,
    // unlike the plain status 7 above.
    auto killed = platform::run_and_wait("sh", {"-c", "kill -9 $$"});
    ASSERT_FALSE(killed.has_value());
    EXPECT_EQ(killed.error(), "terminated by signal 9");
}

TEST(Process, RunAndCaptureCollectsStandardOutputOnly) {
    // More than a pipe holds, so the reader must drain while the program still writes.
    auto run = platform::run_and_capture(
        "sh", {"-c", "head -c 200000 /dev/zero | tr '\\0' x; echo; echo err >&2; cat; exit 3"});
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(run->status, 3);
    // 200000 zero bytes turned into x, then the newline from echo. The cat adds nothing, which
    // needs standard input to be at its end, and "err" must not appear.
    EXPECT_EQ(run->output, std::string(200000, 'x') + "\n");
    auto missing = platform::run_and_capture("/nonexistent/program", {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(Process, DetachedProgramGetsFolderNullInputAndSharedOutput) {
    TempDir dir;
    fs::path log_path = dir.path / "out.log";
    {
        auto log = platform::File::create_new(log_path);
        ASSERT_TRUE(log.has_value());
        ASSERT_TRUE(log->write_all(bytes_of("head\n")).has_value());
        auto error = log->duplicate();
        ASSERT_TRUE(error.has_value());
        // After the script, "sh" becomes $0 and "a b" becomes $1, so the space shows that
        // arguments arrive unsplit. The cat ends only because standard input is empty.
        auto started = platform::start_detached({"/bin/sh",
                                                 {"-c", "pwd; echo err >&2; cat; echo \"$1\"", "sh", "a b"},
                                                 dir.path,
                                                 &*log,
                                                 &*error});
        ASSERT_TRUE(started.has_value()) << started.error();
    }
    std::string content;
    // Nothing waits for a detached program, so the log is polled for its last line, for about two
    // seconds at most (200 times 10 ms).
    for (int i = 0; i < 200 && content.find("a b\n") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        content = platform::read_file(log_path).value();
    }
    // "head" survives in front, so the child continues the log instead of overwriting it. The
    // folder is made canonical because the temporary path may run through a symbolic link.
    EXPECT_EQ(content, "head\n" + fs::canonical(dir.path).string() + "\nerr\na b\n");
}

TEST(Process, DetachedStartFailureIsTheSystemText) {
    TempDir dir;
    auto started = platform::start_detached({dir.path / "missing", {}, dir.path, nullptr, nullptr});
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), "No such file or directory");
}

TEST(Process, IdentityAndEnvironment) {
    EXPECT_EQ(platform::process_id(), static_cast<std::uint32_t>(::getpid()));
    ::setenv("PLATFORM_TEST_VARIABLE", "", 1);
    // A variable set to nothing is an empty string, distinct from the unset one below.
    EXPECT_EQ(platform::environment_variable("PLATFORM_TEST_VARIABLE"), std::optional<std::string>(""));
    EXPECT_EQ(platform::environment_variable("PLATFORM_TEST_UNSET_VARIABLE"), std::nullopt);
    // Ties the test to the name of its own binary; renaming the build target breaks it.
    EXPECT_EQ(platform::own_executable_path().value().filename(), "platform_tests");
    EXPECT_GT(platform::unix_time_seconds(), 1'600'000'000u);
}

TEST(Files, ExchangeSwapsTwoFolders) {
    TempDir dir;
    fs::create_directory(dir.path / "a");
    fs::create_directory(dir.path / "b");
    platform::File::create_new(dir.path / "a" / "from-a").value();
    ASSERT_TRUE(platform::exchange_paths(dir.path / "a", dir.path / "b").has_value());
    EXPECT_TRUE(fs::exists(dir.path / "b" / "from-a"));
    // A one-way move would leave no "a" at all; after the exchange it is the former, empty "b".
    EXPECT_TRUE(fs::is_empty(dir.path / "a"));
}

TEST(Process, SocketsAreNotInherited) {
    auto socket = platform::open_socket_not_inherited(AF_INET, SOCK_STREAM, 0);
    ASSERT_TRUE(socket.has_value()) << socket.error();
    const int fd = static_cast<int>(*socket);
    // The descriptor must still be open here while the shell looks for the same number among its
    // own; status 0 means it is absent.
    auto status = platform::run_and_wait("sh", {"-c", "test ! -e /proc/self/fd/" + std::to_string(fd)});
    ::close(fd);
    EXPECT_EQ(status.value(), 0);
}
