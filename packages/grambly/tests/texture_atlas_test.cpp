// Images in memory and the atlas packer: placement, growth, upload, and hostile sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "grambly/texture_atlas.hpp"
#include "recording_backend.hpp"

using namespace grambly;
using grambly_test::RecordingBackend;

namespace {

// Tests images held in memory and the atlas that packs them, by comparing rectangles, pixels and
// the back end's log. insert() works on memory alone, placing images in rows and doubling the
// atlas when they do not fit; gpu_texture() later brings the GPU copy up to date. Images made by
// solid() carry a colour derived from their tag, so a pixel copied to the wrong place shows up as
// a mismatch. expect_consistent() uses that to check a whole atlas after growth or many inserts.
FrameworkImage solid(std::uint16_t w, std::uint16_t h, std::uint8_t tag) {
    FrameworkImage image = FrameworkImage::filled(w, h, FrameworkColor{});
    for (std::size_t i = 0; i < image.bytes.size(); i += 4) {
        image.bytes[i] = tag;
        // The product is cut to its low 8 bits: tag 77 gives 539, stored as 27.
        image.bytes[i + 1] = static_cast<std::uint8_t>(tag * 7);
        image.bytes[i + 2] = 0x5a;
        image.bytes[i + 3] = 0xff;
    }
    return image;
}

// EXPECT_TRUE reports a missing key but does not stop, hence the empty rectangle instead of
// reading an empty optional.
FrameworkRect rect_of(const TextureAtlas& atlas, AtlasKey key) {
    const auto entry = atlas.lookup(key);
    EXPECT_TRUE(entry.has_value());
    return entry ? entry->rect : FrameworkRect{};
}

// Every entry lies inside the atlas, no two overlap, and each still shows its own pixels.
void expect_consistent(const TextureAtlas& atlas, const std::map<std::uint64_t, FrameworkImage>& images) {
    std::vector<FrameworkRect> rects;
    const FrameworkImage pixels = atlas.image();
    // A failed ASSERT inside the lambda leaves only that call, so the entry's rectangle is not
    // collected and the code below still runs.
    atlas.for_each_entry([&](const AtlasKey& key, const AtlasEntry& entry) {
        const FrameworkRect r = entry.rect;
        ASSERT_LE(r.x + r.w, atlas.width());
        ASSERT_LE(r.y + r.h, atlas.height());
        // Columns 0 and 1 stay free: the first image of a row starts at x 2.
        ASSERT_GE(r.x, 2.0f);
        // at() throws if the atlas holds a key the test did not record.
        const FrameworkImage& original = images.at(key.id);
        ASSERT_EQ(r.w, original.width);
        ASSERT_EQ(r.h, original.height);
        ASSERT_EQ(pixels.copy_rect(r).bytes, original.bytes) << "entry " << key.id;
        rects.push_back(r);
    });
    // Overlaps are counted and checked once at the end, because 2001 entries make about two
    // million pairs.
    std::size_t overlaps = 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            const FrameworkRect& a = rects[i];
            const FrameworkRect& b = rects[j];
            // Empty rectangles cannot overlap anything, and ones that only touch at an edge count
            // as apart.
            const bool apart = a.w == 0 || a.h == 0 || b.w == 0 || b.h == 0 || a.x + a.w <= b.x ||
                               b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
            overlaps += !apart;
        }
    }
    EXPECT_EQ(overlaps, 0u);
}

}  // namespace

TEST(FrameworkImage, ColourBytesRoundTripAndClamp) {
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
    // end.
    for (int byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(color_to_byte(byte_to_color(static_cast<std::uint8_t>(byte))), byte);
    }
    const struct {
        float component;
        int byte;
    } cases[] = {{-0.5f, 0}, {0.0f, 0}, {0.999f, 254}, {1.0f, 255}, {2.0f, 255}, {NAN, 0}, {0.5f, 127}};
    // Values are scaled by 255 and cut, not rounded: 0.999 gives 254.7 and so 254, 0.5 gives 127.5
    // and so 127. NaN becomes 0.
    for (const auto& c : cases) {
        EXPECT_EQ(color_to_byte(c.component), c.byte) << c.component;
    }
}

