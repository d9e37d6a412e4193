#include "vantor_dom/resources/image_loading.hpp"

#include "decoders/image.hpp"
#include "svg_tree/parse.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/inline_svg.hpp"

namespace vantor_dom {

tl::expected<ImageData, std::string> decode_fetched_image(const support::SharedBytes& bytes) {
    if (decoders::guess_image_format(bytes.bytes())) {
        auto raster = decoders::decode_image(bytes.bytes(), decoders::kDefaultImageAllocationLimit);
        if (raster) {
            return ImageData(RasterImageData{raster->width, raster->height,
                                             support::SharedBytes(std::move(raster->pixels))});
        }
    } else {
        svg_tree::Options options;
        options.fonts = svg_font_database();
        if (auto tree = svg_tree::parse(bytes.bytes(), options)) {
            return ImageData(std::shared_ptr<const SvgTree>(*tree));
        }
    }
    return tl::unexpected(std::string("Could not parse image"));
}

ImageLoads::Start ImageLoads::begin(const std::string& url, const ImageWaiter& waiter,
                                    const ImageData** cached) {
    if (auto found = cache_.find(url); found != cache_.end()) {
        *cached = &found->second;
        return Start::Cached;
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
    cache_.insert_or_assign(url, std::move(image));
    return waiters;
}

const ImageData* ImageLoads::cached(const std::string& url) const {
    auto found = cache_.find(url);
    return found == cache_.end() ? nullptr : &found->second;
}

bool still_wanted(const BaseDocument& document, const ImageWaiter& waiter, const std::string& url) {
    const Node* node = document.nodes().get(waiter.node);
    const ElementData* element = node ? node->element_data() : nullptr;
    if (element == nullptr) {
        return false;
    }
    if (waiter.target == ImageWaiter::Target::BackgroundLayer) {
        return waiter.layer < element->background_images.size() && element->background_images[waiter.layer] &&
               element->background_images[waiter.layer]->url &&
               *element->background_images[waiter.layer]->url == url;
    }
    const std::string* src = element->attr("src");
    if (src == nullptr || src->empty()) {
        return false;
    }
    const std::optional<url::Url> resolved = document.resolve_url(*src);
    return resolved && resolved->serialize(false) == url;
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
    data.image = std::make_unique<ImageData>(image);
    element.special_data = std::move(data);
    node.mark_full_damage();
}

}  // namespace vantor_dom
