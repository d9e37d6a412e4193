#include "decoders/html_entities.hpp"
#include "support/stop.hpp"
#include "vantor_dom/document.hpp"

namespace vantor_dom {

void BaseDocument::add_user_agent_stylesheet(const std::string& text) {
    css_engine::SheetParseOptions options;
    options.base_url = url_data_;
    options.origin = css_engine::Origin::UserAgent;
    DocumentStylesheet sheet = css_engine::parse_stylesheet(text, options);
    ua_sheet_map_[text] = sheet;
    stylist_.append_sheet(std::move(sheet));
}

void BaseDocument::process_style_element(NodeId id) {
    std::string text = decoders::decode_html_entities(node(id).text_content());
    css_engine::SheetParseOptions options;
    options.base_url = url_data_;
    options.origin = css_engine::Origin::Author;
    set_node_stylesheet(css_engine::parse_stylesheet(text, options), id);
}

void BaseDocument::set_node_stylesheet(DocumentStylesheet sheet, NodeId id) {
    auto& element = node(id).expect_element_data();
    auto [slot, inserted] = node_to_sheet.try_emplace(id, sheet);
    if (!inserted) {
        stylist_.remove_sheet(slot->second.get());
        slot->second = sheet;
    }
    element.special_data = StylesheetData{sheet};
    auto next = node_to_sheet.upper_bound(id);
    if (next != node_to_sheet.end()) {
        stylist_.insert_sheet_before(std::move(sheet), next->second.get());
    } else {
        stylist_.append_sheet(std::move(sheet));
    }
}

void BaseDocument::drop_node_stylesheet(NodeId id) {
    Node& n = node(id);
    auto* element = n.element_data();
    if (!element) {
        support::stop("internal error: entered unreachable code");
    }
    auto taken = std::exchange(element->special_data, NoSpecificData{});
    if (const auto* held = std::get_if<StylesheetData>(&taken)) {
        stylist_.remove_sheet(held->sheet.get());
        stylist_.mark_origins_dirty(css_engine::kAllOrigins);
        node_to_sheet.erase(id);
    }
}

}  // namespace vantor_dom
