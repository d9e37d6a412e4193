// Writes the image decoders' seeds with the encoders the decoders' tests use: small pictures in
// every form the decoders take apart (colour and grey, interlaced and progressive, lossy and
// lossless, single frames and animations). Usage: fuzz_image_seeds FOLDER (one folder per target
// is made inside it).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "image_encoders.hpp"

namespace {

using namespace decoders::test_images;

void write(const std::filesystem::path& folder, const std::string& target, const std::string& name,
           const Bytes& bytes) {
    std::filesystem::create_directories(folder / target);
    std::ofstream(folder / target / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes encode_webp_lossy(const decoders::RgbaImage& image, float quality) {
    std::uint8_t* out = nullptr;
    const std::size_t size =
        WebPEncodeRGBA(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                       static_cast<int>(image.width * 4), quality, &out);
    Bytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: fuzz_image_seeds FOLDER\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const decoders::RgbaImage small = pattern();
    const decoders::RgbaImage wide = pattern(33, 9);
    write(folder, "png_decoder_fuzz", "rgba.png", encode_png(small));
    write(folder, "png_decoder_fuzz", "wide.png", encode_png(wide));
    write(folder, "jpeg_decoder_fuzz", "colour.jpg", encode_jpeg(small, false));
    write(folder, "jpeg_decoder_fuzz", "grey.jpg", encode_jpeg(wide, true, 60));
    write(folder, "jpeg_decoder_fuzz", "progressive.jpg", encode_jpeg(wide, false, 75, true));
    write(folder, "gif_decoder_fuzz", "two-frames.gif", encode_gif(false));
    write(folder, "gif_decoder_fuzz", "interlaced.gif", encode_gif(true));
    write(folder, "gif_decoder_fuzz", "larger-screen.gif", encode_gif(false, 40, 3));
    write(folder, "webp_decoder_fuzz", "lossless.webp", encode_webp_lossless(small));
    write(folder, "webp_decoder_fuzz", "lossy-alpha.webp", encode_webp_lossy(wide, 40));
    write(folder, "webp_decoder_fuzz", "animated.webp", encode_webp_animation(small));
    return 0;
}
