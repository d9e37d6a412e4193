/*
 * Follows an image from its URL to the element that shows it: decoding the bytes, keeping one load
 * per URL with its list of waiters, and checking that a waiter still wants the result. The first
 * tests call these pieces directly; the later ones run a whole document against HeldRequests.
 * There, adding an element or resolving styles records a request, answer() runs its handler on
 * another thread and joins it, and handle_messages() or resolve() then puts the result into the
 * elements. Requests and cached results are keyed by the resolved URL, so the expectations spell
 * out absolute addresses where the markup is relative.
 */
#include <gtest/gtest.h>

#include <png.h>

#include "held_requests.hpp"
#include "offline_config.hpp"
#include "vantor_dom/mutator.hpp"
#include "vantor_dom/resources/image_loading.hpp"

namespace vantor_dom {
namespace {

// Encodes a w by h RGBA image in memory, so the tests need no image file. The source buffer is
// four bytes a pixel, each 200: 3 by 2 gives 24 bytes.
support::SharedBytes png_of(std::uint32_t w, std::uint32_t h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(w * h * 4, 200);
    png_alloc_size_t size = 0;
    // The first pass only measures, leaving the encoded size in `size` for the buffer below. A row
    // stride of 0 tells libpng that the rows are tightly packed.
    png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr);
    std::vector<std::uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    // The write puts the number of bytes it produced back into `size`, so the buffer is cut to
    // exactly the PNG.
    out.resize(size);
    return support::SharedBytes(std::move(out));
}

TEST(ImageLoading, BytesBecomeRasterOrSvgImages) {
    auto raster = decode_fetched_image(png_of(3, 2));
    const auto* pixels = std::get_if<RasterImagePayload>(&raster);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->width, 3u);
    EXPECT_EQ(pixels->height, 2u);
    // Decoding gives four bytes a pixel, so 3 by 2 must come out as 24 bytes.
    EXPECT_EQ(pixels->pixels.size(), 3u * 2 * 4);
    // No raster signature, but an SVG document.
    auto svg = decode_fetched_image(support::SharedBytes::copy_of(
        std::string_view("<svg xmlns='http://www.w3.org/2000/svg' width='30' height='20'/>")));
    const auto* tree = std::get_if<SvgImagePayload>(&svg);
    ASSERT_NE(tree, nullptr);
    EXPECT_FLOAT_EQ(tree->tree->width, 30);
    // Two ways to fail with one message: "hello" is neither a raster format nor SVG, while the
    // second text opens with the PNG signature and has no valid chunks after it.
    for (std::string_view bad : {std::string_view("hello"), std::string_view("\x89PNG\r\n\x1a\nbroken")}) {
        auto failed = decode_fetched_image(support::SharedBytes::copy_of(bad));
        const auto* failure = std::get_if<FailedPayload>(&failed);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->error, "Could not parse image");
    }
}

// The answer of begin() tells the caller what to do: send a request, wait for the one already
// under way, or use the image at once.
TEST(ImageLoading, OneRequestPerUrlAndTheCacheAfterwards) {
    ImageLoads loads;
    const ImageData* cached = nullptr;
    EXPECT_EQ(loads.begin("u", {1}, &cached), ImageLoads::Start::Request);
    EXPECT_EQ(loads.begin("u", {2}, &cached), ImageLoads::Start::Joined);
    // A waiter for a background names the layer as well as the node, here layer 1 of node 3. Its
    // URL is new, so it needs a request of its own.
    EXPECT_EQ(loads.begin("v", {3, ImageWaiter::Target::BackgroundLayer, 1}, &cached),
              ImageLoads::Start::Request);
    // Arrival hands back the waiters in the order they asked and keeps the result. NoImage is kept
    // like a picture, so the next begin() for "u" is Cached with a non-null pointer.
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
        // Starts with the very URL asked about below, so the later refusal for this id must come
        // from what the slot holds now.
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
    // An id that no node has must give false, since a waiter can outlive its node.
    EXPECT_FALSE(still_wanted(doc, {9999}, url));
    // The src matches, but the waiter asks for a background layer and this element has none.
    EXPECT_FALSE(still_wanted(doc, {img, ImageWaiter::Target::BackgroundLayer, 0}, url));

    give_image(doc, {img}, RasterImageData{1, 1, support::SharedBytes(std::vector<std::uint8_t>(4, 9))});
    const auto* special = std::get_if<ImageSpecificData>(&doc.node(img).expect_element_data().special_data);
    ASSERT_TRUE(special && special->image);
    EXPECT_EQ(std::get<RasterImageData>(*special->image).width, 1u);
}

