// Feeds arbitrary bytes to the manifest and installed-record readers: they must refuse or accept
// without crashing, and an accepted record must survive writing and reading back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "korvane_launcher_core/install_folder.hpp"
#include "korvane_launcher_core/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)korvane_launcher_core::read_release_manifest(text);
    auto record = korvane_launcher_core::read_installed_release(text);
    if (record) {
        auto again = korvane_launcher_core::read_installed_release(
            korvane_launcher_core::format_installed_release(*record));
        if (!again || !(*again == *record)) {
            std::abort();
        }
    }
    return 0;
}
