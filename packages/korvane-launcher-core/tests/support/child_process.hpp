// A program the tests start with a pipe on its standard output and may kill at any moment, the
// way a power cut or the task manager ends a launcher, or run to its end for its output and status.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// What the program gets besides its arguments; whatever is not set is the test's own.
struct ChildSetup {
    // The program's whole environment, "NAME=value" each. On Windows SystemRoot and windir come
    // along when not given: the system's own libraries need them to load at all.
    std::optional<std::vector<std::string>> environment;
    std::optional<std::filesystem::path> working_folder;
    // Standard error goes into this file, created or truncated.
    std::optional<std::filesystem::path> error_file;
};

class ChildProcess {
  public:
    // Throws when the program cannot be started. On Windows the arguments are UTF-8 made UTF-16,
    // except that a surrogate written as three bytes (ED A0 80 to ED BF BF, which no UTF-8 text
    // holds) becomes that lone UTF-16 unit: a command line that is not text.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const ChildSetup& setup = {});
    ~ChildProcess();  // kills it when still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next byte the program wrote; nothing once its output has ended.
    std::optional<char> read_byte();
    // Everything the program writes to its standard output from now until it closes it.
    std::string read_to_end();
    // Waits for the program to end: its exit status, -1 when a signal ended it.
    int wait();
    // The same, giving up after `limit`: nothing when the program is still running then.
    std::optional<int> wait_for(std::chrono::milliseconds limit);
    // Ends the program at once, without letting it run any code of its own, and waits for it.
    void kill();
    std::uint32_t id() const { return id_; }

  private:
    std::intptr_t process_ = -1;  // the system's handle or process id
    std::intptr_t output_ = -1;   // the pipe's reading end
    std::uint32_t id_ = 0;
    std::optional<int> status_;  // once it has ended
};

}  // namespace test_support
