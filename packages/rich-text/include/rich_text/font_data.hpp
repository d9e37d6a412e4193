// A font file as shared bytes plus the index of the face inside it (collections hold several).
#pragma once

#include <cstdint>

#include <support/shared_bytes.hpp>

namespace rich_text {

struct FontData {
    support::SharedBytes bytes;
    std::uint32_t index = 0;

    friend bool operator==(const FontData& a, const FontData& b) {
        return a.index == b.index && a.bytes.same_buffer(b.bytes);
    }
};

}  // namespace rich_text
