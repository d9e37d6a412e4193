// The launcher's command-line texts and exit statuses, the same on every system.
#include "executable_run.hpp"

namespace launcher_test {
namespace {

#ifdef _WIN32
// The other systems' variables name no data folder here.
const std::vector<std::string> no_data_folder_environment{"XDG_DATA_HOME=C:\\xdg", "HOME=C:\\home"};
// The wide command line is read as text: a lone surrogate is shown as U+FFFD.
const std::pair<std::vector<std::string>, std::string> not_text_argument{
    {"\xED\xA0\x80not-text"}, "Unknown argument: \xEF\xBF\xBDnot-text"};
#else
// XDG_DATA_HOME is set but relative, and HOME is absent: the tests expect no data folder from
// this.
const std::vector<std::string> no_data_folder_environment{"XDG_DATA_HOME=relative", "PATH=/usr/bin:/bin"};
// Arguments are bytes here, shown as they came.
const std::pair<std::vector<std::string>, std::string> not_text_argument{{"\xFFnot-utf8"},
                                                                         "Unknown argument: \xFFnot-utf8"};
#endif

// Comparing exact bytes also catches a carriage return slipped in before a line feed by text-mode
// output.
TEST_F(Executable, UsageAndTargetAreTheirBytesWithLineFeedsOnly) {
    const std::string usage =
        "korvane-launcher\n"
        "\n"
        "  --install-dir PATH  Override installation folder\n"
        "  --print-target      Print this launcher's artifact target\n"
        "\n"
        "This launcher is locked to Korvane World / Production.\n"
        "Environment: HALVARO_LAUNCHER_DIR\n";
    // In the last list --help stands between two arguments of kinds that are errors on their own,
    // and it must still win.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"not-a-link", "--help", "--release-url"}}) {
        const ExecutableRun r = run(args, data_home_environment());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, usage);
        EXPECT_EQ(r.err, "");
    }
    // The launcher's own variable is enough to satisfy the data folder lookup here, without any
    // system folder. The --release-url that follows must not turn the request into an error.
    const ExecutableRun target = run({"--print-target", "--release-url"}, {"HALVARO_LAUNCHER_DIR=/x"});
    EXPECT_EQ(target.status, 0);
    // Expected whichever system the test is built for, since it is the artifact target and not the
    // host's.
    EXPECT_EQ(target.out, "x86_64-pc-windows-msvc\n");
    EXPECT_EQ(target.err, "");
}

TEST_F(Executable, EveryErrorEndsWithStatusTwo) {
    // Messages are listed without the program's name and the line end, which the loop below adds.
    // A link to a host that is not accepted, an empty argument and text outside ASCII all end in
    // the unknown-argument message, which repeats the argument.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--release-url", "https://x/"}, "--release-url is unavailable in an environment-locked launcher"},
        {{"--install-dir"}, "--install-dir requires a path"},
        {{"one", "two"}, "Only one Korvane link can be opened at a time."},
        {{"--verbose"}, "Unknown argument: --verbose"},
        {{"https://www.korvane.example.evil/stream/x"},
         "Unknown argument: https://www.korvane.example.evil/stream/x"},
        {{""}, "Unknown argument: "},
        {{"with \"quotes\" and spaces"}, "Unknown argument: with \"quotes\" and spaces"},
        {{"Zo\xC3\xAB-\xE4\xB8\x96"}, "Unknown argument: Zo\xC3\xAB-\xE4\xB8\x96"},
        not_text_argument,
    };
    for (const auto& [args, message] : cases) {
        // A data folder is supplied because its absence would be reported in place of the message
        // under test.
        const ExecutableRun r = run(args, data_home_environment());
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_EQ(r.err, "korvane-launcher: " + message + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// Holds start_up to its order: the folder is looked up before the arguments are read, so even
// --help fails without one.
TEST_F(Executable, MissingDataFolderComesBeforeAnyArgument) {
    const std::string message =
        "korvane-launcher: Could not determine the launcher data folder. Set HALVARO_LAUNCHER_DIR.\n";
    // Covers a plain start, both kinds of information request, a folder override and a refused
    // option. The override does not help, because the lookup has failed before it is read.
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"--help"},
                                                 {"--print-target"},
                                                 {"--install-dir", "/x"},
                                                 {"--release-url"}}) {
        const ExecutableRun r = run(args, no_data_folder_environment);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, message);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace launcher_test
