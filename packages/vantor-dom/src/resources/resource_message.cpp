#include "vantor_dom/resources/resource_message.hpp"

#include <atomic>
#include <cstring>

#include "decoders/web_font.hpp"
#include "support/profile.hpp"
#include "support/stop.hpp"
#include "vantor_dom/document.hpp"

namespace vantor_dom {

namespace {

std::atomic<std::uint64_t> g_next_request_id{0};

FontFormatHint sniff_font_format(const support::SharedBytes& body) {
    if (body.size() < 4) {
        return FontFormatHint::Unknown;
    }
    const auto* b = body.data();
    auto is = [&](const char* tag) { return std::memcmp(b, tag, 4) == 0; };
    if ((b[0] == 0 && b[1] == 1 && b[2] == 0 && b[3] == 0) || is("true")) {
        return FontFormatHint::TrueType;
    }
    if (is("OTTO")) {
        return FontFormatHint::OpenType;
    }
    if (is("wOFF")) {
        return FontFormatHint::Woff;
    }
    if (is("wOF2")) {
        return FontFormatHint::Woff2;
    }
    return FontFormatHint::Unknown;
}

// A web font of a sheet. Bytes of an unknown format are dropped; WOFF and WOFF2 are unpacked to
// the plain font they hold (one that does not unpack goes on as it came, and the font collection
// ignores what it cannot read); the rest are registered with the document's fonts when the
// message is applied.
class FontFetchHandler final : public dom_types::FetchHandler {
  public:
    FontFetchHandler(RequestParts parts, std::optional<NodeId> node, FontFormatHint hint,
                     std::uint64_t request_id)
        : parts_(std::move(parts)), node_(node), hint_(hint), request_id_(request_id) {}

    void bytes(std::string resolved_url, support::SharedBytes body) override {
        FontFormatHint format = hint_ == FontFormatHint::Unknown ? sniff_font_format(body) : hint_;
        if (format == FontFormatHint::Unknown) {
            parts_.deliver({node_, std::move(resolved_url), NothingPayload{}, request_id_});
            return;
        }
        tl::expected<std::vector<std::uint8_t>, std::string> plain = tl::unexpected(std::string());
        if (format == FontFormatHint::Woff) {
            plain = decoders::decode_woff(body.bytes());
        } else if (format == FontFormatHint::Woff2) {
            plain = decoders::decode_woff2(body.bytes());
        }
        if (!plain) {
            auto bytes = body.bytes();
            plain = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        }
        body = {};
        parts_.deliver({node_, std::move(resolved_url), FontPayload{std::move(*plain)}, request_id_});
    }

  private:
    RequestParts parts_;
    std::optional<NodeId> node_;
    FontFormatHint hint_;
    std::uint64_t request_id_;
};

}  // namespace

std::uint64_t next_request_id() {
    return g_next_request_id.fetch_add(1);
}

void RequestParts::deliver(ResourceLoadMessage message) const {
    sender.send(std::move(message));  // a document that is gone drops it
    shell->request_redraw();
}

void request_font(const RequestParts& parts, const url::Url& url, std::optional<NodeId> node,
                  FontFormatHint hint) {
    std::uint64_t id = next_request_id();
    parts.network->fetch(parts.document_id, dom_types::FetchRequest::get(url),
                         std::make_unique<FontFetchHandler>(parts, node, hint, id));
}

RequestParts BaseDocument::request_parts() const {
    return RequestParts{resources_.first, network_provider_, shell_services_, id_};
}

void BaseDocument::handle_messages() {
    support::ProfileScope scope("BaseDocument::handle_messages");
    while (auto message = resources_.second.try_recv()) {
        load_resource(std::move(*message));
    }
}

void BaseDocument::load_resource(ResourceLoadMessage message) {
    outstanding_requests.erase(message.request_id);
    const std::optional<std::string> image_url = image_loads_.retire(message.request_id);
    if (auto* sheet = std::get_if<StylesheetPayload>(&message.payload)) {
        if (!message.node) {
            support::stop("BaseDocument::load_resource: a style sheet without its element");
        }
        apply_linked_stylesheet(*message.node, message.url, std::move(sheet->sheet));
    } else if (auto* font = std::get_if<FontPayload>(&message.payload)) {
        {
            auto fonts = font_context_.lock();
            fonts->collection.register_fonts(support::SharedBytes(std::move(font->bytes)));
        }
        relayout_all_text();
    } else if (auto* raster = std::get_if<RasterImagePayload>(&message.payload)) {
        // A buffer of its own: the renderer keys its texture cache by the buffer's id.
        apply_loaded_image(message.url, RasterImageData{raster->width, raster->height,
                                                        support::SharedBytes(std::move(raster->pixels))});
    } else if (auto* svg = std::get_if<SvgImagePayload>(&message.payload)) {
        apply_loaded_image(message.url, svg->tree);
    } else if (auto* nothing = std::get_if<NothingPayload>(&message.payload)) {
        if (nothing->imported_sheet) {
            // The rule already holds the sheet; the rules built from it are out of date.
            stylist_.mark_origins_dirty(css_engine::kAllOrigins);
        }
    } else if (std::holds_alternative<FailedPayload>(message.payload) && image_url) {
        // The URL is not asked for again while the document lives.
        apply_failed_image(*image_url);
    }
}

}  // namespace vantor_dom
