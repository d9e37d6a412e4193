// Images of elements and background layers: fetched bytes decoded off the UI thread, a cache of
// decoded images by URL, and the elements waiting for a URL that is still in flight.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "dom_types/providers.hpp"
#include "support/shared_bytes.hpp"
#include "vantor_dom/element_data.hpp"
#include "vantor_dom/resources/resource_message.hpp"

namespace vantor_dom {

class BaseDocument;

// RasterImage (PNG, JPEG, GIF, WebP, by their content) or, failing that, SvgImage read with the
// reader's base fonts; Failed with "Could not parse image" when it is neither.
ResourcePayload decode_fetched_image(const support::SharedBytes& bytes);

// Decodes where the provider completes the request and sends the image, or the failure, home.
std::unique_ptr<dom_types::FetchHandler> make_image_fetch_handler(RequestParts parts,
                                                                  std::uint64_t request_id);

struct ImageWaiter {
    enum class Target : std::uint8_t { ElementImage, BackgroundLayer };
    NodeId node = 0;
    Target target = Target::ElementImage;
    std::size_t layer = 0;  // BackgroundLayer only
};

class ImageLoads {
  public:
    enum class Start : std::uint8_t { Cached, Joined, Request, Failed, Unresolved };
    // Cached: `cached` holds the image. Joined: the URL is in flight, the waiter is added.
    // Request: the waiter is the URL's first; the caller issues the one request. Failed: the
    // URL's image could not be fetched or decoded before; it is not asked for again and nothing
    // waits. Unresolved (BaseDocument::begin_image_load only): the text is no URL, nothing waits.
    Start begin(const std::string& url, const ImageWaiter& waiter, const ImageData** cached);
    // The image is cached under its URL; the waiters it had are returned, in the order they came.
    std::vector<ImageWaiter> arrive(const std::string& url, ImageData image);

    // A failure names only its request, so each image request is kept with its URL until its
    // message comes. `retire` forgets the request and gives its URL (nothing for other requests).
    void requested(std::uint64_t request_id, const std::string& url);
    std::optional<std::string> retire(std::uint64_t request_id);
    // The URL's load failed: it is marked so, and the waiters it had are returned.
    std::vector<ImageWaiter> fail(const std::string& url);

    const ImageData* cached(const std::string& url) const;
    std::size_t pending_count() const { return pending_.size(); }

  private:
    std::unordered_map<std::string, ImageData> cache_;
    std::unordered_map<std::string, std::vector<ImageWaiter>> pending_;
    std::unordered_map<std::uint64_t, std::string> requests_;
    std::unordered_set<std::string> failed_;
};

// Whether the waiter's node still asks for that URL: it exists, is an element, and its "src"
// (or that background layer) still names the URL. Slots of removed nodes are reused, so a late
// image must never land on whatever now sits in the slot.
bool still_wanted(const BaseDocument& document, const ImageWaiter& waiter, const std::string& url);

// Gives a waiter its image: an element image replaces the element's special data (layout cache
// cleared, full damage); a background layer takes it with the status Ok.
void give_image(BaseDocument& document, const ImageWaiter& waiter, const ImageData& image);

}  // namespace vantor_dom
