// Child processes, the lock between processes and open files, checked with a real child program
// the same way on every system.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/file.hpp"
#include "platform/file_lock.hpp"
#include "platform/file_system.hpp"
#include "platform/process.hpp"
#include "support/path_text.hpp"
#include "test_support.hpp"

namespace {

using namespace platform_test;

TEST(ChildProcess, RunAndWaitGivesTheExitStatus) {
    EXPECT_EQ(platform::run_and_wait(support::path_utf8_for_display(child_program()), {"exit", "0"}).value(),
              0);
    // A status other than 0 is still a value; the error side is kept for a program that could not
    // be started or waited for.
    EXPECT_EQ(platform::run_and_wait(support::path_utf8_for_display(child_program()), {"exit", "7"}).value(),
              7);
    // The folder exists and the name in it does not, so the start itself has to fail, with a text
    // to show.
    auto missing = platform::run_and_wait(
        support::path_utf8_for_display(child_program().parent_path() / "missing-program"), {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_FALSE(missing.error().empty());
}

// The output is far larger than a pipe holds by default. If run_and_capture waited for the exit
// before reading, the child would block on the full pipe and both would wait forever.
TEST(ChildProcess, RunAndCaptureDrainsStandardOutputWhileTheProgramWrites) {
    auto run =
        platform::run_and_capture(support::path_utf8_for_display(child_program()), {"flood", "200000"});
    ASSERT_TRUE(run.has_value()) << run.error();
    // The child ends with 3 after its flood, so a failing status must arrive together with the
    // output.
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
    // On Windows these go through append_argument. The one ending in two backslashes and a
    // quotation mark needs five backslashes before that mark: 2 * 2 for the pair and one to escape
    // it. The one that merely ends in a backslash holds no blank or quotation mark and goes
    // unquoted, so its backslash stays single.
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
    // Set before the start, because a program gets its copy of the environment when it is created.
    set_variable("PLATFORM_TEST_VARIABLE", "inherited value");
    {
        auto log = platform::File::create_new(log_path);
        ASSERT_TRUE(log.has_value()) << log.error();
        ASSERT_TRUE(log->write_all(bytes_of("head\n")).has_value());
        // A duplicate shares the file position, so what the child writes to one stream follows
        // what it wrote to the other instead of overwriting it.
        auto error = log->duplicate();
        ASSERT_TRUE(error.has_value()) << error.error();
        std::vector<std::string> args{"report"};
        args.insert(args.end(), awkward.begin(), awkward.end());
        auto started = platform::start_detached({child_program(), args, folder, &*log, &*error});
        ASSERT_TRUE(started.has_value()) << started.error();
    }
    // Nothing stands after "input:" because the null device is at its end from the first read.
    std::string expected_tail = "input:\nvariable:inherited value\n";
    for (const std::string& arg : awkward) {
        expected_tail += "[" + arg + "]\n";
    }
    // start_detached does not wait for the program, so the log is read again until the last
    // expected line has arrived.
    const std::string content =
        read_until(log_path, [&](const std::string& text) { return text.ends_with(expected_tail); });
    ASSERT_TRUE(content.starts_with("head\n")) << content;
    // "head\n" takes 5 characters, so the search begins at the folder's line and finds the line
    // break that ends it.
    const std::size_t folder_end = content.find('\n', 5);
    ASSERT_NE(folder_end, std::string::npos) << content;
    // Compared as folders and not as text, since the system may spell the same folder in another
    // way.
    EXPECT_TRUE(fs::equivalent(support::utf8_path(content.substr(5, folder_end - 5)), folder)) << content;
    // With the folder's line gone, the rest must match exactly: the error stream's line lands
    // between the lines of standard output.
    EXPECT_EQ(content.substr(folder_end + 1), "err\n" + expected_tail);
}

TEST(ChildProcess, DetachedStartFailureIsReported) {
    ScratchFolder dir;
    // The working folder exists, so the missing program is what makes the start fail.
    auto started = platform::start_detached({dir.path / "missing", {}, dir.path, nullptr, nullptr});
    ASSERT_FALSE(started.has_value());
    EXPECT_FALSE(started.error().empty());
}

// A path below `base` (a full path) whose full form is exactly `length` long, its last name
// ending in `extension`.
fs::path path_of_length(const fs::path& base, std::size_t length, std::string_view extension) {
    fs::path path = base;
    std::size_t room = length - base.native().size();  // each name takes its length and a separator
    // Names of 150 stay below the usual limit of 255 for one name. The loop stops with 51 to 201
    // left when it has run, enough for a last name with a short extension.
    for (; room > 201; room -= 151) {
        path /= std::string(150, 'd');
    }
    // With a base of 40, a length of 259 and ".exe", room starts at 219, one folder leaves 68, and
    // the last name is 63 letters and the extension: 40 + 151 + 1 + 63 + 4 = 259. The length must
    // exceed the base by more than the separator and the extension, or the unsigned subtraction
    // wraps.
    return path / (std::string(room - 1 - extension.size(), 'p') + std::string(extension));
}

// The folder the child program reports as its own: the first line it writes.
std::string started_in(const platform::DetachedProgram& program, const fs::path& log_path) {
    // create_new refuses a file that exists, so a caller has to pass a fresh log path for each
    // start.
    auto log = platform::File::create_new(log_path);
    // EXPECT and not ASSERT, which can only return from a function without a result.
    EXPECT_TRUE(log.has_value()) << log.error();
    platform::DetachedProgram with_log = program;
    with_log.output = with_log.error = &*log;
    // A failed start gives an empty string, which the callers tell from a reported folder.
    if (!platform::start_detached(with_log)) {
        return {};
    }
    log->close();
    // "input:" comes after the folder's line in the report, so once it is there the first line is
    // complete.
    const std::string content = read_until(
        log_path, [](const std::string& text) { return text.find("input:") != std::string::npos; });
    return content.substr(0, content.find('\n'));
}

bool is_folder(const std::string& reported, const fs::path& folder) {
    // With an error code, a path that cannot be looked up gives false instead of an exception that
    // would end the test.
    std::error_code error;
    return !reported.empty() && fs::equivalent(support::utf8_path(reported), folder, error);
}

// The lengths start_path_too_long allows are the system's own: a program and a working folder
// exactly that long start as asked, and on Windows a program's path one character longer is not
// found.
TEST(ChildProcess, ProgramsStartFromPathsUpToTheLongestTheSystemTakes) {
    ScratchFolder dir;
    // Made absolute because start_path_too_long measures the full path on Windows; a relative base
    // would make the lengths built here differ from the lengths it reports.
    const fs::path base = fs::absolute(dir.path) / "deep";
    const fs::path log_folder = fs::absolute(dir.path);
    // The child's bytes are written to the long path below, so that a real program stands there to
    // be started.
    const std::string child = platform::read_file(child_program()).value();
    const std::string extension = child_program().extension().string();
    const fs::path programs = base / "programs";
    const fs::path folders = base / "folders";
    // The limit is asked for, not written down: 5000 is well over it, and the answer carries it in
    // `longest`. The working folder is short, so the program is what gets refused. On Windows this
    // gives MAX_PATH - 1, which is 259.
    const std::size_t program_limit =
        platform::start_path_too_long(path_of_length(programs, 5000, extension), log_folder).value().longest;
    // The other way round, with a short program and a long folder. On Windows the limit is one
    // less, 258, as the closing "\" needs room too.
    const std::size_t folder_limit =
        platform::start_path_too_long(child_program(), path_of_length(folders, 5000, "")).value().longest;

    // Both sides of the limit, so that a check off by one in either direction fails.
    for (const std::size_t length : {program_limit, program_limit + 1}) {
        SCOPED_TRACE("a program path of " + std::to_string(length));
        const fs::path program = path_of_length(programs, length, extension);
        const auto too_long = platform::start_path_too_long(program, log_folder);
        if (length == program_limit) {
            EXPECT_FALSE(too_long.has_value());
        } else {
            ASSERT_TRUE(too_long.has_value());
            EXPECT_EQ(too_long->length, length);
            EXPECT_EQ(too_long->longest, program_limit);
        }
#ifndef _WIN32
        if (length > program_limit) {
            continue;  // no file call reaches it either
        }
#endif
        ASSERT_TRUE(platform::create_folders(program.parent_path()).has_value());
        auto file = platform::File::create_or_truncate(program, true);
        ASSERT_TRUE(file.has_value()) << file.error();
        ASSERT_TRUE(file->write_all(bytes_of(child)).has_value());
        // Closed before the start, since systems refuse to run a file that is still open for
        // writing.
        file->close();
        const std::string reported = started_in({program, {"report"}, log_folder},
                                                log_folder / ("program-" + std::to_string(length) + ".log"));
        if (length == program_limit) {
            EXPECT_TRUE(is_folder(reported, log_folder)) << reported;
        } else {
            // Reached on Windows alone: the file is there, but its path is one character too long
            // for the start, so started_in gives the empty string.
            EXPECT_EQ(reported, "") << "started all the same";
        }
    }
    for (const std::size_t length : {folder_limit, folder_limit + 1}) {
        SCOPED_TRACE("a working folder of " + std::to_string(length));
        const fs::path folder = path_of_length(folders, length, "");
        const auto too_long = platform::start_path_too_long(child_program(), folder);
        if (length == folder_limit) {
            EXPECT_FALSE(too_long.has_value());
        } else {
            ASSERT_TRUE(too_long.has_value());
            EXPECT_EQ(too_long->length, length);
            EXPECT_EQ(too_long->longest, folder_limit);
        }
        if (length > folder_limit) {
            // Wine starts the program all the same, and it dies before it runs or runs in another
            // folder; without a handle on it that shows only as a report that never comes.
            continue;
        }
        ASSERT_TRUE(platform::create_folders(folder).has_value());
        // The log lies in the short folder, so the working folder is the one long path in this
        // start.
        const std::string reported = started_in({child_program(), {"report"}, folder},
                                                log_folder / ("folder-" + std::to_string(length) + ".log"));
        EXPECT_TRUE(is_folder(reported, folder)) << reported;
    }
    // The standard library's removal stops short of these paths on Windows. The programs end just
    // after their report, and until they have, Windows keeps a running program's file and its
    // current folder from removal ("Sharing violation.").
    auto removed = platform::remove_tree(base);
    // Up to 1000 tries 10 ms apart, about ten seconds; the last failure is kept for the message
    // below.
    for (int i = 0; i < 1000 && !removed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        removed = platform::remove_tree(base);
    }
    EXPECT_TRUE(removed.has_value()) << removed.error();
}

TEST(ChildProcess, OwnIdentityAndEnvironment) {
    // The stem leaves out ".exe", so the same name holds on every system.
    EXPECT_EQ(platform::own_executable_path().value().stem(), "platform_tests");
    set_variable("PLATFORM_TEST_EMPTY", "");
    // A variable set to nothing must stay distinct from one that is missing, as the next line
    // checks.
    EXPECT_EQ(platform::environment_variable("PLATFORM_TEST_EMPTY"), std::optional<std::string>(""));
    EXPECT_EQ(platform::environment_variable("PLATFORM_TEST_UNSET_VARIABLE"), std::nullopt);
    // Longer than the 64 characters the Windows code first makes room for. The first call there
    // answers 1001, the size with the closing NUL; the value grows to that, and the second call
    // returns 1000, which fits.
    set_variable("PLATFORM_TEST_LONG", std::string(1000, 'v'));
    EXPECT_EQ(platform::environment_variable("PLATFORM_TEST_LONG"), std::string(1000, 'v'));
    // A plain lower bound, a moment in September 2020, that a clock counting from another start or
    // not set would miss.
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
        // Both streams may point to the same File, as the start makes its own copies of the
        // handles on Windows.
        ASSERT_TRUE(platform::start_detached({child_program(),
                                              {"hold-lock", support::path_utf8_for_display(lock_path),
                                               support::path_utf8_for_display(release)},
                                              dir.path,
                                              &*log,
                                              &*log})
                        .has_value());
    }
    // The child reports once it has the lock; trying before that could take the lock first and
    // fail the test by chance.
    ASSERT_EQ(read_until(log_path, [](const std::string& text) { return !text.empty(); }), "locked\n");
    auto refused = platform::lock_file_exclusive(lock_path);
    ASSERT_FALSE(refused.has_value());
    // The kind matters: a lock held elsewhere must be told from a lock file that could not be
    // opened.
    EXPECT_EQ(refused.error().kind, platform::LockError::Kind::Held);

    // The appearance of this file is the child's signal to let go.
    platform::File::create_new(release).value();
    bool taken = false;
    for (int i = 0; i < 1000 && !taken; ++i) {
        // The lock lives in a temporary and is given up at the end of the statement; what counts
        // is that it could be taken at all.
        taken = platform::lock_file_exclusive(lock_path).has_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(taken);
    // Taking the lock, here and in the child, must write nothing into its file.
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
        // A second attempt is refused even within this process, so the success after the block
        // proves that the lock was really given up.
        ASSERT_FALSE(platform::lock_file_exclusive(lock_path).has_value());
        auto log = platform::File::create_new(log_path);
        ASSERT_TRUE(log.has_value());
        ASSERT_TRUE(
            platform::start_detached(
                {child_program(), {"wait", support::path_utf8_for_display(release)}, dir.path, &*log, &*log})
                .has_value());
    }
    // The child still waits for its release file here. Had it inherited the lock's handle, the
    // lock would outlive our owner and this would fail.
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
        // The file exists by now, and create_new must refuse it instead of emptying it.
        EXPECT_FALSE(platform::File::create_new(path).has_value());
    }
    auto in = platform::File::open_read(path);
    ASSERT_TRUE(in.has_value());
    std::byte buffer[4];
    ASSERT_EQ(in->read_at(6, buffer).value(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), 4), "6789");
    // Offset 10 is the end of the ten bytes: nothing read, and no error.
    EXPECT_EQ(in->read_at(10, buffer).value(), 0u);
    // Neither positioned read moved the position; a duplicate shares it.
    auto twin = in->duplicate();
    ASSERT_TRUE(twin.has_value());
    ASSERT_EQ(in->read(std::span(buffer, 3)).value(), 3u);
    // The first read took "012" and moved the shared position to 3, so the twin goes on with "345"
    // in the same buffer.
    ASSERT_EQ(twin->read(std::span(buffer, 3)).value(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), 3), "345");
    // The whole content comes back, though the open handles stand at position 6.
    EXPECT_EQ(platform::read_file(path).value(), "0123456789");
    EXPECT_FALSE(platform::read_file(dir.path / "missing").has_value());
    EXPECT_FALSE(platform::File::open_read(dir.path / "missing").has_value());

    // `in` and `twin` are still open, so emptying the file has to work beside open readers.
    auto truncated = platform::File::create_or_truncate(path);
    ASSERT_TRUE(truncated.has_value());
    truncated->close();
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(FileHandle, TreeAndFolderFlushes) {
    ScratchFolder dir;
    fs::create_directories(dir.path / "tree" / "a" / "b");
    // One file at each depth, so that the flush has to go down through both inner folders.
    for (const fs::path& name : {fs::path("top"), fs::path("a") / "inner", fs::path("a") / "b" / "deep"}) {
        // The File is a temporary, closed at the end of the statement and so before the tree is
        // flushed.
        ASSERT_TRUE(platform::File::create_new(dir.path / "tree" / name).value().write_all(bytes_of("x")));
    }
    EXPECT_TRUE(platform::sync_tree(dir.path / "tree").has_value());
    EXPECT_TRUE(platform::sync_folder(dir.path).has_value());
    // A folder that is not there must be reported as a failure, not passed over as nothing to
    // flush.
    EXPECT_FALSE(platform::sync_folder(dir.path / "missing").has_value());
}

}  // namespace
