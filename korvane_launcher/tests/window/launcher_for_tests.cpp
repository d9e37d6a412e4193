// The launcher as the end-to-end tests run it: the product's start-up, window and frame loop, with
// the release base taken from KORVANE_TEST_RELEASE_BASE in place of the build's production base.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "korvane_launcher/startup.hpp"
#include "platform/command_line.hpp"
#include "platform/process.hpp"

int main(int argc, char** argv) {
    platform::write_standard_streams_unchanged();
    const std::vector<std::string> args = platform::program_arguments(argc, argv);
    const auto base = platform::environment_variable("KORVANE_TEST_RELEASE_BASE");
    const int status = korvane_launcher::run_launcher(
        args, [](const std::string& name) { return platform::environment_variable(name); },
        [&](korvane_launcher_core::LauncherConfig& config) {
            if (base) {
                config.release_url = *base;
            }
        });
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
