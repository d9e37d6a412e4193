// A program the tests start with a pipe on its standard output and may kill at any moment, the
// way a power cut or the task manager ends a launcher.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class ChildProcess {
  public:
    // Throws when the program cannot be started.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args);
    ~ChildProcess();  // kills it when still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next byte the program wrote; nothing once its output has ended.
    std::optional<char> read_byte();
    // Ends the program at once, without letting it run any code of its own, and waits for it.
    void kill();
    std::uint32_t id() const { return id_; }

  private:
    std::intptr_t process_ = -1;  // the system's handle or process id
    std::intptr_t output_ = -1;   // the pipe's reading end
    std::uint32_t id_ = 0;
    bool running_ = true;
};

}  // namespace test_support
