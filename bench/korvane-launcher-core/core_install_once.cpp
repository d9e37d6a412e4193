// One install of the benchmark's packages, for a build of another system (the Windows build
// under Wine) to run as core_install_bench's --baseline.
#include "install_once.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/command_line.hpp"
#include "support/path_text.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args = platform::program_arguments(argc, argv);
    if (args.size() != 4 || args[0] != "--install") {
        std::fprintf(stderr, "usage: core_install_once --install URL DIR REPORT\n");
        return 2;
    }
    return core_bench::install_once(args[1], support::utf8_path(args[2]), support::utf8_path(args[3]));
}
