// One libFuzzer target per decoder, chosen at build time by DECODER_FUZZ_KIND. The decoders must
// reject anything malformed with an error; a crash, a leak or an allocation past the limit is a
// finding. A small allocation limit keeps each run fast and makes the size guard part of the test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "decoders/image.hpp"
#include "decoders/web_font.hpp"

namespace {

constexpr std::size_t kLimit = 16u * 1024u * 1024u;

void check_image(const tl::expected<decoders::RgbaImage, std::string>& result) {
    if (result && result->pixels.size() != std::size_t(result->width) * result->height * 4) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
#if DECODER_FUZZ_KIND == 0
    check_image(decoders::decode_image_as(decoders::ImageFormat::Png, bytes, kLimit));
#elif DECODER_FUZZ_KIND == 1
    check_image(decoders::decode_image_as(decoders::ImageFormat::Jpeg, bytes, kLimit));
#elif DECODER_FUZZ_KIND == 2
    check_image(decoders::decode_image_as(decoders::ImageFormat::Gif, bytes, kLimit));
#elif DECODER_FUZZ_KIND == 3
    check_image(decoders::decode_image_as(decoders::ImageFormat::WebP, bytes, kLimit));
#elif DECODER_FUZZ_KIND == 4
    (void)decoders::decode_woff(bytes, kLimit);
#else
    (void)decoders::decode_woff2(bytes, kLimit);
#endif
    return 0;
}
