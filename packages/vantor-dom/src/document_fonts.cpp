/*
 * Builds a shared font context from the caller's options and registers the embedded bullet font in
 * its collection before sharing it. Each call copies the font bytes from the static array into a
 * fresh buffer.
 */
#include "vantor_dom/document_fonts.hpp"

#include <cstdint>
#include <vector>

namespace vantor_dom {

namespace {

// Generated at build time from tools/make_bullet_font.py.
constexpr std::uint8_t kBulletFont[] = {
#include "bullet_font.inc"
};

}  // namespace

support::SharedBytes bullet_font_data() {
    return support::SharedBytes(std::vector<std::uint8_t>(std::begin(kBulletFont), std::end(kBulletFont)));
}

rich_text::SharedFontContext make_document_font_context(rich_text::FontCollection::Options options) {
    rich_text::FontContext context{rich_text::FontCollection(options)};
    context.collection.register_fonts(bullet_font_data());
    return rich_text::SharedFontContext(std::move(context));
}

}  // namespace vantor_dom
