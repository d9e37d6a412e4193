// The program's own arguments and standard streams, as the launcher's command line reads them.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The arguments after the program name, as UTF-8. On Windows they come from the wide command
// line (the narrow `argv` is in the ANSI code page), an unpaired surrogate becoming U+FFFD;
// elsewhere they are `argv`'s bytes as given.
std::vector<std::string> program_arguments(int argc, char** argv);

// Makes standard output and standard error write each byte as given: no "\r" before "\n".
void write_standard_streams_unchanged();

// Writes UTF-8 text to `stream`. A Windows console is given it as UTF-16 text, as it would read the
// bytes in its own code page; a pipe or a file, and every stream elsewhere, gets the bytes as given.
void write_output(std::FILE* stream, std::string_view text);

}  // namespace platform
