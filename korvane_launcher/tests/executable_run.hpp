// The built korvane-launcher run as a child process, in a scratch folder of its own with exactly
// the environment a test gives it: its exit status and the exact bytes of its output.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "platform/process.hpp"
#include "support/path_text.hpp"

namespace launcher_test {

struct ExecutableRun {
    int status = -1;
    std::string out;
    std::string err;
};

class Executable : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("launcher-exe-" + std::to_string(platform::process_id()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "cwd");
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Runs the launcher in `root_`/cwd with `environment` as its whole environment (on Windows
    // with the system folder's variables besides); `while_running` may interact with the process
    // before its output is read to the end.
    ExecutableRun run(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                      const std::function<void(test_support::ChildProcess&)>& while_running = {}) {
        const std::filesystem::path err = root_ / "stderr";
        test_support::ChildProcess launcher(support::utf8_path(KORVANE_LAUNCHER_EXECUTABLE), args,
                                            {environment, root_ / "cwd", err});
        if (while_running) {
            while_running(launcher);
        }
        ExecutableRun run;
        run.out = launcher.read_to_end();
        run.status = launcher.wait();
        std::ifstream in(err, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        run.err = text.str();
        return run;
    }

    // The variable of the system's folder for users' application data, naming one in `root_`.
    std::vector<std::string> data_home_environment() const {
#ifdef _WIN32
        return {"LOCALAPPDATA=" + support::path_utf8_for_display(root_ / "local")};
#else
        return {"HOME=" + support::path_utf8_for_display(root_ / "home")};
#endif
    }

    std::filesystem::path root_;
};

}  // namespace launcher_test
