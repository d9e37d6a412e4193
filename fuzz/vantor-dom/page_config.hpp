// What the fuzzers over generated pages give every document: the fonts they lay text out with, and
// the built-in sheet parsed once for the whole run. Parsing it for every document (each resolve is
// checked against a document built afresh) took half of each run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "css_engine/stylesheet.hpp"
#include "fuzz_fonts.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/user_agent_stylesheet.hpp"

namespace vantor_dom::fuzzing {

// A configuration without the built-in sheet: install_user_agent_sheet adds it to the document.
inline DocumentConfig page_config() {
    DocumentConfig config;
    config.font_context = fonts();
    config.ua_stylesheets = std::vector<std::string>{};
    return config;
}

inline void install_user_agent_sheet(BaseDocument& doc) {
    static const std::shared_ptr<const css_engine::Stylesheet> sheet = [] {
        css_engine::SheetParseOptions options;
        options.origin = css_engine::Origin::UserAgent;
        return css_engine::parse_stylesheet(user_agent_stylesheet(), options);
    }();
    doc.stylist().append_sheet(sheet);
}

}  // namespace vantor_dom::fuzzing
