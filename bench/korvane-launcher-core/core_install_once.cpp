// One install of the benchmark's packages, for a build of another system (the Windows build
// under Wine) to run as core_install_bench's --baseline.
#include "install_once.hpp"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5 || std::string(argv[1]) != "--install") {
        std::fprintf(stderr, "usage: core_install_once --install URL DIR REPORT\n");
        return 2;
    }
    return core_bench::install_once(argv[2], argv[3], argv[4]);
}