// A document whose requests wait for the test, with elements added at the root.
struct ImagePage {
    // Declared before the document because members are initialised in order and the lambda below
    // reads it.
    std::shared_ptr<HeldRequests> network = std::make_shared<HeldRequests>();
    BaseDocument doc{[&] {
        DocumentConfig config = offline_config();
        config.base_url = "https://example.test/app/";
        config.network_provider = network;
        return config;
    }()};
    // The destructor body runs before the members are destroyed, so the held handlers go while the
    // document still stands.
    ~ImagePage() { network->drop_unanswered(); }

    // The attributes are set before the element goes under the root, node 0, so the insertion
    // already sees its src. The mutator ends with the call, and callers look at the requests
    // straight afterwards.
    NodeId add(const char* name, std::vector<Attribute> attrs = {}) {
        DocumentMutator m = doc.mutate();
        NodeId id = m.create_element(QualName::html(name), std::move(attrs));
        NodeId one[] = {id};
        m.append_children(0, one);
        return id;
    }
    NodeId img(const std::string& src) { return add("img", {Attribute{QualName::plain("src"), src}}); }
    // Null means either no image data or image data still without an image. The pointer belongs to
    // the element, so fetch it again after anything that may replace the image.
    const ImageData* image_of(NodeId id) const {
        const auto* special =
            std::get_if<ImageSpecificData>(&doc.node(id).expect_element_data().special_data);
        return special && special->image ? special->image.get() : nullptr;
    }
    // Gives 0 for a missing image and for an SVG one, so a non-zero width also proves that a
    // raster arrived.
    std::uint32_t raster_width(NodeId id) const {
        const ImageData* image = image_of(id);
        const auto* raster = image ? std::get_if<RasterImageData>(image) : nullptr;
        return raster ? raster->width : 0;
    }
};

// Built from a range and not from a C string, so the zero bytes inside a PNG are kept.
std::string bytes_of(const support::SharedBytes& bytes) {
    return std::string(bytes.bytes().begin(), bytes.bytes().end());
}

TEST(ImageLoading, EveryElementThatAskedGetsTheImageFromOneRequest) {
    ImagePage page;
    NodeId a = page.img("a.png");
    NodeId b = page.img("a.png");
    NodeId svg = page.img("pic.svg");
    // An empty src and a missing one ask for nothing: five elements make two requests.
    page.img("");
    page.add("img");
    EXPECT_EQ(page.network->urls(), (std::vector<std::string>{"https://example.test/app/a.png",
                                                              "https://example.test/app/pic.svg"}));
    // Answered in the other order, each on a thread of its own; nothing lands before the resolve.
    page.network->answer("https://example.test/app/pic.svg",
                         "<svg xmlns='http://www.w3.org/2000/svg' width='30' height='20'/>");
    // The temporary string lives until answer() returns, and by then the handler's thread has been
    // joined.
    page.network->answer("https://example.test/app/a.png", bytes_of(png_of(3, 2)));
    EXPECT_EQ(page.image_of(a), nullptr);
    page.doc.handle_messages();
    EXPECT_EQ(page.raster_width(a), 3u);
    EXPECT_EQ(page.raster_width(b), 3u);
    ASSERT_NE(page.image_of(svg), nullptr);
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<const SvgTree>>(*page.image_of(svg)));
    EXPECT_EQ(page.doc.image_loads().pending_count(), 0u);

    // Later elements take the cached image at once, without asking again.
    NodeId later = page.img("https://example.test/app/a.png");
    EXPECT_EQ(page.raster_width(later), 3u);
    EXPECT_EQ(page.network->urls().size(), 2u);

    // A new "src" in the document starts a load; outside it only the insertion does.
    page.doc.mutate().set_attribute(later, QualName::plain("src"), "b.png");
    NodeId outside =
        page.doc.mutate().create_element(QualName::html("img"), {Attribute{QualName::plain("src"), "c.png"}});
    // Two earlier requests plus b.png make three; c.png is not among them while its element is
    // outside the document.
    EXPECT_EQ(page.network->urls().size(), 3u);
    EXPECT_EQ(page.network->urls().back(), "https://example.test/app/b.png");
    NodeId one[] = {outside};
    page.doc.mutate().append_children(0, one);
    EXPECT_EQ(page.network->urls().back(), "https://example.test/app/c.png");
}

