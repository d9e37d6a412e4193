// rsvg-convert's renderings captured beside the corpus (tests/svg/NAME.png) are the references of
// systems that cannot run it; here they must still be what it draws, so that they cannot go stale
// unseen. After changing or adding a file, capture them again:
//   pictorel_svg_pixel_tests --gtest_also_run_disabled_tests
//   --gtest_filter=CapturedSvgReferences.DISABLED_Capture
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>

#include "../svg_corpus.hpp"
#include "rsvg_convert.hpp"

namespace {

using namespace svg_pixels;

class CapturedSvgReferences : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string missing = references_missing(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
    }
};

TEST_F(CapturedSvgReferences, AreWhatRsvgConvertDrawsNow) {
    for (const Corpus& file : kCorpus) {
        SCOPED_TRACE(file.name);
        const auto captured = read_png(captured_reference_path(file));
        ASSERT_TRUE(captured) << captured.error();
        const auto drawn = svg_reference(file);
        ASSERT_TRUE(drawn) << drawn.error();
        ASSERT_EQ(captured->pixels.size(), drawn->pixels.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < drawn->pixels.size(); ++i) {
            differing += captured->pixels[i] != drawn->pixels[i] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u) << "channels differ from the capture: capture the references again";
    }
    // Every captured rendering belongs to a file of the corpus, and none is left unjudged.
    std::size_t captures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PICTOREL_SVG_CORPUS)) {
        captures += entry.path().extension() == ".png" ? 1 : 0;
    }
    EXPECT_EQ(captures, std::size(kCorpus));
}

// rsvg-convert writes each rendering whole beside the old one, then in its place, so that an
// interrupted run leaves the old file.
TEST_F(CapturedSvgReferences, DISABLED_Capture) {
    for (const Corpus& file : kCorpus) {
        const std::string path = captured_reference_path(file);
        ASSERT_TRUE(rsvg_convert(svg_path(file), path + ".tmp")) << svg_path(file);
        std::filesystem::rename(path + ".tmp", path);
        std::printf("%s\n", path.c_str());
    }
}

}  // namespace
