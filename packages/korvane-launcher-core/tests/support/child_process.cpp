/*
 * Starts a program with its standard output on a pipe and reads, waits for or kills it, once with
 * Windows calls and once with POSIX ones. The constructor leaves the process, the pipe's reading
 * end and the id in the object, and both the waits and the kill settle on one stored status, which
 * is set once and then answers every later call. Output has to be read before wait() when there
 * may be much of it: a program that fills the pipe blocks until somebody reads. The destructor
 * kills what still runs, so no child outlives its object.
 */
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
#include <thread>

#include "support/path_text.hpp"
#include "support/utf8.hpp"

namespace test_support {

#ifdef _WIN32

namespace {

// Ordinary stretches go through the UTF-8 conversion whole, and only the three-byte surrogates
// between them are built by hand. ED followed by A0 to BF is what sets these apart, since valid
// UTF-8 has only 80 to 9F after ED.
std::wstring widen(const std::string& text) {
    std::wstring wide;
    std::size_t plain_from = 0;
    const auto append_plain = [&](std::size_t end) {
        wide += support::utf16_with_replacement(std::string_view(text).substr(plain_from, end - plain_from));
    };
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if (byte(i) == 0xED && (byte(i + 1) & 0xE0) == 0xA0 && (byte(i + 2) & 0xC0) == 0x80) {
            append_plain(i);
            // ED A0 80 gives 0xD000 | 0x20 << 6 | 0, which is 0xD800; ED BF BF gives 0xDFFF.
            wide += static_cast<wchar_t>(0xD000 | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F));
            plain_from = i + 3;
            i += 2;
        }
    }
    append_plain(text.size());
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
        // Backslashes count as escapes only in front of a quote, so elsewhere they go out as they
        // were. One backslash and a quote become three backslashes and a quote: two for the
        // backslash, one for the quote.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring environment_block(const std::vector<std::string>& variables) {
    std::wstring block;
    const auto given = [&](const std::string& name) {
        for (const std::string& variable : variables) {
            if (variable.rfind(name + "=", 0) == 0) {
                return true;
            }
        }
        return false;
    };
    for (const std::string& variable : variables) {
        block += widen(variable);
        block += L'\0';
    }
    for (const std::string name : {"SystemRoot", "windir"}) {
        wchar_t value[MAX_PATH];
        const DWORD length = ::GetEnvironmentVariableW(widen(name).c_str(), value, MAX_PATH);
        // On success the length leaves out the ending null; 0 means the variable is not set, and a
        // value too long for the buffer gives the size needed, which the upper bound turns away.
        if (!given(name) && length > 0 && length < MAX_PATH) {
            block += widen(name) + L"=" + std::wstring(value, length);
            block += L'\0';
        }
    }
    // The block ends with an empty variable, even when it holds none.
    if (block.empty()) {
        block += L'\0';
    }
    block += L'\0';
    return block;
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const ChildSetup& setup) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (setup.error_file) {
        error = ::CreateFileW(setup.error_file->c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (error == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("no file for the child's errors: " +
                                     support::path_utf8_for_display(*setup.error_file));
        }
    }
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    // Both ends are created inheritable, then the reading end is taken back, so that the child
    // gets the writing end alone.
    if (!::CreatePipe(&read_end, &write_end, &inheritable, 1 << 16)) {
        throw std::runtime_error("no pipe for the child");
    }
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    std::wstring line = L"\"" + program.wstring() + L"\"";
    for (const std::string& argument : args) {
        append_argument(line, widen(argument));
    }
    std::wstring environment;
    // The string has to live until CreateProcessW returns, as only a pointer to it is passed;
    // without a given environment that pointer is null and the child gets the test's own.
    if (setup.environment) {
        environment = environment_block(*setup.environment);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = error;
    PROCESS_INFORMATION started{};
    const BOOL ok =
        ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                         setup.environment ? environment.data() : nullptr,
                         setup.working_folder ? setup.working_folder->c_str() : nullptr, &startup, &started);
    ::CloseHandle(write_end);
    // Only a file opened here is closed; otherwise the handle is the test's own standard error.
    // The parent's copy of the writing end is closed in either case, or reading would never come
    // to an end.
    if (setup.error_file) {
        ::CloseHandle(error);
    }
    if (!ok) {
        ::CloseHandle(read_end);
        throw std::runtime_error("the child could not be started: " +
                                 support::path_utf8_for_display(program));
    }
    ::CloseHandle(started.hThread);
    process_ = reinterpret_cast<std::intptr_t>(started.hProcess);
    output_ = reinterpret_cast<std::intptr_t>(read_end);
    id_ = started.dwProcessId;
}

