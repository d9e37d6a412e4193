#include "svg_tree/parse.hpp"

#include <pugixml.hpp>

#include "converter.hpp"

namespace svg_tree {

tl::expected<std::shared_ptr<const Tree>, std::string> parse(std::span<const std::uint8_t> bytes,
                                                             const Options& options) {
    pugi::xml_document document;
    // Entities beyond the predefined five and character references are never expanded, and a
    // DOCTYPE's internal subset is skipped: markup cannot multiply itself.
    const pugi::xml_parse_result result =
        document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!result) {
        return tl::unexpected(std::string("Invalid SVG document: ") + result.description() + " at offset " +
                              std::to_string(result.offset) + ".");
    }
    detail::Converter converter(document, options, 0);
    return converter.run();
}

tl::expected<std::shared_ptr<const Tree>, std::string> parse(std::string_view text, const Options& options) {
    return parse(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
        options);
}

}  // namespace svg_tree
