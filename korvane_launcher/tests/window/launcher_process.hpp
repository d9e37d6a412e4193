// A launcher run as a child process of the test: the environment of the test plus the variables
// given, standard output and error into files, and a wait with a time limit.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves it to the program to declare this variable; the constructor below walks it to copy
// the test's own environment.
extern char** environ;

namespace launcher_test {

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ChildProcess {
  public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& extra_env,
                 const std::filesystem::path& output_folder)
        : out_path_(output_folder / "stdout"), err_path_(output_folder / "stderr") {
        // The pointers collected in argv point into these strings, so the list is complete before
        // the first is taken and lives until the spawn has returned.
        std::vector<std::string> argv_text{program};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_text) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        // Keyed by name, so a variable in extra_env replaces the inherited one instead of
        // appearing twice.
        std::map<std::string, std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            const auto eq = entry.find('=');
            // Only the first equals sign separates: "A=b=c" gives the name A and the value "b=c".
            env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
        }
        for (const auto& [name, value] : extra_env) {
            env[name] = value;
        }
        std::vector<std::string> env_text;
        for (const auto& [name, value] : env) {
            env_text.push_back(name + "=" + value);
        }
        std::vector<char*> envp;
        for (auto& e : env_text) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input is at its end from the start, so a child that reads it cannot hang
        // waiting for the terminal.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The program is taken as a path, without a search of PATH. A failure is the returned
        // error number, and pid_ is then put back to -1 for started() and the destructor.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess() {
        // Once status_ is set the child has been reaped and the system may give its number to
        // another process, so only an unreaped child is killed. The waitpid after the kill leaves
        // no zombie.
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The exit status, or -1 after a signal; nothing when it is still running after `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        // A status already collected is returned again without another waitpid, which could no
        // longer find the child. The clock is checked after the poll, so even a limit of zero
        // looks once.
        while (!status_) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() > until) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return status_;
    }
    bool running() {
        if (status_) {
            return false;
        }
        // This look may reap the child; the status is kept for a later wait().
        return !wait(std::chrono::milliseconds(0));
    }

    // Read afresh at each call, so a test can follow the output while the child still runs.
    std::string out() const { return read_file(out_path_); }
    std::string err() const { return read_file(err_path_); }

  private:
    std::filesystem::path out_path_;
    std::filesystem::path err_path_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace launcher_test