TEST(FrameworkImage, PixelsAndRectangles) {
    FrameworkImage image = FrameworkImage::filled(4, 3, FrameworkColor{1, 0, 0, 1});
    // 4 x 3 pixels of 4 bytes each.
    EXPECT_EQ(image.bytes.size(), 48u);
    image.write_pixel(0, 1, FrameworkColor{0, 1, 0, 0.5f});
    // Alpha 0.5 is stored as byte 127, so it reads back as 127/255 and not as exactly 0.5.
    EXPECT_EQ(image.read_pixel(0, 1), (FrameworkColor{0, 1, 0, byte_to_color(127)}));
    // A negative x reads from column 0.
    const FrameworkImage part = image.copy_rect(FrameworkRect{-3.5f, 1.9f, 2, 1});
    ASSERT_EQ(part.width, 2);
    // The y of 1.9 is cut to row 1, so the first pixel is the green one written above and the
    // second still has the red fill.
    EXPECT_EQ(part.read_pixel(0, 0).g, 1.0f);
    EXPECT_EQ(part.read_pixel(1, 0).r, 1.0f);
    EXPECT_TRUE(FrameworkImage::filled(0, 7, FrameworkColor{1, 1, 1, 1}).bytes.empty());
    EXPECT_DEATH(image.write_pixel(4, 0, FrameworkColor{}), "x < width");
    EXPECT_DEATH(image.write_pixel(0, 3, FrameworkColor{}), "y < height");
    // Columns 3 and 4 are asked for, but the last column is 3.
    EXPECT_DEATH((void)image.copy_rect(FrameworkRect{3, 0, 2, 1}), "index out of range");
}

TEST(TextureAtlas, ANewAtlasMakesItsTextureAtTheFirstUploadAndUploadsAgainOnlyAfterAChange) {
    RecordingBackend backend;
    TextureAtlas atlas(backend, zindle::FilterMode::Linear);
    EXPECT_TRUE(backend.calls.empty()) << "an atlas nothing draws from holds no GPU texture";
    EXPECT_EQ(atlas.next_id(), AtlasKey::of_id(100001));
    EXPECT_EQ(atlas.next_id(), AtlasKey::of_id(100002));
    EXPECT_EQ(atlas.image().bytes, FrameworkImage::filled(512, 512, FrameworkColor{}).bytes);

    const zindle::TextureId texture = atlas.gpu_texture(backend);
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"new_texture 512x512", "texture_set_filter 0 nearest",
                                                       "texture_update"}));
    EXPECT_EQ(texture, zindle::TextureId::managed(0));
    backend.calls.clear();
    // Nothing changed since the last upload, so the same handle comes back without any back-end
    // call.
    EXPECT_EQ(atlas.gpu_texture(backend), texture);
    EXPECT_TRUE(backend.calls.empty());

    ASSERT_TRUE(atlas.insert(atlas.next_id(), solid(3, 3, 1)));
    EXPECT_EQ(atlas.gpu_texture(backend), texture);
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"texture_update"}));
    // The upload covers the whole atlas, not just the 3 x 3 image that was added.
    EXPECT_EQ(backend.uploads.back().bytes, atlas.image().bytes);
    backend.calls.clear();
    atlas.release(backend);
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"delete_texture 0"}));

    // This atlas never had gpu_texture() called on it, so release() has no texture to delete.
    TextureAtlas unused(backend, zindle::FilterMode::Linear);
    backend.calls.clear();
    unused.release(backend);
    EXPECT_TRUE(backend.calls.empty()) << "nothing to delete";
}

TEST(TextureAtlas, RowsPackLeftToRightWithGaps) {
    RecordingBackend backend;
    TextureAtlas atlas(backend, zindle::FilterMode::Linear);
    const AtlasKey a = atlas.next_id(), b = atlas.next_id(), c = atlas.next_id(), d = atlas.next_id();
    ASSERT_TRUE(atlas.insert(a, solid(100, 30, 1)));
    ASSERT_TRUE(atlas.insert(b, solid(200, 50, 2)));
    // An image goes 2 right of the cursor, which then advances by the width plus 4. The cursor
    // moves from 0 to 104, so b lands at 106 and leaves it at 308.
    EXPECT_EQ(rect_of(atlas, a), (FrameworkRect{2, 0, 100, 30}));
    EXPECT_EQ(rect_of(atlas, b), (FrameworkRect{106, 0, 200, 50}));
    // cursor_x is now 308: 308 + 204 reaches the width, so a new row starts 4 below the tallest.
    ASSERT_TRUE(atlas.insert(c, solid(204, 10, 3)));
    EXPECT_EQ(rect_of(atlas, c), (FrameworkRect{2, 54, 204, 10}));
    ASSERT_TRUE(atlas.insert(d, solid(0, 0, 4)));  // an empty image still moves the cursor by 4
    // The image that opens a new row leaves the cursor at its own right edge, 2 + 204 = 206, so
    // this one lands at 208. The cursor then moves to 210, which puts the next image at 212.
    EXPECT_EQ(rect_of(atlas, d), (FrameworkRect{208, 54, 0, 0}));
    // The replacement gets a fresh place at the cursor; the old one at the top left is not used
    // again. The entry count stays at 4.
    ASSERT_TRUE(atlas.insert(a, solid(5, 5, 9)));  // an equal key is replaced
    EXPECT_EQ(rect_of(atlas, a), (FrameworkRect{212, 54, 5, 5}));
    EXPECT_EQ(atlas.entry_count(), 4u);
}

