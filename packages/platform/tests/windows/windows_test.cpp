// What only Windows does: the link scheme in the user's registry classes through the real
// `reg.exe`, the missing atomic exchange of two names, and text on a console.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include <fmt/format.h>

#include "../test_support.hpp"
#include "platform/command_line.hpp"
#include "platform/file.hpp"
#include "platform/link_scheme.hpp"
#include "platform/process.hpp"
#include "platform/user_folders.hpp"
#include "support/path_text.hpp"

namespace {

using namespace platform_test;

// A scheme of this test run's own, removed from the registry afterwards.
class RegistryScheme : public ::testing::Test {
  protected:
    void TearDown() override { platform::run_and_capture("reg.exe", {"DELETE", key(), "/f"}); }
    std::string key() const { return "HKCU\\Software\\Classes\\" + scheme_; }
    std::string query(const std::string& subkey, const std::vector<std::string>& value) const {
        std::vector<std::string> args{"QUERY", key() + subkey};
        args.insert(args.end(), value.begin(), value.end());
        auto run = platform::run_and_capture("reg.exe", args);
        EXPECT_TRUE(run.has_value());
        return run ? run->output : "";
    }
    std::string scheme_ = fmt::format("korvane-test-{}", platform::process_id());
};

TEST_F(RegistryScheme, FourValuesAreWrittenAndReadBack) {
    const std::string executable = "C:\\Program Files\\Korvane World\\korvane-launcher.exe";
    ASSERT_TRUE(platform::register_link_scheme(scheme_, "Korvane World", executable));
    EXPECT_NE(query("", {"/ve"}).find("REG_SZ    URL:Korvane World Protocol"), std::string::npos)
        << query("", {"/ve"});
    EXPECT_NE(query("", {"/v", "URL Protocol"}).find("URL Protocol    REG_SZ"), std::string::npos);
    EXPECT_NE(query("\\DefaultIcon", {"/ve"}).find("REG_SZ    " + executable + "\r\n"), std::string::npos);
    const std::string command = query("\\shell\\open\\command", {"/ve"});
    EXPECT_NE(command.find("REG_SZ    \"" + executable + "\" \"%1\"\r\n"), std::string::npos) << command;

    // A second registration replaces the values.
    ASSERT_TRUE(platform::register_link_scheme(scheme_, "Other Name", "C:\\x.exe"));
    EXPECT_NE(query("", {"/ve"}).find("URL:Other Name Protocol"), std::string::npos);
}

TEST_F(RegistryScheme, ARefusingRegistryToolIsTheUserFacingSentence) {
    // No registry key name may be longer than 255 characters, so the tool refuses the first run.
    scheme_ = std::string(300, 'k');
    auto refused = platform::register_link_scheme(scheme_, "Korvane World", "C:\\x.exe");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Windows could not register the launcher as the Korvane link handler.");
}

TEST_F(RegistryScheme, AProgramCalledRegInTheCurrentFolderIsNotRun) {
    // A search by name would find this copy of the child program first; it writes nothing.
    ScratchFolder folder;
    fs::copy_file(child_program(), folder.path / "reg.exe");
    const fs::path before = fs::current_path();
    fs::current_path(folder.path);
    const auto registered = platform::register_link_scheme(scheme_, "Korvane World", "C:\\x.exe");
    fs::current_path(before);
    ASSERT_TRUE(registered) << registered.error();
    EXPECT_NE(query("", {"/ve"}).find("URL:Korvane World Protocol"), std::string::npos) << query("", {"/ve"});
}

TEST(WindowsFolders, UserDataHomeIsLocalAppData) {
    using Variables = std::map<std::string, std::string>;
    auto lookup = [](const Variables& variables) {
        return [variables](const std::string& name) -> std::optional<std::string> {
            auto it = variables.find(name);
            return it == variables.end() ? std::nullopt : std::optional(it->second);
        };
    };
    EXPECT_EQ(platform::user_data_home(
                  lookup({{"LOCALAPPDATA", "C:\\Users\\a\\AppData\\Local"}, {"XDG_DATA_HOME", "C:\\x"}})),
              fs::path("C:\\Users\\a\\AppData\\Local"));
    EXPECT_EQ(platform::user_data_home(lookup({{"XDG_DATA_HOME", "C:\\x"}, {"HOME", "C:\\h"}})),
              std::nullopt);
    // The real environment Wine and Windows give a user.
    const auto real = platform::user_data_home(platform::environment_variable);
    ASSERT_TRUE(real.has_value());
    EXPECT_TRUE(fs::is_directory(*real)) << support::path_utf8_for_display(*real);
}

TEST(WindowsFiles, ExchangeFailsAndLeavesBothNames) {
    ScratchFolder dir;
    fs::create_directory(dir.path / "a");
    fs::create_directory(dir.path / "b");
    platform::File::create_new(dir.path / "a" / "from-a").value();
    EXPECT_FALSE(platform::exchange_paths(dir.path / "a", dir.path / "b").has_value());
    EXPECT_TRUE(fs::exists(dir.path / "a" / "from-a"));
    EXPECT_TRUE(fs::is_empty(dir.path / "b"));
}

// A console of the test's own for as long as it lives, the process's own standard handles given
// back after.
class OwnConsole : public ::testing::Test {
  protected:
    void SetUp() override {
        for (std::size_t i = 0; i < std::size(kinds_); ++i) {
            saved_[i] = ::GetStdHandle(kinds_[i]);
        }
        ::FreeConsole();
        ASSERT_TRUE(::AllocConsole()) << "no console: error " << ::GetLastError();
        // The code page of an older Western console, where the bytes of "\xC3\xAB" read as two
        // other characters.
        ASSERT_TRUE(::SetConsoleOutputCP(437));
        screen_ = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(screen_, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        if (screen_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(screen_);
        }
        ::FreeConsole();
        for (std::size_t i = 0; i < std::size(kinds_); ++i) {
            ::SetStdHandle(kinds_[i], saved_[i]);
        }
    }
    COORD cursor() const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        EXPECT_TRUE(::GetConsoleScreenBufferInfo(screen_, &info));
        return info.dwCursorPosition;
    }
    std::wstring characters(COORD from, DWORD count) const {
        std::wstring cells(count, L'\0');
        DWORD read = 0;
        EXPECT_TRUE(::ReadConsoleOutputCharacterW(screen_, cells.data(), count, from, &read));
        cells.resize(read);
        return cells;
    }

