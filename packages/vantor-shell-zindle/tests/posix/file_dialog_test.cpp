/*
 * Checks the file dialog from both ends: the arguments built from the page's filter, and the paths
 * read back from the dialog program's output. The fixture writes a shell script that records its
 * arguments in one file and prints a canned answer from another. A test calls make, then open, and
 * only then recorded_args, because the script writes the record while it runs.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "vantor_shell_zindle/file_dialog.hpp"

namespace {

namespace fs = std::filesystem;
using vantor_shell_zindle::FileDialog;

TEST(FileDialogArguments, PageTextsBecomeOnlyANameAndGlobPatterns) {
    using vantor_shell_zindle::file_dialog_arguments;
    EXPECT_EQ(file_dialog_arguments(false, std::nullopt), (std::vector<std::string>{"--file-selection"}));
    EXPECT_EQ(file_dialog_arguments(true, std::nullopt),
              (std::vector<std::string>{"--file-selection", "--multiple", "--separator=\n"}));
    struct Case {
        std::string name;
        std::vector<std::string> extensions;
        std::optional<std::string> filter;
    };
    // Letters become two-case brackets so that a pattern matches either case, while digits and
    // dots stay: ".7z" gives "*.7[zZ]". The bar divides the name from the patterns, so it is
    // dropped from the name, and "A | B" keeps its two spaces as "A  B".
    const Case cases[] = {
        {"Accepted files", {".png", ".jpg"}, "--file-filter=Accepted files | *.[pP][nN][gG] *.[jJ][pP][gG]"},
        {"A | B", {".tar.gz", ".7z"}, "--file-filter=A  B | *.[tT][aA][rR].[gG][zZ] *.7[zZ]"},
        // MIME types, blanks, glob characters and a bare dot cannot be patterns of their own.
        {"Accepted files",
         {"image/png", " .jpg", ".p*g", ".", ".[ab]", ".gif"},
         "--file-filter=Accepted files | *.[gG][iI][fF]"},
        {"Accepted files", {"image/*", ".a b"}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto args = file_dialog_arguments(false, dom_types::FileDialogFilter{c.name, c.extensions});
        if (c.filter) {
            EXPECT_EQ(args, (std::vector<std::string>{"--file-selection", *c.filter})) << c.name;
        } else {
            EXPECT_EQ(args, (std::vector<std::string>{"--file-selection"})) << c.name;
        }
    }
}

// A stand-in dialog program: records its arguments, prints the canned answer, exits as told.
class StandInDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = fs::temp_directory_path() / ("vantor-dialog-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    FileDialog make(const std::string& answer, int status) {
        const fs::path program = folder_ / "dialog";
        // The answer goes through a file and cat, so its text needs no shell quoting.
        std::ofstream(folder_ / "answer", std::ios::binary) << answer;
        // The temporary stream closes at the end of this statement. A script still open for
        // writing could not be executed.
        std::ofstream(program) << "#!/bin/sh\n"
                               << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '"
                               << (folder_ / "args").string() << "'\ncat '" << (folder_ / "answer").string()
                               << "'\nexit " << status << "\n";
        fs::permissions(program, fs::perms::owner_all);
        return FileDialog(program.string());
    }
    std::vector<std::string> recorded_args() {
        std::ifstream in(folder_ / "args", std::ios::binary);
        std::vector<std::string> args;
        std::string arg;
        // Arguments are split at NUL and not at newlines, since one of them, the separator option,
        // contains a newline itself.
        while (std::getline(in, arg, '\0')) {
            args.push_back(arg);
        }
        return args;
    }

    fs::path folder_;
};

TEST_F(StandInDialog, SingleChoiceGivesAtMostOnePath) {
    FileDialog dialog = make("/home/u/a.png\n/home/u/b.jpg\n", 0);
    auto paths = dialog.open(false, dom_types::FileDialogFilter{"Accepted files", {".png", ".jpg"}});
    EXPECT_EQ(paths, (std::vector<fs::path>{"/home/u/a.png"}));
    EXPECT_EQ(recorded_args(),
              (std::vector<std::string>{"--file-selection",
                                        "--file-filter=Accepted files | *.[pP][nN][gG] *.[jJ][pP][gG]"}));
}

TEST_F(StandInDialog, MultipleChoicesComeInTheDialogsOrder) {
    // The bar inside the first name shows that only newlines split the output, and /b before /a
    // shows that nothing is sorted.
    FileDialog dialog = make("/b/second|x.txt\n/a/first.txt\n", 0);
    EXPECT_EQ(dialog.open(true, std::nullopt), (std::vector<fs::path>{"/b/second|x.txt", "/a/first.txt"}));
}

TEST_F(StandInDialog, CancelledOrMissingDialogGivesNoPaths) {
    EXPECT_TRUE(make("", 1).open(false, std::nullopt).empty());
    // A path was printed here, but the exit status 5 makes the whole answer void.
    EXPECT_TRUE(make("/half/typed\n", 5).open(true, std::nullopt).empty());
    EXPECT_TRUE(FileDialog((folder_ / "no-such-program").string()).open(false, std::nullopt).empty());
}

}  // namespace