TEST(TextureAtlas, AnImageEndingJustPastTheEdgeStartsARowInsteadOfGrowing) {
    RecordingBackend backend;
    TextureAtlas atlas(backend, zindle::FilterMode::Linear);
    const AtlasKey wide = atlas.next_id(), narrow = atlas.next_id();
    ASSERT_TRUE(atlas.insert(wide, solid(505, 10, 1)));  // cursor now at 509
    // 509 + 2 is still left of the edge, but the image would cover columns 511 and 512.
    ASSERT_TRUE(atlas.insert(narrow, solid(2, 5, 2)));
    EXPECT_EQ(atlas.width(), 512);
    // Row 2 starts at 10 + 4 = 14.
    EXPECT_EQ(rect_of(atlas, narrow), (FrameworkRect{2, 14, 2, 5}));
}

TEST(TextureAtlas, GrowthDoublesReplacesEverythingAndRecreatesTheTexture) {
    RecordingBackend backend;
    TextureAtlas atlas(backend, zindle::FilterMode::Linear);
    std::map<std::uint64_t, FrameworkImage> images;
    for (std::uint8_t i = 0; i < 3; ++i) {
        const AtlasKey key = atlas.next_id();
        images[key.id] = solid(150, 100, i);
        ASSERT_TRUE(atlas.insert(key, images[key.id]));
    }
    // Uploading before the atlas grows gives it a texture that growth will have to replace.
    atlas.gpu_texture(backend);
    ASSERT_EQ(backend.uploads.size(), 1u);
    EXPECT_EQ(backend.uploads[0].bytes, atlas.image().bytes);
    backend.calls.clear();

    const AtlasKey tall = atlas.next_id();
    // The three images leave the cursor at 462, and 462 + 60 passes 512, so a new row is needed.
    // That row would end at 104 + 500 = 604, below the bottom edge.
    images[tall.id] = solid(60, 500, 77);  // a new row at y 104 cannot hold it
    ASSERT_TRUE(atlas.insert(tall, images[tall.id]));
    EXPECT_EQ(atlas.width(), 1024);
    EXPECT_EQ(atlas.height(), 1024);
    expect_consistent(atlas, images);
    EXPECT_TRUE(backend.calls.empty()) << "growth touches the GPU only at the next upload";

    atlas.gpu_texture(backend);
    // A new size needs a new texture, so the old one is deleted first. The new index is 1 because
    // the recording back end does not reuse numbers.
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"delete_texture 0", "new_texture 1024x1024",
                                                       "texture_set_filter 1 linear", "texture_update"}));
    EXPECT_EQ(backend.uploads.back().bytes, atlas.image().bytes);
    backend.calls.clear();
    atlas.gpu_texture(backend);
    EXPECT_TRUE(backend.calls.empty());

    const AtlasKey wide = atlas.next_id();
    images[wide.id] = solid(3000, 2, 78);  // doubles twice
    ASSERT_TRUE(atlas.insert(wide, images[wide.id]));
    EXPECT_EQ(atlas.width(), 4096);
    expect_consistent(atlas, images);
}

TEST(TextureAtlas, HostileSizesAreRefusedOrPlacedWithinBounds) {
    RecordingBackend backend;
    TextureAtlas atlas(backend, zindle::FilterMode::Nearest);
    std::map<std::uint64_t, FrameworkImage> images;
    const AtlasKey small = atlas.next_id();
    images[small.id] = solid(3, 3, 1);
    ASSERT_TRUE(atlas.insert(small, images[small.id]));
    // Kept to show that the refusals below change no pixel.
    const std::vector<uint8_t> before = atlas.image().bytes;

    // Wider or taller than any atlas can be: refused at once, nothing allocated or lost.
    for (const auto& [w, h] : {std::pair<int, int>{65535, 1}, {32767, 1}, {1, 65535}, {1, 32769}}) {
        // The back end reports its default of 16384, and each of the four sizes has a side beyond
        // that.
        EXPECT_FALSE(atlas.insert(atlas.next_id(),
                                  solid(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 2)))
            << w << "x" << h;
    }
    EXPECT_EQ(atlas.width(), 512);
    EXPECT_EQ(atlas.image().bytes, before);
    EXPECT_EQ(atlas.entry_count(), 1u);

    // Many images of random sizes, zero included: all placed, none overlapping, none lost, and the
    // atlas no larger than the side the area and the widest image call for.
    std::mt19937 random(22);
    // The seed is fixed, but how the distribution turns the generator's output into sizes is up to
    // the standard library. The checks below therefore rely on bounds and not on exact positions.
    std::uniform_int_distribution<int> size(0, 90);
    double area = 9 * 9;
    int widest = 0;
    for (int i = 0; i < 2000; ++i) {
        // Every 97th image is 700 wide, more than the first side of 512, so width alone forces
        // growth. Every 89th has no height.
        const auto w = static_cast<std::uint16_t>(i % 97 == 0 ? 700 : size(random));
        const auto h = static_cast<std::uint16_t>(i % 89 == 0 ? 0 : size(random));
        const AtlasKey key = atlas.next_id();
        images[key.id] = solid(w, h, static_cast<std::uint8_t>(i));
        ASSERT_TRUE(atlas.insert(key, images[key.id])) << i;
        // Counts each image with the 4 pixels of spacing it takes in either direction.
        area += (w + 4.0) * (h + 4.0);
        widest = std::max<int>(widest, w);
    }
    expect_consistent(atlas, images);
    EXPECT_EQ(atlas.entry_count(), images.size());
    // The factor of 4 leaves room for doubling, which can overshoot the needed side by almost 2,
    // and for the space lost above short images in a row.
    EXPECT_LE(atlas.width(), 4 * std::max(std::sqrt(area), widest + 4.0));
}

