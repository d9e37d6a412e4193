// The element record: name, attributes, focusability and element-specific state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "css_engine/atom.hpp"
#include "css_engine/declaration.hpp"
#include "css_engine/stylesheet.hpp"
#include "dom_types/node_id.hpp"
#include "rich_text/text_layout.hpp"
#include "support/shared_bytes.hpp"
#include "svg_tree/tree.hpp"
#include "vantor_dom/attributes.hpp"
#include "vantor_dom/document_interface.hpp"
#include "vantor_dom/list_item_layout.hpp"
#include "vantor_dom/qual_name.hpp"
#include "vantor_dom/text_input_data.hpp"

namespace vantor_dom {

using dom_types::NodeId;

// Records owned by engines that plug in later (tables); the document only holds them by shared
// handle.
struct TableContext;
// The SVG reader's render tree of an SVG image or an inline svg element.
using SvgTree = svg_tree::Tree;

struct RasterImageData {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    support::SharedBytes data;  // RGBA, 8 bits per channel
};

struct NoImage {};

// Raster, Svg or None, in this order.
using ImageData = std::variant<RasterImageData, std::shared_ptr<const SvgTree>, NoImage>;

enum class ImageLoadStatus : std::uint8_t { Ok, Error, Loading };

struct BackgroundImageData {
    std::shared_ptr<const std::string> url;
    ImageLoadStatus status = ImageLoadStatus::Loading;
    ImageData image = NoImage{};
};

struct SubDocumentData {
    std::unique_ptr<DocumentInterface> document;
};
// A parsed style sheet shared by the document's maps, its element and the style engine.
using DocumentStylesheet = std::shared_ptr<const css_engine::Stylesheet>;

struct StylesheetData {
    DocumentStylesheet sheet;
};
struct ImageSpecificData {
    std::unique_ptr<ImageData> image;
};
struct CanvasData {
    std::uint64_t source_id = 0;  // custom-paint source
};
struct TableRootData {
    std::shared_ptr<TableContext> context;
};
// Copies of an element get a copy of the whole text-input state (clone_specific_data).
struct TextInputSpecificData {
    std::shared_ptr<TextInputData> data;
};
struct CheckboxData {
    bool checked = false;
};
struct RangeData {
    double value = 0;
};
struct FileInputData {
    std::vector<std::filesystem::path> files;
};
struct NoSpecificData {};

// Variant order is fixed: SubDocument, Stylesheet, Image, Canvas, TableRoot, TextInput,
// CheckboxInput, RangeInput, FileInput, None.
using NodeSpecificData =
    std::variant<SubDocumentData, StylesheetData, ImageSpecificData, CanvasData, TableRootData,
                 TextInputSpecificData, CheckboxData, RangeData, FileInputData, NoSpecificData>;

// A copy that never duplicates a hosted document and shares what is reference-counted.
NodeSpecificData clone_specific_data(const NodeSpecificData& data);
// "NodeSpecificData::Image(Raster)" and the like.
std::string specific_data_debug_name(const NodeSpecificData& data);

struct ElementData {
    QualName name;
    std::optional<std::string> id;  // value of the first "id" attribute, kept current by the mutator
    // The local name and the id interned, as selector matching compares them many times over.
    css_engine::Atom local_atom;
    css_engine::Atom id_atom;
    Attributes attrs;
    bool is_focussable = false;
    // The parsed "style" attribute. Copies of an element share the block until one re-parses.
    std::shared_ptr<css_engine::DeclarationBlock> style_attribute;
    NodeSpecificData special_data = NoSpecificData{};
    std::vector<std::optional<BackgroundImageData>> background_images;
    // The text layout of the inline formatting context this element owns.
    std::unique_ptr<rich_text::TextLayout> inline_layout_data;
    std::optional<ListItemLayout> list_item_data;
    std::optional<NodeId> template_contents;

    ElementData(QualName name, std::vector<Attribute> attrs);
    ElementData(const ElementData& other);
    ElementData& operator=(const ElementData& other);
    ElementData(ElementData&&) noexcept = default;
    ElementData& operator=(ElementData&&) noexcept = default;

    const std::string* attr(std::string_view local) const { return attrs.get(local); }
    bool has_attr(std::string_view local) const { return attrs.has(local); }
    void update_focussable();
    // Reads `id` and `id_atom` again from the first "id" attribute.
    void refresh_id();
    bool is_submit_button() const;
    // Re-parses the first "style" attribute (none: no block), resolving URLs against `base_url`.
    void flush_style_attribute(const std::shared_ptr<const std::string>& base_url);
    // Adds one property's declarations to the style attribute; false when the name or value
    // does not parse (nothing changes then).
    bool set_style_property(std::string_view name, std::string_view value,
                            const std::shared_ptr<const std::string>& base_url);
    // Removes a property (a shorthand's longhands); true when a declaration went.
    bool remove_style_property(std::string_view name);

  private:
    void own_style_attribute();
};

// Parses a signed 32-bit decimal integer: an optional sign, then one or more ASCII digits.
std::optional<std::int32_t> parse_html_i32(std::string_view text);
// An unsigned 64-bit decimal number: an optional "+", then digits only.
std::optional<std::uint64_t> parse_html_u64(std::string_view text);

}  // namespace vantor_dom
