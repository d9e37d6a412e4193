// What a finished request sends back to its document, and what every request handler carries to
// send it. Requests are completed by the document's network provider on any thread; the document
// applies their messages on the UI thread at the start of its next resolve.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "dom_types/node_id.hpp"
#include "dom_types/providers.hpp"
#include "dom_types/shell_services.hpp"
#include "support/channel.hpp"
#include "url/url.hpp"
#include "vantor_dom/element_data.hpp"

namespace vantor_dom {

struct RasterImagePayload {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // RGBA, 8 bits per channel, row by row
};
struct SvgImagePayload {
    std::shared_ptr<const SvgTree> tree;
};
struct StylesheetPayload {
    DocumentStylesheet sheet;
};
struct FontPayload {
    std::vector<std::uint8_t> bytes;  // plain font data
};
struct NothingPayload {
    // An @import's sheet arrived and now sits in its rule: the document's rules must be built again.
    bool imported_sheet = false;
};
struct FailedPayload {
    std::string error;  // "Could not parse image", "Invalid UTF8"
};

// RasterImage, SvgImage, Stylesheet, Font, Nothing, Failed, in this order.
using ResourcePayload = std::variant<RasterImagePayload, SvgImagePayload, StylesheetPayload, FontPayload,
                                     NothingPayload, FailedPayload>;

struct ResourceLoadMessage {
    std::optional<NodeId> node;  // the element the resource belongs to, when there is one
    std::string url;
    ResourcePayload payload;
    std::uint64_t request_id = 0;
};

// Ids of requests, unique in the process, counting from 0.
std::uint64_t next_request_id();

// The font format a request expects: the CSS font-format keywords' numbering.
enum class FontFormatHint : std::uint8_t {
    Unknown = 0,
    Collection = 1,
    OpenType = 3,
    TrueType = 5,
    Woff = 6,
    Woff2 = 7
};

// What a handler needs to send its result home and to start further requests (imports, fonts).
struct RequestParts {
    support::Sender<ResourceLoadMessage> sender;
    std::shared_ptr<dom_types::NetworkProvider> network;
    std::shared_ptr<dom_types::ShellServices> shell;
    std::uint64_t document_id = 0;

    // Sends the message (dropped when the document is gone) and asks for a frame to apply it.
    void deliver(ResourceLoadMessage message) const;
};

// Requests a web font found in a sheet; `node` is the element whose sheet asked for it.
void request_font(const RequestParts& parts, const url::Url& url, std::optional<NodeId> node,
                  FontFormatHint hint);

}  // namespace vantor_dom
