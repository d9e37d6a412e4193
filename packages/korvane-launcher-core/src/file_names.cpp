#include "file_names.hpp"

#include <algorithm>
#include <array>

#include "korvane_launcher_core/release_checks.hpp"

namespace korvane_launcher_core {

namespace {

// A device name in any letter case: Windows opens the device for it whatever extension follows,
// and spaces before that extension do not count.
bool is_reserved_device_name(std::string_view component) {
    std::string_view base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ') {
        base.remove_suffix(1);
    }
    static constexpr std::array<std::string_view, 6> devices{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::any_of(devices.begin(), devices.end(),
                    [&](std::string_view device) { return equals_ignoring_ascii_case(base, device); })) {
        return true;
    }
    if (base.size() < 4 || !(equals_ignoring_ascii_case(base.substr(0, 3), "COM") ||
                             equals_ignoring_ascii_case(base.substr(0, 3), "LPT"))) {
        return false;
    }
    const std::string_view number = base.substr(3);
    // A digit, or superscript one, two or three in UTF-8: Windows counts those as port numbers too.
    static constexpr std::array<std::string_view, 3> superscripts{"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') ||
           std::find(superscripts.begin(), superscripts.end(), number) != superscripts.end();
}

}  // namespace

bool is_portable_name_component(std::string_view component) {
    if (component.empty() || component.back() == '.' || component.back() == ' ') {
        return false;
    }
    for (char c : component) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || std::string_view("<>:\"|?*").find(c) != std::string_view::npos) {
            return false;
        }
    }
    return !is_reserved_device_name(component);
}

}  // namespace korvane_launcher_core
