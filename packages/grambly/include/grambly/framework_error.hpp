// The framework's error value.
#pragma once

#include <string>
#include <variant>

#include "zindle/graphics/shader_desc.hpp"

namespace grambly {

namespace framework_error {
struct FontError {
    std::string message;
};
struct FileError {
    std::string kind;
    std::string path;
};
struct ShaderError {
    zindle::ShaderError error;
};
struct ImageError {
    std::string message;
};
struct UnknownError {
    std::string message;
};
}  // namespace framework_error

using FrameworkError =
    std::variant<framework_error::FontError, framework_error::FileError, framework_error::ShaderError,
                 framework_error::ImageError, framework_error::UnknownError>;

// The variant's name followed by its content, for diagnostics.
std::string debug_string(const FrameworkError& error);

}  // namespace grambly
