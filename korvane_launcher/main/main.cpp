// The korvane-launcher executable.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <platform/command_line.hpp>
#include <platform/process.hpp>

#include "korvane_launcher/startup.hpp"

int main(int argc, char** argv) {
    platform::write_standard_streams_unchanged();
    const std::vector<std::string> args = platform::program_arguments(argc, argv);
    const int status = korvane_launcher::run_launcher(
        args, [](const std::string& name) { return platform::environment_variable(name); });
    // Leave without static destructors: the worker thread may still be running an action.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