ChildProcess::~ChildProcess() {
    // Killing comes first because it waits on the process handle closed below.
    kill();
    ::CloseHandle(reinterpret_cast<HANDLE>(output_));
    ::CloseHandle(reinterpret_cast<HANDLE>(process_));
}

std::optional<char> ChildProcess::read_byte() {
    char byte = 0;
    DWORD got = 0;
    // Once the last writing end is closed, ReadFile fails with a broken pipe, which is the
    // ordinary end of the output.
    if (!::ReadFile(reinterpret_cast<HANDLE>(output_), &byte, 1, &got, nullptr) || got != 1) {
        return std::nullopt;
    }
    return byte;
}

int ChildProcess::wait() {
    if (!status_) {
        const auto process = reinterpret_cast<HANDLE>(process_);
        ::WaitForSingleObject(process, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(process, &code);
        // Codes above INT_MAX turn negative: 0xC0000005 becomes -1073741819.
        status_ = static_cast<int>(code);
    }
    return *status_;
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds limit) {
    if (!status_ && ::WaitForSingleObject(reinterpret_cast<HANDLE>(process_),
                                          static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    return wait();
}

void ChildProcess::kill() {
    if (!status_) {
        ::TerminateProcess(reinterpret_cast<HANDLE>(process_), 137);
        // TerminateProcess returns before the process is gone. A program ended by it has status
        // 137 here, where the POSIX half reports -1; one that had already ended keeps its own
        // status.
        wait();
    }
}

#else

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const ChildSetup& setup) {
    int error = -1;
    if (setup.error_file) {
        error = ::open(setup.error_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (error < 0) {
            throw std::runtime_error("no file for the child's errors: " +
                                     support::path_utf8_for_display(*setup.error_file));
        }
    }
    int pipe_ends[2];
    // Close-on-exec keeps both ends out of other programs the tests start, where a stray writing
    // end would hold back the end of the output. The copy dup2 makes on descriptor 1 does not
    // carry the flag, so the child keeps that one.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipe for the child");
    }
    // All strings and pointer arrays are made before the fork: in a program with several threads
    // the child may make only async-signal-safe calls until it execs, and allocating is not one.
    // The text vectors must not change once pointers into them are taken.
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& text : argv_text) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment_text = setup.environment.value_or(std::vector<std::string>{});
    std::vector<char*> environment;
    for (std::string& text : environment_text) {
        environment.push_back(text.data());
    }
    environment.push_back(nullptr);
    const char* folder = setup.working_folder ? setup.working_folder->c_str() : nullptr;
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("the child could not be started: " +
                                 support::path_utf8_for_display(program));
    }
    if (child == 0) {
        ::dup2(pipe_ends[1], 1);
        if (error >= 0) {
            ::dup2(error, 2);
        }
        // The folder changes before the exec, so a relative program path is looked up from the new
        // folder. A failed chdir or exec shows up as exit status 127 with nothing on the output.
        if (folder != nullptr && ::chdir(folder) != 0) {
            ::_exit(127);
        }
        if (setup.environment) {
            ::execve(argv[0], argv.data(), environment.data());
        } else {
            ::execv(argv[0], argv.data());
        }
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    // The parent needs neither the error file nor the writing end; keeping the latter open would
    // leave read_byte() waiting after the child has ended.
    if (error >= 0) {
        ::close(error);
    }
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

int ChildProcess::wait() {
    // waitpid gives a child's status once and then frees its process id, so the stored status must
    // be used from then on.
    if (!status_) {
        int status = 0;
        while (::waitpid(static_cast<pid_t>(process_), &status, 0) < 0 && errno == EINTR) {
        }
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return *status_;
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!status_) {
        int status = 0;
        // Asked before the deadline is looked at, so even a limit of zero reports a child that has
        // already ended. Otherwise it asks again every 10 ms.
        const pid_t ended = ::waitpid(static_cast<pid_t>(process_), &status, WNOHANG);
        if (ended == static_cast<pid_t>(process_)) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return *status_;
}

void ChildProcess::kill() {
    // After the child has been waited for, its id may belong to another process, which must not
    // get the signal.
    if (!status_) {
        ::kill(static_cast<pid_t>(process_), SIGKILL);
        wait();
    }
}

#endif

std::string ChildProcess::read_to_end() {
    std::string text;
    // The loop tests whether there is a byte, not its value, so zero bytes are kept. It goes on
    // while any process, such as one the program started, still holds the writing end.
    while (const auto byte = read_byte()) {
        text += *byte;
    }
    return text;
}

}  // namespace test_support
