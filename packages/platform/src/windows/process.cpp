#include "platform/process.hpp"

// winsock2 before windows.h, which otherwise brings the old winsock in.
#include <windows.h>
#include <winsock2.h>

#include <mutex>
#include <optional>

#include "support/utf8.hpp"
#include "system_text.hpp"

namespace platform {

using windows::last_error_text;
using windows::OwnedHandle;

namespace {

// One argument as the C runtime's parser (and CommandLineToArgvW) reads it back: quoted when it is
// empty or holds a blank, a tab or a quotation mark; backslashes doubled only where they stand
// before a quotation mark, whether one of the argument's or the closing one.
void append_argument(std::wstring& line, std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        line += c;
        backslashes = 0;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The program's own name is read without escapes: up to the next quotation mark when it opens with
// one. A Windows path cannot hold a quotation mark, so quoting it whole is exact.
std::wstring command_line(const std::wstring& program, const std::vector<std::string>& args) {
    std::wstring line = L"\"" + program + L"\"";
    for (const std::string& arg : args) {
        line += L' ';
        append_argument(line, support::utf16_with_replacement(arg));
    }
    return line;
}

// The three standard streams of a started program; a null handle gives it none.
struct Streams {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
};

Streams own_streams() {
    return {::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE),
            ::GetStdHandle(STD_ERROR_HANDLE)};
}

tl::expected<OwnedHandle, std::string> open_null_device() {
    HANDLE handle = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return tl::unexpected(last_error_text());
    }
    return OwnedHandle(handle);
}

// A started program inherits exactly its three streams: inheritable copies of them, named in the
// start's handle list and closed right after. The copies exist only under this lock, so a program
// started by another thread meanwhile cannot inherit them.
std::mutex inheritable_copies;

HANDLE inheritable_copy(HANDLE handle) {
    HANDLE copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS)) {
        return nullptr;
    }
    return copy;
}

// The system's sentence for a failed start. Some of them name the program as an insert ("%1 is not
// a valid Win32 application."), which the user would otherwise see as it stands.
std::string start_error_text(DWORD error, const std::wstring& program) {
    std::string text = windows::error_text(error);
    const std::string name = support::utf8_with_replacement(program);
    for (std::size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at + name.size())) {
        text.replace(at, 2, name);
    }
    return text;
}

// Starts `program` and returns its process handle. With `application`, that file is run as given;
// without, the command line's first word is searched for as Windows does.
tl::expected<OwnedHandle, std::string> start(const std::wstring* application, const std::wstring& program,
                                             std::wstring line, const std::filesystem::path* folder,
                                             const Streams& streams) {
    std::lock_guard guard(inheritable_copies);
    OwnedHandle input(inheritable_copy(streams.input));
    OwnedHandle output(inheritable_copy(streams.output));
    OwnedHandle error(inheritable_copy(streams.error));
    std::vector<HANDLE> inherited;
    for (const OwnedHandle* handle : {&input, &output, &error}) {
        if (handle->valid()) {
            inherited.push_back(handle->get());
        }
    }

    SIZE_T list_size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<std::byte> list_storage(list_size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &list_size)) {
        return tl::unexpected(last_error_text());
    }
    struct ListOwner {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~ListOwner() { ::DeleteProcThreadAttributeList(list); }
    } list_owner{list};
    if (!inherited.empty() &&
        !::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                     inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
        return tl::unexpected(last_error_text());
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = error.get();
    startup.lpAttributeList = list;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(application != nullptr ? application->c_str() : nullptr, line.data(), nullptr,
                          nullptr, inherited.empty() ? FALSE : TRUE, EXTENDED_STARTUPINFO_PRESENT, nullptr,
                          folder != nullptr ? folder->c_str() : nullptr, &startup.StartupInfo, &started)) {
        return tl::unexpected(start_error_text(::GetLastError(), program));
    }
    ::CloseHandle(started.hThread);
    return OwnedHandle(started.hProcess);
}

tl::expected<int, std::string> wait_for_exit(const OwnedHandle& process) {
    if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) {
        return tl::unexpected(last_error_text());
    }
    DWORD status = 0;
    if (!::GetExitCodeProcess(process.get(), &status)) {
        return tl::unexpected(last_error_text());
    }
    return static_cast<int>(status);
}

}  // namespace

