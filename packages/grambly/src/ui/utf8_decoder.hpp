// Code points of a UTF-8 text, one at a time; a malformed sequence gives U+FFFD and resumes at the
// next byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace grambly {

class Utf8Decoder {
  public:
    // Keeps a view, not a copy, so the text must outlive the decoder.
    explicit Utf8Decoder(std::string_view text) : text_(text) {}

    std::optional<char32_t> next() {
        if (at_ >= text_.size()) {
            return std::nullopt;
        }
        const auto lead = static_cast<unsigned char>(text_[at_]);
        if (lead < 0x80) {
            ++at_;
            return lead;
        }
        std::size_t length = 0;
        char32_t c = 0;
        // Smallest code point that needs this many bytes; anything lower is an overlong form.
        char32_t least = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, c = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, c = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, c = lead & 0x07, least = 0x10000;
        } else {
            ++at_;
            return U'\uFFFD';
        }
        if (at_ + length > text_.size()) {
            ++at_;
            return U'\uFFFD';
        }
        for (std::size_t i = 1; i < length; ++i) {
            const auto byte = static_cast<unsigned char>(text_[at_ + i]);
            if ((byte & 0xC0) != 0x80) {
                // Skips only the lead byte, so a valid character inside the broken sequence
                // survives: E2 82 41 gives U+FFFD twice, then A.
                ++at_;
                return U'\uFFFD';
            }
            // Appends six bits per byte: E2 82 AC goes from 2 to 0x82 to 0x20AC.
            c = (c << 6) | (byte & 0x3F);
        }
        // Rejects overlong forms (C0 80 would decode to 0), values above the Unicode range and
        // surrogates.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            ++at_;
            return U'\uFFFD';
        }
        at_ += length;
        return c;
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace grambly