    HANDLE screen_ = INVALID_HANDLE_VALUE;

  private:
    static constexpr DWORD kinds_[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE saved_[3] = {};
};

TEST_F(OwnConsole, OutputShowsItsCharactersThereAndKeepsItsBytesElsewhere) {
    const std::string text = "Unknown argument: Zo\xC3\xAB \xD0\x9F\xD1\x80\xD0\xB8\xD1\x91\xD0\xBC \xFF!\n";
    const std::wstring shown = L"Unknown argument: Zo\u00EB \u041F\u0440\u0438\u0451\u043C \uFFFD!";

    // As the launcher's own standard output is when it runs in a console window: binary mode, on a
    // handle that may read as well (GetConsoleMode needs that).
    std::FILE* console = _wfopen(L"CONOUT$", L"r+b");
    ASSERT_NE(console, nullptr);
    const COORD start = cursor();
    std::fputs("A", console);  // held in the C runtime's buffer, yet it comes out first
    platform::write_output(console, text);
    std::fclose(console);
    EXPECT_EQ(characters(start, static_cast<DWORD>(shown.size() + 1)), L"A" + shown);
    const COORD end = cursor();
    EXPECT_EQ(end.Y, start.Y + 1);
    EXPECT_EQ(end.X, 0);

    ScratchFolder folder;
    const fs::path file = folder.path / "output.txt";
    std::FILE* stream = _wfopen(file.c_str(), L"wb");
    ASSERT_NE(stream, nullptr);
    platform::write_output(stream, text);
    std::fclose(stream);
    EXPECT_EQ(platform::read_file(file), text);
}

}  // namespace
