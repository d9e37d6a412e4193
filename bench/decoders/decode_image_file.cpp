// decode_image_file FILE: decodes a PNG, JPEG, GIF or WebP file and writes it to standard output
// as a binary PPM (alpha dropped), the output the formats' own command-line decoders give, so
// whole-process timings compare like with like. make: decode_image_file --make DIR writes the
// benchmark pictures as DIR/large.png and DIR/large.jpg.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "bench_images.hpp"
#include "decoders/image.hpp"

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--make") {
        const auto rgb = bench_images::picture();
        const auto png = bench_images::png(rgb);
        const auto jpeg = bench_images::jpeg(rgb);
        std::ofstream(std::string(argv[2]) + "/large.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        std::ofstream(std::string(argv[2]) + "/large.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: decode_image_file FILE | --make DIR\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    auto image = decoders::decode_image(bytes);
    if (!image) {
        std::fprintf(stderr, "decode_image_file: %s\n", image.error().c_str());
        return 1;
    }
    std::printf("P6\n%u %u\n255\n", image->width, image->height);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image->width) * image->height * 3);
    for (std::size_t i = 0, o = 0; i < image->pixels.size(); i += 4, o += 3) {
        rgb[o] = image->pixels[i];
        rgb[o + 1] = image->pixels[i + 1];
        rgb[o + 2] = image->pixels[i + 2];
    }
    std::fwrite(rgb.data(), 1, rgb.size(), stdout);
    return 0;
}
