// The built korvane-launcher run as a child process: exact output bytes and exit statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ChildRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Executable : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("launcher-exe-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "cwd");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Runs the launcher with exactly `env` as its environment, in a folder of its own.
    ChildRun run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        std::vector<std::string> argv_text{KORVANE_LAUNCHER_EXECUTABLE};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_text) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> env_text = env;
        std::vector<char*> envp;
        for (auto& e : env_text) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);

        const fs::path out = root_ / "stdout";
        const fs::path err = root_ / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, (root_ / "cwd").c_str());
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ChildRun result;
        if (spawned != 0) {
            ADD_FAILURE() << "could not start " << argv[0];
            return result;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = read_text(out);
        result.err = read_text(err);
        return result;
    }

    std::vector<std::string> home_env() const { return {"HOME=" + (root_ / "home").string()}; }

    fs::path root_;
};

TEST_F(Executable, UsageTextBytes) {
    const std::string usage =
        "korvane-launcher\n"
        "\n"
        "  --install-dir PATH  Override installation folder\n"
        "  --print-target      Print this launcher's artifact target\n"
        "\n"
        "This launcher is locked to Korvane World / Production.\n"
        "Environment: HALVARO_LAUNCHER_DIR\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"not-a-link", "--help", "--release-url"}}) {
        const ChildRun r = run(args, home_env());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, usage);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Executable, PrintTarget) {
    const ChildRun r = run({"--print-target", "--release-url"}, {"HALVARO_LAUNCHER_DIR=/x"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "x86_64-pc-windows-msvc\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Executable, EveryErrorEndsWithStatusTwo) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--release-url", "https://x/"}, "--release-url is unavailable in an environment-locked launcher"},
        {{"--install-dir"}, "--install-dir requires a path"},
        {{"one", "two"}, "Only one Korvane link can be opened at a time."},
        {{"--verbose"}, "Unknown argument: --verbose"},
        {{"https://www.korvane.example.evil/stream/x"},
         "Unknown argument: https://www.korvane.example.evil/stream/x"},
        {{""}, "Unknown argument: "},
        {{"\xFFnot-utf8"}, "Unknown argument: \xFFnot-utf8"},  // bytes shown as they came
    };
    for (const auto& [args, message] : cases) {
        const ChildRun r = run(args, home_env());
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_EQ(r.err, "korvane-launcher: " + message + "\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Executable, MissingDataFolderComesBeforeAnyArgument) {
    const std::string message =
        "korvane-launcher: Could not determine the launcher data folder. Set HALVARO_LAUNCHER_DIR.\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"--help"},
                                                 {"--print-target"},
                                                 {"--install-dir", "/x"},
                                                 {"--release-url"}}) {
        const ChildRun r = run(args, {"XDG_DATA_HOME=relative", "PATH=/usr/bin:/bin"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, message);
        EXPECT_EQ(r.out, "");
    }
}

// Start-up itself touches no file: without a display the window layer is the first to fail, before
// the worker or the install folder exist.
TEST_F(Executable, StartUpCreatesNothingBeforeTheWindowOpens) {
    const std::vector<std::vector<std::string>> arg_lists = {{},
                                                             {"korvane://open/?stream=abc"},
                                                             {"--install-dir", "relative/install"},
                                                             {"https://www.korvane.example/stream/abc"}};
    for (const auto& args : arg_lists) {
        for (const auto& env : {home_env(),
                                {"HALVARO_LAUNCHER_DIR=" + (root_ / "data").string()},
                                {"XDG_DATA_HOME=" + (root_ / "xdg").string()}}) {
            const ChildRun r = run(args, env);
            EXPECT_NE(r.status, 0);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "X11: failed to open display\n");
        }
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
        left.push_back(fs::relative(entry.path(), root_).string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"cwd", "stderr", "stdout"}));
}

}  // namespace