TEST(ImageLoading, AFailedImageShowsNothingAndIsNotAskedForAgain) {
    ImagePage page;
    NodeId broken = page.img("broken.png");
    page.network->answer("https://example.test/app/broken.png", "\x89PNG\r\n\x1a\ntruncated");
    page.doc.handle_messages();
    EXPECT_EQ(page.image_of(broken), nullptr);
    // A failed load must leave the list of outstanding requests just as a successful one does.
    EXPECT_TRUE(page.doc.outstanding_requests.empty());
    page.img("broken.png");
    EXPECT_EQ(page.network->urls().size(), 1u);
}

TEST(ImageLoading, AnImageArrivingAfterItsElementLeftLandsNowhere) {
    ImagePage page;
    NodeId gone = page.img("a.png");
    page.doc.mutate().remove_node(gone);
    NodeId stranger = page.img("other.png");  // takes the freed slot
    // The waiter for a.png names this id, which now belongs to an element wanting other.png, so
    // the id alone cannot decide where the image goes.
    ASSERT_EQ(stranger, gone);
    page.network->answer("https://example.test/app/a.png", bytes_of(png_of(3, 2)));
    page.doc.handle_messages();
    EXPECT_EQ(page.image_of(stranger), nullptr);
    // The image is still cached for whoever asks next.
    EXPECT_EQ(page.raster_width(page.img("a.png")), 3u);
}

TEST(ImageLoading, BackgroundLayersLoadThroughTheSameCache) {
    ImagePage page;
    NodeId div = page.add("div");
    const std::string url = "https://example.test/app/bg.png";
    auto& layers = page.doc.node(div).expect_element_data().background_images;
    // What the flush does for a layer: the slot waits with status Loading.
    layers.emplace_back(std::nullopt);
    // Slot 0 stays empty and slot 1 names the URL, so the waiters below, for layers 1 and 0,
    // differ only in whether their slot holds something.
    layers.emplace_back(BackgroundImageData{std::make_shared<const std::string>(url)});
    const ImageData* cached = nullptr;
    EXPECT_EQ(page.doc.begin_image_load(url, {div, ImageWaiter::Target::BackgroundLayer, 1}, &cached),
              ImageLoads::Start::Request);
    // A waiter for a slot that holds nothing by the time the image comes is skipped.
    EXPECT_EQ(page.doc.begin_image_load(url, {div, ImageWaiter::Target::BackgroundLayer, 0}, &cached),
              ImageLoads::Start::Joined);
    EXPECT_EQ(page.network->urls(), (std::vector<std::string>{url}));
    page.network->answer(url, bytes_of(png_of(5, 1)));
    // One arrival wakes both waiters: slot 1 turns to Ok with the image, and slot 0 must stay
    // empty instead of being filled.
    page.doc.handle_messages();
    EXPECT_EQ(layers[1]->status, ImageLoadStatus::Ok);
    ASSERT_TRUE(std::holds_alternative<RasterImageData>(layers[1]->image));
    EXPECT_EQ(std::get<RasterImageData>(layers[1]->image).width, 5u);
    EXPECT_FALSE(layers[0]);
    // An element image of the same URL is served from the cache.
    EXPECT_EQ(page.raster_width(page.img("bg.png")), 5u);
    EXPECT_EQ(page.doc.begin_image_load(url, {div, ImageWaiter::Target::BackgroundLayer, 1}, &cached),
              ImageLoads::Start::Cached);
    EXPECT_EQ(page.network->urls().size(), 1u);
}

