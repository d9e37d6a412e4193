// The framework's colour and its RGBA images in main memory.
#pragma once

#include <cstdint>
#include <vector>

namespace grambly {

// Straight (not premultiplied) alpha, components nominally 0 to 1.
struct FrameworkColor {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const FrameworkColor&) const = default;
};

// x 255, clamped to 0..255, the fraction dropped.
std::uint8_t color_to_byte(float component);
float byte_to_color(std::uint8_t byte);

struct FrameworkRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const FrameworkRect&) const = default;
};

// RGBA, 4 bytes per pixel, rows top to bottom without padding.
struct FrameworkImage {
    std::vector<std::uint8_t> bytes;
    std::uint16_t width = 0;
    std::uint16_t height = 0;

    static FrameworkImage filled(std::uint16_t width, std::uint16_t height, FrameworkColor color);
    // The rectangle's coordinates are truncated to whole pixels (negative and NaN give 0); reading
    // outside the image stops the program.
    FrameworkImage copy_rect(FrameworkRect rect) const;
    FrameworkColor read_pixel(std::uint32_t x, std::uint32_t y) const;
    // Stops the program for a pixel outside the image.
    void write_pixel(std::uint32_t x, std::uint32_t y, FrameworkColor color);
};

}  // namespace grambly
