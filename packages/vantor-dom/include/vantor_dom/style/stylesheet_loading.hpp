// Sheets that live outside the document's text: linked sheets and @import rules, requested
// through the document's network provider, and the web fonts their @font-face rules name.
// Everything here may run on whatever thread the provider completes a request on; it reaches the
// document only through the resource channel.
#pragma once

#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "css_engine/stylesheet.hpp"
#include "vantor_dom/resources/resource_message.hpp"

namespace vantor_dom {

// Parses the text of a sheet the document loaded: its @import rules are requested through
// `parts`, each with this same loader.
DocumentStylesheet parse_loaded_sheet(std::string_view text, std::shared_ptr<const std::string> base_url,
                                      css_engine::MediaQueryList media, const RequestParts& parts,
                                      std::shared_ptr<std::shared_mutex> style_lock);

// The loader the style engine's parser asks for each @import: it returns the rule's slot, pending
// until the sheet arrives, and starts the request.
class DocumentStylesheetLoader {
  public:
    DocumentStylesheetLoader(RequestParts parts, std::shared_ptr<std::shared_mutex> style_lock)
        : parts_(std::move(parts)), style_lock_(std::move(style_lock)) {}
    std::shared_ptr<css_engine::ImportSlot> request_stylesheet(
        const css_engine::ImportRequest& request) const;
    css_engine::ImportLoader import_loader() const;

  private:
    RequestParts parts_;
    std::shared_ptr<std::shared_mutex> style_lock_;
};

// The source of a @font-face rule that is worth loading: the first usable one.
struct FontSourceChoice {
    url::Url url;
    FontFormatHint hint = FontFormatHint::Unknown;
};
std::optional<FontSourceChoice> choose_font_source(const css_engine::FontFaceRule& rule,
                                                   const std::shared_ptr<const std::string>& base_url);
// Requests the fonts of a sheet's top-level @font-face rules; `owner` is the element whose sheet
// it is.
void request_sheet_fonts(const css_engine::Stylesheet& sheet, std::optional<NodeId> owner,
                         const RequestParts& parts);

}  // namespace vantor_dom