tl::expected<int, std::string> run_and_wait(const std::string& program,
                                            const std::vector<std::string>& args) {
    const std::wstring name = support::utf16_with_replacement(program);
    auto process = start(nullptr, name, command_line(name, args), nullptr, own_streams());
    if (!process) {
        return tl::unexpected(process.error());
    }
    return wait_for_exit(*process);
}

tl::expected<CapturedRun, std::string> run_and_capture(const std::string& program,
                                                       const std::vector<std::string>& args) {
    auto null_device = open_null_device();
    if (!null_device) {
        return tl::unexpected(null_device.error());
    }
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, nullptr, 0)) {
        return tl::unexpected(last_error_text());
    }
    File reader = File::from_native_handle(reinterpret_cast<NativeHandle>(read_end));
    OwnedHandle writer(write_end);
    Streams streams{null_device->get(), writer.get(), ::GetStdHandle(STD_ERROR_HANDLE)};
    const std::wstring name = support::utf16_with_replacement(program);
    auto process = start(nullptr, name, command_line(name, args), nullptr, streams);
    // Only the program may hold the write end now, so its exit ends the reading.
    writer.reset();
    if (!process) {
        return tl::unexpected(process.error());
    }
    CapturedRun run;
    std::byte buffer[4096];
    for (;;) {
        auto got = reader.read(buffer);
        if (!got || *got == 0) {
            break;
        }
        run.output.append(reinterpret_cast<const char*>(buffer), *got);
    }
    auto status = wait_for_exit(*process);
    if (!status) {
        return tl::unexpected(status.error());
    }
    run.status = *status;
    return run;
}

tl::expected<void, std::string> start_detached(const DetachedProgram& program) {
    auto null_device = open_null_device();
    if (!null_device) {
        return tl::unexpected(null_device.error());
    }
    Streams streams = own_streams();
    streams.input = null_device->get();
    if (program.output != nullptr) {
        streams.output = reinterpret_cast<HANDLE>(program.output->native_handle());
    }
    if (program.error != nullptr) {
        streams.error = reinterpret_cast<HANDLE>(program.error->native_handle());
    }
    const std::wstring application = program.program.native();
    auto process = start(&application, application, command_line(application, program.args),
                         &program.working_dir, streams);
    if (!process) {
        return tl::unexpected(process.error());
    }
    return {};
}

namespace {

// The path as the system reads a plain one: full, with "\" between its names.
std::wstring full_path(const std::filesystem::path& path) {
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD length = size == 0 ? 0 : ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        return path.native();
    }
    full.resize(length);
    return full;
}

}  // namespace

// Process creation takes plain paths: CreateProcessW reads the program's name in MAX_PATH with its
// terminating NUL, and a current folder must fit MAX_PATH with a closing "\" and the NUL. Only a
// machine and programs that opt in to long paths go further, which the launcher cannot count on.
std::optional<StartPathTooLong> start_path_too_long(const std::filesystem::path& program,
                                                    const std::filesystem::path& working_dir) {
    if (const std::size_t length = full_path(program).size(); length > MAX_PATH - 1) {
        return StartPathTooLong{length, MAX_PATH - 1};
    }
    std::wstring folder = full_path(working_dir);
    while (folder.ends_with(L'\\')) {
        folder.pop_back();
    }
    if (folder.size() > MAX_PATH - 2) {
        return StartPathTooLong{folder.size(), MAX_PATH - 2};
    }
    return std::nullopt;
}

tl::expected<NativeHandle, std::string> open_socket_not_inherited(int family, int type, int protocol) {
    static const int started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0) {
        return tl::unexpected(windows::error_text(static_cast<DWORD>(started)));
    }
    const SOCKET socket =
        ::WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        return tl::unexpected(windows::error_text(static_cast<DWORD>(::WSAGetLastError())));
    }
    return static_cast<NativeHandle>(socket);
}

std::uint32_t process_id() {
    return ::GetCurrentProcessId();
}

std::optional<std::string> environment_variable(const std::string& name) {
    const std::wstring wide_name = support::utf16_with_replacement(name);
    std::wstring value(64, L'\0');
    for (;;) {
        // An empty value and a missing variable both give 0; only the error tells them apart.
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length =
            ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            return support::utf8_with_replacement(value);
        }
        value.resize(length);
    }
}

void set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
    ::SetEnvironmentVariableW(support::utf16_with_replacement(name).c_str(),
                              value ? support::utf16_with_replacement(*value).c_str() : nullptr);
}

tl::expected<std::filesystem::path, std::string> own_executable_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return tl::unexpected(last_error_text());
        }
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path);
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace platform
