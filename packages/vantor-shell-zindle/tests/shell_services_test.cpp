#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_window.hpp"
#include "vantor_shell_zindle/cursor_mapping.hpp"
#include "vantor_shell_zindle/file_dialog.hpp"
#include "vantor_shell_zindle/zindle_shell_services.hpp"

namespace {

namespace fs = std::filesystem;
using dom_types::CursorKind;
using vantor_shell_zindle::FileDialog;
using vantor_shell_zindle::RedrawFlag;
using vantor_shell_zindle::ZindleShellServices;
using zindle::CursorIcon;

TEST(CursorMapping, KindsTheWindowHasNoShapeForFallBackToTheNearestOrTheArrow) {
    struct Case {
        int kind;
        CursorIcon icon;
    };
    const Case cases[] = {
        {0, CursorIcon::Default},     {1, CursorIcon::Default},     {2, CursorIcon::Help},
        {3, CursorIcon::Pointer},     {4, CursorIcon::Wait},        {7, CursorIcon::Crosshair},
        {8, CursorIcon::Text},        {9, CursorIcon::Text},        {11, CursorIcon::Default},
        {12, CursorIcon::Move},       {13, CursorIcon::NotAllowed}, {16, CursorIcon::Default},
        {17, CursorIcon::EWResize},   {21, CursorIcon::NSResize},   {23, CursorIcon::NESWResize},
        {22, CursorIcon::NWSEResize}, {29, CursorIcon::EWResize},   {30, CursorIcon::NSResize},
        {31, CursorIcon::Move},       {33, CursorIcon::Default},    {34, CursorIcon::Default},
        {35, CursorIcon::Move},       {36, CursorIcon::Default},    {255, CursorIcon::Default},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vantor_shell_zindle::cursor_icon_for(static_cast<CursorKind>(c.kind)), c.icon)
            << "kind " << c.kind;
    }
}

TEST(ZindleShellServices, EveryCursorChangeAlsoShowsThePointer) {
    auto& requests = vantor_shell_zindle::testing::reset_window();
    ZindleShellServices services{RedrawFlag()};
    services.set_cursor(CursorKind::Pointer);
    services.set_cursor(CursorKind::Default);
    auto sent = vantor_shell_zindle::testing::drain(requests);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_TRUE(std::get<zindle::request::ShowMouse>(sent[0]).shown);
    EXPECT_EQ(std::get<zindle::request::SetMouseCursor>(sent[1]).icon, CursorIcon::Pointer);
    EXPECT_TRUE(std::get<zindle::request::ShowMouse>(sent[2]).shown);
    EXPECT_EQ(std::get<zindle::request::SetMouseCursor>(sent[3]).icon, CursorIcon::Default);
}

TEST(ZindleShellServices, TitleIsKeptAndInputMethodRequestsAreForwarded) {
    auto& requests = vantor_shell_zindle::testing::reset_window();
    ZindleShellServices services{RedrawFlag()};
    services.set_window_title("Another title");
    services.set_ime_enabled(true);
    services.set_ime_cursor_area(1, 2, 3, 4);
    auto sent = vantor_shell_zindle::testing::drain(requests);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(std::get<zindle::request::SetImeEnabled>(sent[0]).enabled);
    EXPECT_EQ(std::get<zindle::request::SetImeCursorArea>(sent[1]).width, 3.0f);
}

TEST(ZindleShellServices, ClipboardWithoutTextIsAnErrorAndTextComesBack) {
    vantor_shell_zindle::testing::reset_window();
    ZindleShellServices services{RedrawFlag()};
    EXPECT_FALSE(services.get_clipboard_text().has_value());
    ASSERT_TRUE(services.set_clipboard_text("copied \xC3\xA9").has_value());
    EXPECT_EQ(services.get_clipboard_text().value(), "copied \xC3\xA9");
}

TEST(ZindleShellServices, RedrawRequestsSetTheSharedFlagOnce) {
    RedrawFlag view_handle;
    ZindleShellServices services{view_handle};
    services.request_redraw();
    services.request_redraw();
    EXPECT_TRUE(view_handle.take());
    EXPECT_FALSE(view_handle.take());
    EXPECT_FALSE(services.poll_file_selection().has_value());
}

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
        folder_ = fs::temp_directory_path() / ("vantor-dialog-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    FileDialog make(const std::string& answer, int status) {
        const fs::path program = folder_ / "dialog";
        std::ofstream(folder_ / "answer", std::ios::binary) << answer;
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
    FileDialog dialog = make("/b/second|x.txt\n/a/first.txt\n", 0);
    EXPECT_EQ(dialog.open(true, std::nullopt), (std::vector<fs::path>{"/b/second|x.txt", "/a/first.txt"}));
}

TEST_F(StandInDialog, CancelledOrMissingDialogGivesNoPaths) {
    EXPECT_TRUE(make("", 1).open(false, std::nullopt).empty());
    EXPECT_TRUE(make("/half/typed\n", 5).open(true, std::nullopt).empty());
    EXPECT_TRUE(FileDialog((folder_ / "no-such-program").string()).open(false, std::nullopt).empty());
}

}  // namespace
