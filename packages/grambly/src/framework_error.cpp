/*
 * Renders a framework error as one line of debug text by testing the variant's alternatives in
 * turn.
 */
#include "grambly/framework_error.hpp"

#include <fmt/format.h>

namespace grambly {

std::string debug_string(const FrameworkError& error) {
    using namespace framework_error;
    if (const auto* e = std::get_if<FontError>(&error)) {
        return fmt::format("FontError({})", e->message);
    }
    if (const auto* e = std::get_if<FileError>(&error)) {
        // Doubled braces print as single ones, giving FileError { kind: ..., path: ... }.
        return fmt::format("FileError {{ kind: {}, path: {} }}", e->kind, e->path);
    }
    if (const auto* e = std::get_if<ShaderError>(&error)) {
        return fmt::format("ShaderError({})", zindle::to_string(e->error));
    }
    if (const auto* e = std::get_if<ImageError>(&error)) {
        return fmt::format("ImageError({})", e->message);
    }
    // The last alternative needs no test; std::get would throw for an added alternative without
    // its own branch above.
    return fmt::format("UnknownError({})", std::get<UnknownError>(error).message);
}

}  // namespace grambly
