// What a rendering back end reports about its GL context, fixed when the back end is created.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zindle {

struct ShaderLanguageSupport {
    bool glsl_130 = false;
    bool glsl_150 = false;
    bool glsl_330 = false;
    bool glsl_300_es = false;
    bool glsl_100_with_extensions = false;
    bool glsl_100 = true;
    bool operator==(const ShaderLanguageSupport&) const = default;
};

struct BackendFeatures {
    bool instancing = false;
    bool multisample_resolve = false;
    bool operator==(const BackendFeatures&) const = default;
};

enum class BackendKind : std::uint8_t { Metal, OpenGl };

struct ContextInfo {
    std::string gl_version;
    ShaderLanguageSupport glsl;
    BackendFeatures features;
    BackendKind backend = BackendKind::OpenGl;
    // The largest texture side the driver takes; 0 where it is not known.
    std::uint32_t max_texture_size = 0;
};

// Reads the shading-language levels and features from the driver's GL version text.
ContextInfo context_info_from_version(std::string_view gl_version);

}  // namespace zindle
