/*
 * Makes the document's sheets and keeps the stylist's list in step with the elements that own
 * them. User agent text and style elements are parsed on the spot, while a link's sheet is
 * fetched, parsed in its handler and delivered, to be taken only if the link still names it. Both
 * kinds of element end in set_node_stylesheet, which records the sheet in node_to_sheet, in the
 * element's data and in the stylist. These three must agree, and drop_node_stylesheet clears them
 * together. Parsing happens before the style lock is taken.
 */
#include <shared_mutex>
#include <typeinfo>

#include "decoders/html_entities.hpp"
#include "support/stop.hpp"
#include "support/utf8.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/style/stylesheet_loading.hpp"

namespace vantor_dom {

namespace {

bool is_html_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Compares whole words, with case: "alternate stylesheet" holds the token "stylesheet", but
// "stylesheets" does not.
bool has_token(std::string_view value, std::string_view wanted) {
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && is_html_space(value[i])) {
            ++i;
        }
        std::size_t start = i;
        while (i < value.size() && !is_html_space(value[i])) {
            ++i;
        }
        // Trailing spaces end the inner loops with an empty word, which must not count as a match.
        if (i > start && value.substr(start, i - start) == wanted) {
            return true;
        }
    }
    return false;
}

// The sheet of a link element: parsed where it arrives, installed by the document.
class StylesheetFetchHandler final : public dom_types::FetchHandler {
  public:
    StylesheetFetchHandler(NodeId node, std::shared_ptr<std::shared_mutex> lock, RequestParts parts,
                           std::uint64_t request_id)
        : node_(node), lock_(std::move(lock)), parts_(std::move(parts)), request_id_(request_id) {}

    // Works without touching the document: the parsed sheet, or the failure, travels in the
    // payload together with the node and request ids.
    void bytes(std::string resolved_url, support::SharedBytes body) override {
        std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
        if (!support::is_valid_utf8(text)) {
            parts_.deliver({node_, std::move(resolved_url), FailedPayload{"Invalid UTF8"}, request_id_});
            return;
        }
        // Copied before resolved_url is moved into the delivery; the sheet keeps it as the base of
        // its relative addresses.
        auto base = std::make_shared<const std::string>(resolved_url);
        DocumentStylesheet sheet = parse_loaded_sheet(text, base, {}, parts_, lock_);
        parts_.deliver({node_, std::move(resolved_url), StylesheetPayload{std::move(sheet)}, request_id_});
    }

  private:
    NodeId node_;
    std::shared_ptr<std::shared_mutex> lock_;
    RequestParts parts_;
    std::uint64_t request_id_;
};

}  // namespace

// For text that is part of the document or built in: relative addresses resolve against the
// document's own, not against a sheet's.
DocumentStylesheet BaseDocument::parse_document_sheet(std::string_view text, css_engine::Origin origin) {
    css_engine::SheetParseOptions options;
    options.base_url = url_data_;
    options.origin = origin;
    options.import_loader = DocumentStylesheetLoader(request_parts(), style_lock_).import_loader();
    return css_engine::parse_stylesheet(text, options);
}

void BaseDocument::add_user_agent_stylesheet(const std::string& text) {
    DocumentStylesheet sheet = parse_document_sheet(text, css_engine::Origin::UserAgent);
    ua_sheet_map_[text] = sheet;
    // Held shared, the lock keeps an arriving import, which needs it exclusively, from changing a
    // rule while the sheet is being added.
    std::shared_lock lock(*style_lock_);
    stylist_.append_sheet(std::move(sheet));
}

// Running it again for the same element replaces the earlier sheet, as set_node_stylesheet swaps
// an entry that exists.
void BaseDocument::process_style_element(NodeId id) {
    std::string text = decoders::decode_html_entities(node(id).text_content());
    set_node_stylesheet(parse_document_sheet(text, css_engine::Origin::Author), id);
}

