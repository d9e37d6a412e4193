/*
 * Formats an error as its kind's name with the message in brackets and quotes, unescaped.
 */
#include "nimbra/error.hpp"

namespace nimbra {

std::string NimbraError::debug_form() const {
    const char* name = kind == Kind::Texture ? "Texture" : kind == Kind::Shader ? "Shader" : "Font";
    std::string out = name;
    out += "(\"";
    out += message;
    out += "\")";
    return out;
}

}  // namespace nimbra
