// Child processes, the process's own identity and the environment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "platform/file.hpp"

namespace platform {

// Runs a program with the launcher's own standard streams and waits for it. A program name
// without "/" is looked up in PATH. The result is the exit status; a start failure or a death by
// signal is an error text.
tl::expected<int, std::string> run_and_wait(const std::string& program, const std::vector<std::string>& args);

struct CapturedRun {
    int status = 0;
    std::string output;  // everything the program wrote to its standard output
};

// The same, with standard input from the null device and standard output collected until the
// program closes it; standard error stays the launcher's.
tl::expected<CapturedRun, std::string> run_and_capture(const std::string& program,
                                                       const std::vector<std::string>& args);

struct DetachedProgram {
    std::filesystem::path program;  // run as given, never looked up in PATH
    std::vector<std::string> args;  // without the program itself
    std::filesystem::path working_dir;
    const File* output = nullptr;  // becomes standard output
    const File* error = nullptr;   // becomes standard error
};

// Starts a program without waiting: standard input from the null device, the environment
// inherited. The error text is the system's alone.
tl::expected<void, std::string> start_detached(const DetachedProgram& program);

struct StartPathTooLong {
    std::size_t length;   // of the path's full form, in the system's units (UTF-16 on Windows)
    std::size_t longest;  // that starting a program takes
};

// Nothing when start_detached can start this program in this working folder as far as the lengths
// of their paths go; else the length that is too long. Starting a program takes shorter paths than
// the file calls: on Windows a program's name and a process's current folder are plain paths of
// at most 260 characters with the terminating one, which the long form does not lift.
std::optional<StartPathTooLong> start_path_too_long(const std::filesystem::path& program,
                                                    const std::filesystem::path& working_dir);

std::uint32_t process_id();

// A socket that a started program does not inherit. The error is the system's text.
tl::expected<NativeHandle, std::string> open_socket_not_inherited(int family, int type, int protocol);

std::optional<std::string> environment_variable(const std::string& name);
// Sets the variable for this process and the programs it starts; nothing removes it.
void set_environment_variable(const std::string& name, const std::optional<std::string>& value);

tl::expected<std::filesystem::path, std::string> own_executable_path();

// Whole seconds since 1970-01-01 00:00:00 UTC; 0 for a clock set before then.
std::uint64_t unix_time_seconds();

}  // namespace platform
