#include "test_files.hpp"

#include <atomic>
#include <random>
#include <stdexcept>

#include "platform/process.hpp"

namespace fs = std::filesystem;

namespace test_support {

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path make_unique_folder(const std::string& prefix) {
    static std::atomic<unsigned> made{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / (prefix + "-" + std::to_string(platform::process_id()) + "-" +
                                         std::to_string(made++) + "-" + std::to_string(random() % 1000000));
        if (fs::create_directory(candidate)) {
            return candidate;
        }
    }
    throw std::runtime_error("no unique temporary folder for " + prefix);
}

}  // namespace test_support
