/*
 * Starts other programs with posix_spawn and gives access to this process's environment, id and
 * executable path. The waiting calls share one path: build argv, spawn, then collect the exit
 * status with waitpid; capturing adds a pipe that is drained in between. A detached start returns
 * as soon as the child is running. The posix_spawn functions return their error code instead of
 * setting errno, which is why their results go straight to strerror while other system calls read
 * errno.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

// POSIX leaves this declaration to the program. Passing it to the spawn calls gives children the
// current environment, including changes made by set_environment_variable.
extern char** environ;

namespace platform {

namespace {

// argv for posix_spawn: pointers into strings that outlive the call.
std::vector<char*> make_argv(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // Two more than the arguments: the program's name in front and the null pointer that ends the
    // list.
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// Ties the action list to a scope, so that early returns release it too. Copying is disabled
// because two owners would destroy the same list twice.
class FileActions {
  public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

// Starts the program, looked up in PATH when its name has no "/".
int spawn(pid_t& pid, const std::string& program, const std::vector<std::string>& args,
          posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv = make_argv(program, args);
    return program.find('/') == std::string::npos
               ? ::posix_spawnp(&pid, program.c_str(), actions, nullptr, argv.data(), environ)
               : ::posix_spawn(&pid, program.c_str(), actions, nullptr, argv.data(), environ);
}

// Also reaps the child, so it may be called once per pid. An exit with code 3 returns 3, while a
// child killed by SIGKILL gives the error "terminated by signal 9".
tl::expected<int, std::string> wait_for_exit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return tl::unexpected(std::string(std::strerror(errno)));
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return tl::unexpected(fmt::format("terminated by signal {}", WTERMSIG(status)));
}

}  // namespace

// The child shares this process's standard streams. A nonzero exit status is a value here, not an
// error, so callers have to check both.
tl::expected<int, std::string> run_and_wait(const std::string& program,
                                            const std::vector<std::string>& args) {
    pid_t pid = 0;
    if (const int error = spawn(pid, program, args, nullptr); error != 0) {
        return tl::unexpected(std::string(std::strerror(error)));
    }
    return wait_for_exit(pid);
}

// Collects standard output only; standard error still goes where this process's does. The parent
// closes its own write end right after the spawn, since read would otherwise never report the end
// of the output.
tl::expected<CapturedRun, std::string> run_and_capture(const std::string& program,
                                                       const std::vector<std::string>& args) {
    int pipe_ends[2] = {-1, -1};
    // Close-on-exec, so that no other child started meanwhile holds the write end open.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        return tl::unexpected(std::string(std::strerror(errno)));
    }
    FileActions actions;
    // A program that reads its input meets end of file at once instead of waiting on this
    // process's terminal.
    int error = ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (error == 0) {
        // The duplicate does not carry close-on-exec, so standard output survives the exec while
        // the original pipe descriptors close.
        error = ::posix_spawn_file_actions_adddup2(actions.get(), pipe_ends[1], STDOUT_FILENO);
    }
    pid_t pid = 0;
    if (error == 0) {
        error = spawn(pid, program, args, actions.get());
    }
    ::close(pipe_ends[1]);
    if (error != 0) {
        ::close(pipe_ends[0]);
        return tl::unexpected(std::string(std::strerror(error)));
    }
    CapturedRun run;
    char buffer[4096];
    for (;;) {
        // Returns 0 only when no process holds the write end any more, including children the
        // program itself left running.
        const ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
        if (n > 0) {
            run.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipe_ends[0]);
    // Waiting comes after the pipe is drained: a child whose output fills the pipe blocks until
    // someone reads, and would never exit.
    auto status = wait_for_exit(pid);
    if (!status) {
        return tl::unexpected(status.error());
    }
    run.status = *status;
    return run;
}

// Does not wait, so success means only that the program started. A null output or error leaves
// that stream shared with this process.
tl::expected<void, std::string> start_detached(const DetachedProgram& program) {
    FileActions actions;
    int error = ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (error == 0 && program.output != nullptr) {
        error = ::posix_spawn_file_actions_adddup2(
            actions.get(), static_cast<int>(program.output->native_handle()), STDOUT_FILENO);
    }
    if (error == 0 && program.error != nullptr) {
        error = ::posix_spawn_file_actions_adddup2(
            actions.get(), static_cast<int>(program.error->native_handle()), STDERR_FILENO);
    }
    if (error == 0) {
        // The actions run in the child in the order added, before the exec, so a relative program
        // path is resolved from working_dir. This process's own working folder does not change.
        error = ::posix_spawn_file_actions_addchdir_np(actions.get(), program.working_dir.c_str());
    }
    if (error != 0) {
        return tl::unexpected(std::string(std::strerror(error)));
    }
    const std::string& path = program.program.native();
    std::vector<char*> argv = make_argv(path, program.args);
    pid_t pid = 0;
    // Unlike spawn(), this does not search PATH, even for a bare name.
    error = ::posix_spawn(&pid, path.c_str(), actions.get(), nullptr, argv.data(), environ);
    if (error != 0) {
        return tl::unexpected(std::string(std::strerror(error)));
    }
    return {};
}

// posix_spawn takes the program, and the working folder's change, as paths of PATH_MAX bytes with
// the terminating NUL.
std::optional<StartPathTooLong> start_path_too_long(const std::filesystem::path& program,
                                                    const std::filesystem::path& working_dir) {
    constexpr std::size_t longest = PATH_MAX - 1;
    // The program is checked first, so it is the one reported when both are too long. With a
    // PATH_MAX of 4096, 4095 bytes pass and 4096 are refused.
    for (const std::filesystem::path* path : {&program, &working_dir}) {
        std::error_code error;
        const std::filesystem::path full = std::filesystem::absolute(*path, error);
        const std::size_t length = (error ? *path : full).native().size();
        if (length > longest) {
            return StartPathTooLong{length, longest};
        }
    }
    return std::nullopt;
}

tl::expected<NativeHandle, std::string> open_socket_not_inherited(int family, int type, int protocol) {
    // Setting the flag in the same call leaves no moment in which another thread's spawn could
    // inherit the socket.
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        return tl::unexpected(std::string(std::strerror(errno)));
    }
    return NativeHandle{fd};
}

std::uint32_t process_id() {
    return static_cast<std::uint32_t>(::getpid());
}

// A variable set to nothing gives an empty string, and only an unset one gives nullopt. The value
// is copied because a later change to the environment may invalidate getenv's pointer.
std::optional<std::string> environment_variable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

void set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

tl::expected<std::filesystem::path, std::string> own_executable_path() {
    std::error_code error;
    // The kernel keeps this link to the running executable, so the answer depends on neither
    // argv[0] nor the working folder.
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return tl::unexpected(error.message());
    }
    return path;
}

}  // namespace platform
