// Test documents get a font context without the system's fonts: a default document enumerates
// them through fontconfig, once per document.
#pragma once

#include "rich_text/font_collection.hpp"
#include "vantor_dom/document.hpp"

namespace vantor_dom {

inline rich_text::SharedFontContext offline_font_context() {
    return rich_text::SharedFontContext(
        rich_text::FontContext(rich_text::FontCollection({.system_fonts = false})));
}

inline DocumentConfig offline_config() {
    DocumentConfig config;
    config.font_context = offline_font_context();
    return config;
}

}  // namespace vantor_dom
