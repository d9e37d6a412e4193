#include "child_process.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <stdexcept>

namespace test_support {

#ifdef _WIN32

namespace {

std::wstring widen(const std::string& text) {
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// One argument quoted so the C runtime's parser reads it back as it was.
void append_argument(std::wstring& line, const std::wstring& argument) {
    line += L" \"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &inheritable, 1 << 16)) {
        throw std::runtime_error("no pipe for the child");
    }
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    std::wstring line = L"\"" + program.wstring() + L"\"";
    for (const std::string& argument : args) {
        append_argument(line, widen(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    const BOOL ok = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                     nullptr, &startup, &started);
    ::CloseHandle(write_end);
    if (!ok) {
        ::CloseHandle(read_end);
        throw std::runtime_error("the child could not be started: " + program.string());
    }
    ::CloseHandle(started.hThread);
    process_ = reinterpret_cast<std::intptr_t>(started.hProcess);
    output_ = reinterpret_cast<std::intptr_t>(read_end);
    id_ = started.dwProcessId;
}

ChildProcess::~ChildProcess() {
    kill();
    ::CloseHandle(reinterpret_cast<HANDLE>(output_));
    ::CloseHandle(reinterpret_cast<HANDLE>(process_));
}

std::optional<char> ChildProcess::read_byte() {
    char byte = 0;
    DWORD got = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(output_), &byte, 1, &got, nullptr) || got != 1) {
        return std::nullopt;
    }
    return byte;
}

void ChildProcess::kill() {
    if (running_) {
        const auto process = reinterpret_cast<HANDLE>(process_);
        ::TerminateProcess(process, 137);
        ::WaitForSingleObject(process, INFINITE);
        running_ = false;
    }
}

#else

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args) {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipe for the child");
    }
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& text : argv_text) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("the child could not be started: " + program.string());
    }
    if (child == 0) {
        ::dup2(pipe_ends[1], 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    process_ = child;
    output_ = pipe_ends[0];
    id_ = static_cast<std::uint32_t>(child);
}

ChildProcess::~ChildProcess() {
    kill();
    ::close(static_cast<int>(output_));
}

std::optional<char> ChildProcess::read_byte() {
    char byte = 0;
    ssize_t got = 0;
    do {
        got = ::read(static_cast<int>(output_), &byte, 1);
    } while (got < 0 && errno == EINTR);
    if (got != 1) {
        return std::nullopt;
    }
    return byte;
}

void ChildProcess::kill() {
    if (running_) {
        ::kill(static_cast<pid_t>(process_), SIGKILL);
        ::waitpid(static_cast<pid_t>(process_), nullptr, 0);
        running_ = false;
    }
}

#endif

}  // namespace test_support
