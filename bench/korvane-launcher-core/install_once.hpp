#pragma once

#include <filesystem>
#include <string>

namespace core_bench {

// The target the benchmark's packages are made for.
inline constexpr const char* target = "x86_64-pc-windows-msvc";

// One Update from `release_url` into `install_dir`; writes "download_seconds install_seconds" to
// `report`. Returns the process's exit code.
int install_once(const std::string& release_url, const std::filesystem::path& install_dir,
                 const std::filesystem::path& report);

}  // namespace core_bench
