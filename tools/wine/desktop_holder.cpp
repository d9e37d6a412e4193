// Holds the Wine desktop for a test run (scripts/test-windows.sh): started before the tests, it
// asks for the desktop window, which starts Wine's desktop process with this program's output, and
// then waits to be ended with the run. Wine ends a desktop once no program uses it, so without a
// holder the first window test would start it with its own output, and that output would stay
// open until the last Wine program of the run ended.
#include <windows.h>

#include <cstdio>

int main() {
    if (GetDesktopWindow() == nullptr) {
        std::fputs("desktop holder: no desktop window\n", stderr);
        return 1;
    }
    std::puts("desktop held");
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
