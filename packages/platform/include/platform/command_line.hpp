// The program's own arguments and standard streams, as the launcher's command line reads them.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The arguments after the program name, as UTF-8. On Windows they come from the wide command
// line (the narrow `argv` is in the ANSI code page), an unpaired surrogate becoming U+FFFD;
// elsewhere they are `argv`'s bytes as given.
std::vector<std::string> program_arguments(int argc, char** argv);

// Makes standard output and standard error write each byte as given: no "\r" before "\n".
void write_standard_streams_unchanged();

}  // namespace platform
