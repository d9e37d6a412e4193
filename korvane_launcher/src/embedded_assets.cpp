/*
 * Compiles two fonts into the executable as constant arrays and hands them out as spans, which
 * stay valid for the whole run because the arrays have static storage.
 */
#include "embedded_assets.hpp"

namespace korvane_launcher {

namespace {
constexpr std::uint8_t kOutfitRegular[] = {
#include "outfit_regular.inc"
};
constexpr std::uint8_t kOutfitSemiBold[] = {
#include "outfit_semibold.inc"
};
}  // namespace

std::span<const std::uint8_t> outfit_regular_font() {
    return kOutfitRegular;
}

std::span<const std::uint8_t> outfit_semibold_font() {
    return kOutfitSemiBold;
}

}  // namespace korvane_launcher
