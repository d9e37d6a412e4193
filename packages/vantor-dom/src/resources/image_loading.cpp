/*
 * Loads images for elements and background layers, sending one request per URL however many ask
 * for it. A load starts in begin_image_load, which asks ImageLoads whether the URL is cached,
 * failed, already pending or new, and fetches only in the last case. The fetch handler decodes the
 * bytes and delivers a message; applying it moves the URL from pending to cached or failed and
 * hands back the waiters. Each waiter is checked against the document as it is by then before
 * anything is written to its element.
 */
#include "vantor_dom/resources/image_loading.hpp"

#include "decoders/image.hpp"
#include "svg_tree/parse.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/inline_svg.hpp"
#include "vantor_dom/resources/resource_message.hpp"

namespace vantor_dom {

// Bytes with a recognised raster signature are never tried as SVG, so a damaged raster fails at
// once; everything else must parse as SVG or fails too.
ResourcePayload decode_fetched_image(const support::SharedBytes& bytes) {
    if (decoders::guess_image_format(bytes.bytes())) {
        auto raster = decoders::decode_image(bytes.bytes(), decoders::kDefaultImageAllocationLimit);
        if (raster) {
            return RasterImagePayload{raster->width, raster->height, std::move(raster->pixels)};
        }
    } else {
        svg_tree::Options options;
        options.fonts = svg_font_database();
        if (auto tree = svg_tree::parse(bytes.bytes(), options)) {
            return SvgImagePayload{std::shared_ptr<const SvgTree>(*tree)};
        }
    }
    return FailedPayload{"Could not parse image"};
}

namespace {

class ImageFetchHandler final : public dom_types::FetchHandler {
  public:
    ImageFetchHandler(RequestParts parts, std::uint64_t request_id)
        : parts_(std::move(parts)), request_id_(request_id) {}

    void bytes(std::string resolved_url, support::SharedBytes body) override {
        ResourcePayload payload = decode_fetched_image(body);
        // Decoding is over, so this handle on the fetched bytes is let go before the decoded
        // payload is sent on.
        body = {};
        // The message names no node, since several elements may be waiting for the one image.
        parts_.deliver({std::nullopt, std::move(resolved_url), std::move(payload), request_id_});
    }