// A page of divs in a body, each with the given style attribute, resolved once.
std::vector<NodeId> styled_divs(BaseDocument& doc, const std::vector<std::string>& styles) {
    std::vector<NodeId> divs;
    {
        DocumentMutator m = doc.mutate();
        NodeId html = m.create_element(QualName::html("html"), {});
        NodeId body = m.create_element(QualName::html("body"), {});
        for (const std::string& style : styles) {
            divs.push_back(m.create_element(QualName::html("div"), {{QualName::plain("style"), style}}));
        }
        m.append_children(body, divs);
        NodeId top[] = {body};
        m.append_children(html, top);
        NodeId root[] = {html};
        m.append_children(0, root);
    }
    doc.resolve(0);
    return divs;
}

// A layer whose image cannot be had shows the failed image and leaves nothing waiting: a text that
// is no URL asks for nothing, and a failed load marks every layer naming it, later ones at once.
TEST(ImageLoading, BackgroundLayersThatCannotLoadShowTheFailedImage) {
    {
        // The default base is a data: URL, against which nothing relative resolves.
        auto network = std::make_shared<HeldRequests>();
        DocumentConfig config = offline_config();
        config.network_provider = network;
        BaseDocument doc(std::move(config));
        // The first address is relative and has no usable base; the second is malformed by itself,
        // with a bracket in the host that is never closed.
        const std::vector<NodeId> divs = styled_divs(
            doc, {"background-image: url(img.png)", "background-image: url('http://[oops/x.png')"});
        for (NodeId div : divs) {
            const auto& slots = doc.node(div).expect_element_data().background_images;
            ASSERT_EQ(slots.size(), 1u);
            EXPECT_FALSE(slots[0]);
        }
        EXPECT_TRUE(network->urls().empty());
        EXPECT_EQ(doc.image_loads().pending_count(), 0u);
    }
    ImagePage page;
    const std::string url = "https://example.test/app/broken.png";
    const std::vector<NodeId> divs =
        styled_divs(page.doc, {"background-image: url(broken.png)", "background-image: url(broken.png)"});
    // Looks the slot up afresh at each call, so no reference is held across a resolve. It needs a
    // filled slot: a missing one throws at at(0), but an empty one is not checked.
    auto slot = [&](NodeId div) -> const BackgroundImageData& {
        return *page.doc.node(div).expect_element_data().background_images.at(0);
    };
    EXPECT_EQ(page.network->urls(), (std::vector<std::string>{url}));
    EXPECT_EQ(slot(divs[0]).status, ImageLoadStatus::Loading);
    page.network->answer(url, "no image at all");
    // A resolve also takes in what has arrived, so no separate handle_messages() is needed here.
    page.doc.resolve(0);
    for (NodeId div : divs) {
        EXPECT_EQ(slot(div).status, ImageLoadStatus::Error);
        EXPECT_TRUE(std::holds_alternative<NoImage>(slot(div).image));
    }
    EXPECT_EQ(page.doc.image_loads().pending_count(), 0u);
    NodeId later = 0;
    {
        DocumentMutator m = page.doc.mutate();
        later = m.create_element(QualName::html("div"),
                                 {Attribute{QualName::plain("style"), "background-image: url(broken.png)"}});
        NodeId one[] = {later};
        // The body's id is not returned by styled_divs, so it is reached as the parent of the
        // first div.
        m.append_children(*page.doc.node(divs[0]).parent, one);
    }
    page.doc.resolve(0);
    // One resolve is enough: the remembered failure gives Error at once, and the request count
    // stays at one.
    EXPECT_EQ(slot(later).status, ImageLoadStatus::Error);
    EXPECT_EQ(page.network->urls().size(), 1u);
}

}  // namespace
}  // namespace vantor_dom
