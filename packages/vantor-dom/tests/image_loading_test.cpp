#include <gtest/gtest.h>

#include <png.h>

#include "offline_config.hpp"
#include "vantor_dom/mutator.hpp"
#include "vantor_dom/resources/image_loading.hpp"

namespace vantor_dom {
namespace {

support::SharedBytes png_of(std::uint32_t w, std::uint32_t h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(w * h * 4, 200);
    png_alloc_size_t size = 0;
    png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr);
    std::vector<std::uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return support::SharedBytes(std::move(out));
}

TEST(ImageLoading, BytesBecomeRasterOrSvgImages) {
    auto raster = decode_fetched_image(png_of(3, 2));
    ASSERT_TRUE(raster) << raster.error();
    const auto& pixels = std::get<RasterImageData>(*raster);
    EXPECT_EQ(pixels.width, 3u);
    EXPECT_EQ(pixels.data.size(), 3u * 2 * 4);
    // No raster signature, but an SVG document.
    auto svg = decode_fetched_image(support::SharedBytes::copy_of(
        std::string_view("<svg xmlns='http://www.w3.org/2000/svg' width='30' height='20'/>")));
    ASSERT_TRUE(svg) << svg.error();
    EXPECT_FLOAT_EQ(std::get<std::shared_ptr<const SvgTree>>(*svg)->width, 30);
    for (std::string_view bad : {std::string_view("hello"), std::string_view("\x89PNG\r\n\x1a\nbroken")}) {
        auto failed = decode_fetched_image(support::SharedBytes::copy_of(bad));
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), "Could not parse image");
    }
}

TEST(ImageLoading, OneRequestPerUrlAndTheCacheAfterwards) {
    ImageLoads loads;
    const ImageData* cached = nullptr;
    EXPECT_EQ(loads.begin("u", {1}, &cached), ImageLoads::Start::Request);
    EXPECT_EQ(loads.begin("u", {2}, &cached), ImageLoads::Start::Joined);
    EXPECT_EQ(loads.begin("v", {3, ImageWaiter::Target::BackgroundLayer, 1}, &cached),
              ImageLoads::Start::Request);
    const std::vector<ImageWaiter> waiters = loads.arrive("u", NoImage{});
    ASSERT_EQ(waiters.size(), 2u);
    EXPECT_EQ(waiters[0].node, 1u);
    EXPECT_EQ(waiters[1].node, 2u);
    EXPECT_EQ(loads.begin("u", {4}, &cached), ImageLoads::Start::Cached);
    EXPECT_NE(cached, nullptr);
    EXPECT_EQ(loads.pending_count(), 1u);  // "v" still waits
}

TEST(ImageLoading, ALateImageOnlyLandsOnTheElementThatAskedForIt) {
    DocumentConfig config = offline_config();
    config.base_url = "https://example.test/pages/";
    BaseDocument doc(std::move(config));
    NodeId img, other, text_slot;
    const std::string url = "https://example.test/pages/a.png";
    {
        DocumentMutator m = doc.mutate();
        img = m.create_element(QualName::html("img"), {Attribute{QualName::plain("src"), "a.png"}});
        other = m.create_element(QualName::html("img"), {Attribute{QualName::plain("src"), "b.png"}});
        text_slot = m.create_element(QualName::html("img"), {Attribute{QualName::plain("src"), "a.png"}});
        const std::vector<NodeId> children{img, other, text_slot};
        m.append_children(0, children);
        m.remove_node(text_slot);
    }
    NodeId reused;
    {
        DocumentMutator m = doc.mutate();
        reused = m.create_text_node("now a text node");
    }
    ASSERT_EQ(reused, text_slot);  // the freed slot came back for something else
    EXPECT_TRUE(still_wanted(doc, {img}, url));
    EXPECT_FALSE(still_wanted(doc, {other}, url));
    EXPECT_FALSE(still_wanted(doc, {reused}, url));
    EXPECT_FALSE(still_wanted(doc, {9999}, url));
    EXPECT_FALSE(still_wanted(doc, {img, ImageWaiter::Target::BackgroundLayer, 0}, url));

    give_image(doc, {img}, RasterImageData{1, 1, support::SharedBytes(std::vector<std::uint8_t>(4, 9))});
    const auto* special = std::get_if<ImageSpecificData>(&doc.node(img).expect_element_data().special_data);
    ASSERT_TRUE(special && special->image);
    EXPECT_EQ(std::get<RasterImageData>(*special->image).width, 1u);
}

}  // namespace
}  // namespace vantor_dom
