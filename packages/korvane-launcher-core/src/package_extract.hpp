// Extraction with its limits as parameters, so tests can reach them with small packages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace korvane_launcher_core {

struct ExtractLimits {
    std::uint64_t max_entries;
    std::uint64_t max_bytes;
};

tl::expected<void, std::string> extract_with_limits(const std::filesystem::path& package,
                                                    const std::filesystem::path& destination,
                                                    ExtractLimits limits);

}  // namespace korvane_launcher_core
