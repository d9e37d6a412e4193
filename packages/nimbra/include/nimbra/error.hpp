// The error of the vector context and of its back ends.
#pragma once

#include <cstdint>
#include <string>

namespace nimbra {

struct NimbraError {
    enum class Kind : std::uint8_t { Texture = 0, Shader = 1, Font = 2 };

    Kind kind = Kind::Texture;
    std::string message;

    static NimbraError texture(std::string message) { return {Kind::Texture, std::move(message)}; }
    static NimbraError shader(std::string message) { return {Kind::Shader, std::move(message)}; }
    static NimbraError font(std::string message) { return {Kind::Font, std::move(message)}; }

    // The variant name and the message in double quotes within parentheses: Font("Failed to parse font").
    std::string debug_form() const;
    friend bool operator==(const NimbraError&, const NimbraError&) = default;
};

}  // namespace nimbra
