// The built korvane-launcher without a display: what start-up leaves on disk.
#include <algorithm>

#include "executable_run.hpp"
#include "support/path_text.hpp"

namespace launcher_test {
namespace {

// Start-up itself touches no file: without a display the window layer is the first to fail, before
// the worker or the install folder exist. It fails as the other start-up errors do, with its own
// status and a sentence, not a crash.
TEST_F(Executable, StartUpCreatesNothingBeforeTheWindowOpens) {
    const std::vector<std::vector<std::string>> arg_lists = {{},
                                                             {"korvane://open/?stream=abc"},
                                                             {"--install-dir", "relative/install"},
                                                             {"https://www.korvane.example/stream/abc"}};
    for (const auto& args : arg_lists) {
        for (const auto& env : {data_home_environment(),
                                {"HALVARO_LAUNCHER_DIR=" + support::path_utf8_for_display(root_ / "data")},
                                {"XDG_DATA_HOME=" + support::path_utf8_for_display(root_ / "xdg")}}) {
            const ExecutableRun r = run(args, env);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(
                r.err,
                "korvane-launcher: Could not open the launcher window: no X display is set (the DISPLAY "
                "variable is empty)\n");
        }
    }
    // A display that names no server: the socket of display 65000 is never there.
    const ExecutableRun r =
        run({}, {"HALVARO_LAUNCHER_DIR=" + support::path_utf8_for_display(root_ / "data"), "DISPLAY=:65000"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(
        r.err,
        "korvane-launcher: Could not open the launcher window: cannot connect to the X display \":65000\"\n");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
        left.push_back(std::filesystem::relative(entry.path(), root_).string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"cwd", "stderr"}));
}

// A display whose server offers no OpenGL (started without its GLX extension, as some remote and
// virtual ones are) is met as no display is, with a sentence and the launcher's own status, where
// the launcher aborted.
TEST_F(Executable, ADisplayWithoutOpenGlEndsStartUpWithItsReason) {
    // The server picks a free display and writes its number, once it listens, to its output.
    test_support::ChildProcess server(
        "/usr/bin/Xvfb",
        {"-displayfd", "1", "-extension", "GLX", "-nolisten", "tcp", "-screen", "0", "320x240x24"},
        {std::nullopt, std::nullopt, root_ / "xvfb.err"});
    std::string number;
    while (const auto c = server.read_byte()) {
        if (*c == '\n') {
            break;
        }
        number += *c;
    }
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    const ExecutableRun r = run(
        {}, {"HALVARO_LAUNCHER_DIR=" + support::path_utf8_for_display(root_ / "data"), "DISPLAY=:" + number});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "korvane-launcher: Could not open the launcher window: the X display \":" + number +
                         "\" offers no OpenGL (GLX 1.3 or later)\n");
    EXPECT_FALSE(std::filesystem::exists(root_ / "data"));
}

}  // namespace
}  // namespace launcher_test