TEST(TextureAtlas, GrowthStopsAtTheBackEndsLargestTextureSide) {
    // The side follows what the back end reports, within the atlas's own first and 16-bit sides.
    const struct {
        std::uint32_t reported;
        std::uint32_t side;
    } caps[] = {{0, TextureAtlas::unknown_backend_side}, {100, 512}, {1024, 1024}, {65536, 32768}};
    // 0 means the back end does not know and selects the fallback side. 100 is raised to the first
    // side of 512, and 65536 is lowered to 32768.
    for (const auto& c : caps) {
        RecordingBackend backend;
        backend.max_texture_size = c.reported;
        EXPECT_EQ(TextureAtlas(backend, zindle::FilterMode::Linear).max_side(), c.side) << c.reported;
    }

    RecordingBackend backend;
    backend.max_texture_size = 1024;
    // Just fitting an empty atlas of the largest side, and one pixel too large either way.
    const struct {
        std::uint16_t w, h;
        bool fits;
    } sizes[] = {{1022, 1024, true}, {1023, 1, false}, {1, 1025, false}};
    for (const auto& s : sizes) {
        // A new atlas for each size, so no earlier image takes up room.
        TextureAtlas atlas(backend, zindle::FilterMode::Linear);
        const AtlasKey key = atlas.next_id();
        EXPECT_EQ(atlas.insert(key, solid(s.w, s.h, 1)), s.fits) << s.w << "x" << s.h;
        // 1022 fits because 2 + 1022 = 1024, while 1023 would end at 1025. A refused image must
        // leave the side at 512.
        EXPECT_EQ(atlas.width(), s.fits ? 1024 : 512) << s.w << "x" << s.h;
        if (s.fits) {
            EXPECT_EQ(rect_of(atlas, key),
                      (FrameworkRect{2, 0, static_cast<float>(s.w), static_cast<float>(s.h)}));
        }
    }

    // A full first row leaves a full-height image nowhere to go but a second row that no atlas of
    // the largest side has: it is refused with the atlas as it was, and the next image goes where it
    // would have gone had the refused one never been offered.
    TextureAtlas atlas(backend, zindle::FilterMode::Linear);
    // The control: it receives the same inserts except for the refused one, so any trace the
    // refusal leaves shows up as a difference between the two.
    TextureAtlas untouched(backend, zindle::FilterMode::Linear);
    const AtlasKey row = atlas.next_id(), tall = atlas.next_id(), next = atlas.next_id();
    for (TextureAtlas* a : {&atlas, &untouched}) {
        ASSERT_TRUE(a->insert(row, solid(1020, 1, 1)));
    }
    const std::vector<std::uint8_t> before = atlas.image().bytes;
    // It would fit an empty atlas, but here it needs a second row at y 1 + 4 = 5 and would end at
    // 1029.
    EXPECT_FALSE(atlas.insert(tall, solid(1, 1024, 2)));
    EXPECT_EQ(atlas.width(), 1024);
    EXPECT_EQ(atlas.image().bytes, before);
    EXPECT_FALSE(atlas.lookup(tall).has_value());
    for (TextureAtlas* a : {&atlas, &untouched}) {
        ASSERT_TRUE(a->insert(next, solid(5, 5, 3)));
    }
    // The second row still begins at y 5. Had the refused image already opened a row, this one
    // would sit elsewhere.
    EXPECT_EQ(rect_of(atlas, next), (FrameworkRect{2, 5, 5, 5}));
    EXPECT_EQ(rect_of(atlas, next), rect_of(untouched, next));
    EXPECT_EQ(atlas.width(), 1024);
    EXPECT_EQ(atlas.image().bytes, untouched.image().bytes);
}
