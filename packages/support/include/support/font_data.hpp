// A font file as shared immutable bytes plus the index of the face inside it (collections hold
// several). The text layout hands these to the painter unchanged, so both sides name this one type.
#pragma once

#include <cstdint>

#include "support/shared_bytes.hpp"

namespace support {

struct FontData {
    SharedBytes data;
    std::uint32_t index = 0;

    friend bool operator==(const FontData& a, const FontData& b) {
        return a.index == b.index && a.data.same_buffer(b.data);
    }
};

}  // namespace support