  private:
    RequestParts parts_;
    std::uint64_t request_id_;
};

// The layer's URL as the cache keys it; nothing when the layer holds no URL that parses.
std::optional<url::Url> background_url(const ElementData& element, std::size_t layer) {
    if (layer >= element.background_images.size() || !element.background_images[layer] ||
        !element.background_images[layer]->url) {
        return std::nullopt;
    }
    return url::Url::parse(*element.background_images[layer]->url);
}

}  // namespace

std::unique_ptr<dom_types::FetchHandler> make_image_fetch_handler(RequestParts parts,
                                                                  std::uint64_t request_id) {
    return std::make_unique<ImageFetchHandler>(std::move(parts), request_id);
}

// A cached image is put on the element at once. After a new or joined request the element waits
// for apply_loaded_image, and a URL that failed before leaves it untouched.
void BaseDocument::load_image(NodeId id) {
    const ElementData* element = node(id).element_data();
    const std::string* src = element ? element->attr("src") : nullptr;
    if (src == nullptr || src->empty()) {
        return;
    }
    const std::optional<url::Url> url = resolve_url(*src);
    if (!url) {
        return;
    }
    const ImageWaiter waiter{id, ImageWaiter::Target::ElementImage, 0};
    const ImageData* cached = nullptr;
    if (begin_image_load(url->href(), waiter, &cached) == ImageLoads::Start::Cached) {
        give_image(*this, waiter, *cached);
    }
}

ImageLoads::Start BaseDocument::begin_image_load(const std::string& url, const ImageWaiter& waiter,
                                                 const ImageData** cached) {
    // A waiter is kept only for a request that goes out; one kept for a text that is no URL
    // would wait for good.
    const std::optional<url::Url> parsed = url::Url::parse(url);
    if (!parsed) {
        return ImageLoads::Start::Unresolved;
    }
    // The serialized form of the parsed URL is the key, so different spellings of one address
    // share a request; still_wanted compares in the same form.
    const std::string key = parsed->href();
    const ImageLoads::Start start = image_loads_.begin(key, waiter, cached);
    if (start == ImageLoads::Start::Request) {
        const std::uint64_t request_id = next_request_id();
        // The id is tied to its key before the fetch goes out, so that retire can find it however
        // soon the answer comes.
        image_loads_.requested(request_id, key);
        network_provider_->fetch(id_, dom_types::FetchRequest::get(*parsed),
                                 make_image_fetch_handler(request_parts(), request_id));
    }
    return start;
}

// The caller gets the slot to store, already filled if the image is cached and marked as an error
// if the URL failed before. For a request under way the status keeps its default, and the image is
// written into the layer on arrival.
std::optional<BackgroundImageData> BaseDocument::background_image_slot(NodeId id, std::size_t layer,
                                                                       const std::string& url) {
    const ImageWaiter waiter{id, ImageWaiter::Target::BackgroundLayer, layer};
    const ImageData* cached = nullptr;
    const ImageLoads::Start start = begin_image_load(url, waiter, &cached);
    if (start == ImageLoads::Start::Unresolved) {
        return std::nullopt;
    }
    BackgroundImageData data{std::make_shared<const std::string>(url)};
    if (start == ImageLoads::Start::Cached) {
        data.status = ImageLoadStatus::Ok;
        data.image = *cached;
    } else if (start == ImageLoads::Start::Failed) {
        data.status = ImageLoadStatus::Error;
    }
    return data;
}

void BaseDocument::apply_loaded_image(const std::string& url, ImageData image) {
    for (const ImageWaiter& waiter : image_loads_.arrive(url, image)) {
        // The element may have been removed or given another URL while the request was out.
        // give_image relies on this check: it stops on a node that is no element and indexes the
        // layer without a bounds test.
        if (still_wanted(*this, waiter, url)) {
            give_image(*this, waiter, image);
        }
    }
}

// A failed background layer says so; an element image keeps what it shows, which for an image
// that never arrived is nothing.
void BaseDocument::apply_failed_image(const std::string& url) {
    for (const ImageWaiter& waiter : image_loads_.fail(url)) {
        if (waiter.target == ImageWaiter::Target::BackgroundLayer && still_wanted(*this, waiter, url)) {
            node(waiter.node).expect_element_data().background_images[waiter.layer]->status =
                ImageLoadStatus::Error;
        }
    }
}

// Only a new or joined request keeps the waiter. If three elements ask for one new URL, the first
// gets Request and the others Joined: one fetch, three waiters. The cached pointer is set only for
// Cached and points into the cache itself.
ImageLoads::Start ImageLoads::begin(const std::string& url, const ImageWaiter& waiter,
                                    const ImageData** cached) {
    if (auto found = cache_.find(url); found != cache_.end()) {
        *cached = &found->second;
        return Start::Cached;
    }
    if (failed_.contains(url)) {
        return Start::Failed;
    }
    auto [entry, inserted] = pending_.try_emplace(url);
    entry->second.push_back(waiter);
    return inserted ? Start::Request : Start::Joined;
}

std::vector<ImageWaiter> ImageLoads::arrive(const std::string& url, ImageData image) {
    std::vector<ImageWaiter> waiters;
    if (auto found = pending_.find(url); found != pending_.end()) {
        waiters = std::move(found->second);
        pending_.erase(found);
    }
    // The image is cached even when nobody waits for it, and from then on begin answers Cached for
    // this URL.
    cache_.insert_or_assign(url, std::move(image));
    return waiters;
}

void ImageLoads::requested(std::uint64_t request_id, const std::string& url) {
    requests_.insert_or_assign(request_id, url);
}

// Gives the URL back once and forgets the id. It is asked for every resource message, so an id
// that was never recorded here, such as a font's, yields nothing.
std::optional<std::string> ImageLoads::retire(std::uint64_t request_id) {
    auto found = requests_.find(request_id);
    if (found == requests_.end()) {
        return std::nullopt;
    }
    std::string url = std::move(found->second);
    requests_.erase(found);
    return url;
}

std::vector<ImageWaiter> ImageLoads::fail(const std::string& url) {
    std::vector<ImageWaiter> waiters;
    if (auto found = pending_.find(url); found != pending_.end()) {
        waiters = std::move(found->second);
        pending_.erase(found);
    }
    // With the waiters gone from pending_, this entry is what keeps begin from sending the request
    // again.
    failed_.insert(url);
    return waiters;
}

const ImageData* ImageLoads::cached(const std::string& url) const {
    auto found = cache_.find(url);
    return found == cache_.end() ? nullptr : &found->second;
}

// Slot ids are reused, so the node found may not be the one that asked. What counts is that it is
// an element whose layer or src resolves to this URL now; the url passed in must already be in
// serialized form.
bool still_wanted(const BaseDocument& document, const ImageWaiter& waiter, const std::string& url) {
    const Node* node = document.nodes().get(waiter.node);
    const ElementData* element = node ? node->element_data() : nullptr;
    if (element == nullptr) {
        return false;
    }
    if (waiter.target == ImageWaiter::Target::BackgroundLayer) {
        const std::optional<url::Url> layer = background_url(*element, waiter.layer);
        return layer && layer->href() == url;
    }
    const std::string* src = element->attr("src");
    if (src == nullptr || src->empty()) {
        return false;
    }
    const std::optional<url::Url> resolved = document.resolve_url(*src);
    return resolved && resolved->href() == url;
}

void give_image(BaseDocument& document, const ImageWaiter& waiter, const ImageData& image) {
    Node& node = document.node(waiter.node);
    ElementData& element = node.expect_element_data();
    if (waiter.target == ImageWaiter::Target::BackgroundLayer) {
        auto& layer = element.background_images[waiter.layer];
        layer->image = image;
        layer->status = ImageLoadStatus::Ok;
        return;
    }
    ImageSpecificData data;
    // The element holds an ImageData of its own, apart from the cache entry and the other waiters.
    data.image = std::make_unique<ImageData>(image);
    element.special_data = std::move(data);
    // The new image can change the size of the box, so the node's cached layout is dropped and the
    // node is marked for layout again.
    node.clear_layout_cache();
    node.mark_full_damage();
}

}  // namespace vantor_dom
