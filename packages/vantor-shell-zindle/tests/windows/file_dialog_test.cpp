// The common item dialog, shown for real and answered from another thread the way a user would:
// a name typed into its name box and OK, or Cancel.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "support/path_text.hpp"
#include "vantor_shell_zindle/file_dialog.hpp"

namespace {

namespace fs = std::filesystem;
using vantor_shell_zindle::FileDialog;

std::wstring class_of(HWND window) {
    // Zeroed, so a failed call yields an empty name that matches no class looked for here.
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// The first visible dialog window of this process, waited for up to 30 seconds.
HWND wait_for_dialog() {
    struct Search {
        HWND found = nullptr;
    } search;
    for (int i = 0; i < 300 && !search.found; ++i) {
        // The callback is a lambda without captures, as a Windows callback must be, so the result
        // travels through the LPARAM pointer.
        EnumWindows(
            [](HWND window, LPARAM param) -> BOOL {
                DWORD process = 0;
                GetWindowThreadProcessId(window, &process);
                // EnumWindows also lists other programs' windows, so the process is compared
                // first. Hidden windows are passed over because the dialog can be acted on only
                // once it is shown.
                if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
                    class_of(window) == L"#32770") {
                    reinterpret_cast<Search*>(param)->found = window;
                    // FALSE ends the enumeration, which keeps the first match.
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (!search.found) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // Null when no dialog appeared in 300 rounds of 100 ms.
    return search.found;
}

std::vector<HWND> children_of_class(HWND parent, const wchar_t* name) {
    struct Search {
        const wchar_t* name;
        std::vector<HWND> found;
    } search{name, {}};
    // Visits nested descendants as well as direct children, which matters because the dialog's
    // controls may sit inside other child windows.
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (class_of(window) == s->name) {
                s->found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Every entry of every list box of the dialog that drops down (the file types among them).
std::vector<std::wstring> combo_entries(HWND dialog) {
    std::vector<std::wstring> entries;
    for (HWND combo : children_of_class(dialog, L"ComboBox")) {
        const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // The reported length leaves out the terminating null that CB_GETLBTEXT writes, hence
            // the extra element. A three-letter entry gets a buffer of four and is cut back to
            // three by the resize below.
            std::wstring text(std::size_t(SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(i), 0)) + 1, L'\0');
            text.resize(std::size_t(SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text.data()))));
            entries.push_back(text);
        }
    }
    return entries;
}

// Shows the dialog on this thread while `answer` acts on it from another; returns the choice.
struct Shown {
    std::vector<fs::path> paths;
    bool seen = false;
    std::vector<std::wstring> file_types;
};
// FileDialog::open blocks until the dialog is closed, so the answering thread has to be started
// before it.
Shown show(bool multiple, const std::optional<dom_types::FileDialogFilter>& filter,
           const std::function<void(HWND)>& answer) {
    Shown shown;
    std::thread user([&] {
        HWND dialog = wait_for_dialog();
        // shown is written from the second thread without a lock. That works because this thread
        // touches only paths until the join.
        shown.seen = dialog != nullptr;
        if (dialog) {
            shown.file_types = combo_entries(dialog);
            answer(dialog);
        }
    });
    shown.paths = FileDialog().open(multiple, filter);
    // Must come before the return: the thread refers to shown and answer, and destroying a
    // std::thread that is still joinable ends the program.
    user.join();
    return shown;
}

// Returns void because the ASSERT macros leave the function with a plain return.
void type_name_and_accept(HWND dialog, const std::wstring& name) {
    auto edits = children_of_class(dialog, L"Edit");
    ASSERT_FALSE(edits.empty());
    // Sending waits until the name is in the box. OK is then posted, so this thread does not wait
    // for the dialog to finish handling it.
    SendMessageW(edits.front(), WM_SETTEXT, 0, LPARAM(name.c_str()));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

class FileDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = fs::temp_directory_path() / ("vantor-dialog-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(folder_);
        // Real files, because fs::equivalent needs paths that exist.
        for (const char* name : {"first.png", "second.jpg"}) {
            std::ofstream(folder_ / name) << "x";
        }
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(FileDialogTest, ATypedNameIsTheChoiceAndThePageFilterIsTheOneFileType) {
    const fs::path chosen = folder_ / "first.png";
    Shown shown = show(false, dom_types::FileDialogFilter{"Accepted files", {".png", ".jpg"}},
                       [&](HWND dialog) { type_name_and_accept(dialog, chosen.wstring()); });
    ASSERT_TRUE(shown.seen);
    ASSERT_EQ(shown.paths.size(), 1u);
    // Compares the files and not the spelling, since one file can be reached through differently
    // written paths.
    EXPECT_TRUE(fs::equivalent(shown.paths.front(), chosen))
        << support::path_utf8_for_display(shown.paths.front());
    EXPECT_NE(std::find(shown.file_types.begin(), shown.file_types.end(), L"Accepted files"),
              shown.file_types.end());
}

TEST_F(FileDialogTest, SeveralTypedNamesComeBackInTheirOrderWhenSeveralMayBeChosen) {
    // Each full path is quoted and the two are separated by a space. second.jpg comes first,
    // against alphabetical order, so a sorted result would fail the checks below.
    const std::wstring names =
        L"\"" + (folder_ / "second.jpg").wstring() + L"\" \"" + (folder_ / "first.png").wstring() + L"\"";
    Shown shown = show(true, std::nullopt, [&](HWND dialog) { type_name_and_accept(dialog, names); });
    ASSERT_TRUE(shown.seen);
    ASSERT_EQ(shown.paths.size(), 2u);
    EXPECT_TRUE(fs::equivalent(shown.paths[0], folder_ / "second.jpg"))
        << support::path_utf8_for_display(shown.paths[0]);
    EXPECT_TRUE(fs::equivalent(shown.paths[1], folder_ / "first.png"))
        << support::path_utf8_for_display(shown.paths[1]);
}

TEST_F(FileDialogTest, CancelGivesNoPaths) {
    for (bool multiple : {false, true}) {
        Shown shown =
            show(multiple, std::nullopt, [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
        // Checked first, so that an empty result counts as a cancel only if a dialog was really
        // there to be cancelled.
        ASSERT_TRUE(shown.seen);
        EXPECT_TRUE(shown.paths.empty());
    }
}

TEST(FileTypeFilter, OnlyPlainExtensionsBecomePatterns) {
    using vantor_shell_zindle::file_type_filter;
    struct Case {
        std::vector<std::string> extensions;
        std::optional<std::wstring> patterns;
    };
    // In the second row "image/png" and " .jpg" do not start with a dot, ".p*g" holds a wildcard,
    // ".a;b" holds the pattern separator and "." has nothing after the dot. Those are dropped and
    // the other two are joined. When no extension survives, there is no filter at all.
    const Case cases[] = {
        {{".png", ".jpg"}, L"*.png;*.jpg"},
        {{".tar.gz", "image/png", " .jpg", ".p*g", ".a;b", ".", ".gif"}, L"*.tar.gz;*.gif"},
        {{"image/*", ".a b"}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto filter = file_type_filter(dom_types::FileDialogFilter{"Accepted \xC3\xA9", c.extensions});
        // Both sides must agree on having a value before c.patterns is dereferenced below.
        ASSERT_EQ(filter.has_value(), c.patterns.has_value());
        if (filter) {
            EXPECT_EQ(filter->patterns, *c.patterns);
            // The name arrives as UTF-8, so the bytes C3 A9 must become the single character
            // U+00E9.
            EXPECT_EQ(filter->name, L"Accepted \u00E9");
        }
    }
}

}  // namespace
