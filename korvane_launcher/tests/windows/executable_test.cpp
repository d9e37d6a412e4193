// The built korvane-launcher.exe run as a child process: exact output bytes, exit statuses, the
// wide command line read as text, and the window it opens.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ChildRun {
    DWORD status = 0xFFFFFFFF;
    std::string out;
    std::string err;
};

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), length);
    return wide;
}

// One argument quoted the way CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

HANDLE inheritable_file(const fs::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The launcher's top-level window, once its process shows one.
HWND window_of(DWORD process) {
    struct Search {
        DWORD process;
        HWND found = nullptr;
    } search{process};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s->process && IsWindowVisible(window)) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class Executable : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("launcher-exe-" + std::to_string(GetCurrentProcessId()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "cwd");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Starts the launcher with exactly `env` (and the system folder's variables Windows programs
    // expect) as its environment, in a folder of its own; `while_running` sees its process.
    ChildRun run(const std::vector<std::wstring>& args, const std::vector<std::wstring>& env,
                 const std::function<void(const PROCESS_INFORMATION&)>& while_running = {}) {
        std::wstring command = quoted(widen(KORVANE_LAUNCHER_EXECUTABLE));
        for (const auto& arg : args) {
            command += L" " + quoted(arg);
        }
        std::wstring block;
        std::vector<std::wstring> variables = env;
        for (const wchar_t* name : {L"SystemRoot", L"windir"}) {
            wchar_t value[MAX_PATH] = {};
            if (GetEnvironmentVariableW(name, value, MAX_PATH) > 0) {
                variables.push_back(std::wstring(name) + L"=" + value);
            }
        }
        for (const auto& variable : variables) {
            block += variable;
            block += L'\0';
        }
        block += L'\0';

        const fs::path out = root_ / "stdout";
        const fs::path err = root_ / "stderr";
        HANDLE out_handle = inheritable_file(out, GENERIC_WRITE, CREATE_ALWAYS);
        HANDLE err_handle = inheritable_file(err, GENERIC_WRITE, CREATE_ALWAYS);
        HANDLE in_handle = inheritable_file("NUL", GENERIC_READ, OPEN_EXISTING);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in_handle;
        startup.hStdOutput = out_handle;
        startup.hStdError = err_handle;
        PROCESS_INFORMATION process{};
        const fs::path cwd = root_ / "cwd";
        const BOOL started =
            CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                           block.data(), cwd.c_str(), &startup, &process);
        CloseHandle(out_handle);
        CloseHandle(err_handle);
        CloseHandle(in_handle);
        ChildRun result;
        if (!started) {
            ADD_FAILURE() << "could not start " << KORVANE_LAUNCHER_EXECUTABLE << ": " << GetLastError();
            return result;
        }
        if (while_running) {
            while_running(process);
        }
        if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the launcher did not end";
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        GetExitCodeProcess(process.hProcess, &result.status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        result.out = read_text(out);
        result.err = read_text(err);
        return result;
    }

    std::vector<std::wstring> local_app_data() const {
        return {L"LOCALAPPDATA=" + (root_ / L"local").wstring()};
    }

    fs::path root_;
};

TEST_F(Executable, UsageAndTargetAreTheirBytesWithLineFeedsOnly) {
    const std::string usage =
        "korvane-launcher\n"
        "\n"
        "  --install-dir PATH  Override installation folder\n"
        "  --print-target      Print this launcher's artifact target\n"
        "\n"
        "This launcher is locked to Korvane World / Production.\n"
        "Environment: HALVARO_LAUNCHER_DIR\n";
    for (const std::vector<std::wstring>& args :
         {std::vector<std::wstring>{L"--help"}, {L"-h"}, {L"not-a-link", L"--help", L"--release-url"}}) {
        const ChildRun r = run(args, local_app_data());
        EXPECT_EQ(r.status, 0u);
        EXPECT_EQ(r.out, usage);
        EXPECT_EQ(r.err, "");
    }
    const ChildRun target = run({L"--print-target", L"--release-url"}, {L"HALVARO_LAUNCHER_DIR=C:\\x"});
    EXPECT_EQ(target.status, 0u);
    EXPECT_EQ(target.out, "x86_64-pc-windows-msvc\n");
    EXPECT_EQ(target.err, "");
}

TEST_F(Executable, EveryErrorEndsWithStatusTwo) {
    const std::pair<std::vector<std::wstring>, std::string> cases[] = {
        {{L"--release-url", L"https://x/"}, "--release-url is unavailable in an environment-locked launcher"},
        {{L"--install-dir"}, "--install-dir requires a path"},
        {{L"one", L"two"}, "Only one Korvane link can be opened at a time."},
        {{L"--verbose"}, "Unknown argument: --verbose"},
        {{L"https://www.korvane.example.evil/stream/x"},
         "Unknown argument: https://www.korvane.example.evil/stream/x"},
        {{L""}, "Unknown argument: "},
        {{L"with \"quotes\" and spaces"}, "Unknown argument: with \"quotes\" and spaces"},
        // The wide command line is read as text: shown in UTF-8, a lone surrogate as U+FFFD.
        {{L"Zo\u00EB-\u4E16"}, "Unknown argument: Zo\xC3\xAB-\xE4\xB8\x96"},
        {{std::wstring(L"\xD800not-text")}, "Unknown argument: \xEF\xBF\xBDnot-text"},
    };
    for (const auto& [args, message] : cases) {
        const ChildRun r = run(args, local_app_data());
        EXPECT_EQ(r.status, 2u) << message;
        EXPECT_EQ(r.err, "korvane-launcher: " + message + "\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Executable, MissingDataFolderComesBeforeAnyArgument) {
    const std::string message =
        "korvane-launcher: Could not determine the launcher data folder. Set HALVARO_LAUNCHER_DIR.\n";
    for (const std::vector<std::wstring>& args : {std::vector<std::wstring>{},
                                                  {L"--help"},
                                                  {L"--print-target"},
                                                  {L"--install-dir", L"C:\\x"},
                                                  {L"--release-url"}}) {
        // The other systems' variables name no data folder here.
        const ChildRun r = run(args, {L"XDG_DATA_HOME=C:\\xdg", L"HOME=C:\\home"});
        EXPECT_EQ(r.status, 2u);
        EXPECT_EQ(r.err, message);
        EXPECT_EQ(r.out, "");
    }
}

// The window opens at its fixed client size; start-up touches no file, so the data folder under
// LOCALAPPDATA does not exist until an action needs it; closing the window ends the process with 0.
TEST_F(Executable, WindowOpensAndClosesWithoutTouchingTheDataFolder) {
    RECT client{};
    std::wstring title;
    const ChildRun r = run({}, local_app_data(), [&](const PROCESS_INFORMATION& process) {
        HWND window = nullptr;
        for (int i = 0; i < 600 && !window; ++i) {
            window = window_of(process.dwProcessId);
            if (!window) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        ASSERT_NE(window, nullptr) << "no window within a minute";
        GetClientRect(window, &client);
        wchar_t text[128] = {};
        GetWindowTextW(window, text, 128);
        title = text;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a few frames drawn
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_EQ(title, L"Korvane World Launcher");
    EXPECT_EQ(client.right - client.left, 620);
    EXPECT_EQ(client.bottom - client.top, 330);
    EXPECT_FALSE(fs::exists(root_ / "local"));
    EXPECT_EQ(r.out, "");
}

}  // namespace
