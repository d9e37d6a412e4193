// File names for the tests' own files, the same way on every system.
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

// A new, empty folder of the temporary folder whose name starts with `prefix`.
std::filesystem::path make_unique_folder(const std::string& prefix);

// The system's own text for a file that does not exist, as the launcher shows it.
std::string missing_file_text();

// Whether the program runs under Wine rather than on Windows itself (never, off Windows).
bool running_under_wine();

}  // namespace test_support