// Does nothing unless the node is an element with rel and href, rel holds the word "stylesheet"
// and the address resolves.
void BaseDocument::load_linked_stylesheet(NodeId id) {
    const Node& n = node(id);
    if (!n.is_element()) {
        return;
    }
    const std::string* rel = n.attr("rel");
    const std::string* href = n.attr("href");
    if (!rel || !href || !has_token(*rel, "stylesheet")) {
        return;
    }
    auto url = resolve_url(*href);
    if (!url) {
        return;
    }
    std::uint64_t request = next_request_id();
    // Painting waits for the sheets of the head, as a browser's first paint does; but the
    // do-nothing default provider never completes a request, and a sheet asked of it must not
    // hold painting back forever.
    const dom_types::NetworkProvider& provider = *network_provider_;
    // The exact type is compared, so a class derived from the default provider counts as one that
    // completes its requests.
    const bool completes = typeid(provider) != typeid(dom_types::NetworkProvider);
    for (auto up = n.parent; completes && up; up = node(*up).parent) {
        if (node(*up).is_element_named("head")) {
            // Entered before the fetch starts, so the id is already there if the provider answers
            // within the call.
            outstanding_requests.insert(request);
            break;
        }
    }
    network_provider_->fetch(
        id_, dom_types::FetchRequest::get(*url),
        std::make_unique<StylesheetFetchHandler>(id, style_lock_, request_parts(), request));
}

void BaseDocument::apply_linked_stylesheet(NodeId id, const std::string& url, DocumentStylesheet sheet) {
    // The slot may have been freed and given to another element while the sheet was on its way,
    // or the link may have left the document or been pointed elsewhere: only a link in the
    // document that still names this sheet takes it.
    const Node* n = nodes_->get(id);
    if (!n || !n->is_element() || !n->in_document()) {
        return;
    }
    const std::string* href = n->attr("href");
    auto resolved = href ? resolve_url(*href) : std::nullopt;
    // If href went from "a.css" to "b.css" while the first was loading, the resolved address no
    // longer equals url and the late sheet is dropped.
    if (!resolved || resolved->href() != url) {
        return;
    }
    set_node_stylesheet(std::move(sheet), id);
}

// Gives the element a sheet or replaces the one it has. The stylist's order follows the node ids
// in node_to_sheet: with sheets for nodes 3 and 9, one for node 5 is inserted before that of node
// 9. The node must be an element.
void BaseDocument::set_node_stylesheet(DocumentStylesheet sheet, NodeId id) {
    auto& element = node(id).expect_element_data();
    std::shared_lock lock(*style_lock_);
    auto [slot, inserted] = node_to_sheet.try_emplace(id, sheet);
    if (!inserted) {
        // The old sheet leaves the stylist while the map still holds it, because it is found there
        // by its pointer.
        stylist_.remove_sheet(slot->second.get());
        slot->second = sheet;
    }
    request_sheet_fonts(*sheet, id, request_parts());
    element.special_data = StylesheetData{sheet};
    // The search is for ids strictly above this one, so the entry just written is not found as its
    // own successor.
    auto next = node_to_sheet.upper_bound(id);
    if (next != node_to_sheet.end()) {
        stylist_.insert_sheet_before(std::move(sheet), next->second.get());
    } else {
        stylist_.append_sheet(std::move(sheet));
    }
}

// The node must be an element, or the program stops. An element that held no sheet leaves the map
// and the stylist as they were.
void BaseDocument::drop_node_stylesheet(NodeId id) {
    Node& n = node(id);
    auto* element = n.element_data();
    if (!element) {
        support::stop("internal error: entered unreachable code");
    }
    // The value taken out keeps the sheet alive while the stylist looks it up by pointer.
    auto taken = std::exchange(element->special_data, NoSpecificData{});
    if (const auto* held = std::get_if<StylesheetData>(&taken)) {
        std::shared_lock lock(*style_lock_);
        stylist_.remove_sheet(held->sheet.get());
        stylist_.mark_origins_dirty(css_engine::kAllOrigins);
        // An entry left behind could later be picked as the neighbour to insert before, though the
        // stylist no longer has that sheet.
        node_to_sheet.erase(id);
    }
}

}  // namespace vantor_dom
