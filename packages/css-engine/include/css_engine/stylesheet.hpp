// Style sheets: rules, at-rules and the import loader.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "css_engine/declaration.hpp"
#include "css_engine/media.hpp"
#include "css_engine/selector.hpp"

namespace css_engine {

enum class Origin : std::uint8_t { UserAgent, User, Author };
constexpr std::size_t kOriginCount = static_cast<std::size_t>(Origin::Author) + 1;

class Stylesheet;
struct CssRule;
using CssRules = std::vector<CssRule>;

struct StyleRule {
    SelectorList selectors;
    std::shared_ptr<const DeclarationBlock> block;
};

struct MediaRule {
    MediaQueryList media;
    CssRules rules;
};

// @supports is decided while parsing: the rules are kept only when the condition holds.
struct SupportsRule {
    bool condition = false;
    CssRules rules;
};

// @layer: a block of rules in one layer (an empty name is an anonymous layer), or a statement
// that only declares the order of the named layers.
struct LayerRule {
    std::vector<std::string> names;  // one name for a block; dotted names name sublayers
    bool has_block = false;
    CssRules rules;
};

// The shared state of an @import: pending until the host installs the fetched sheet.
class ImportSlot {
  public:
    enum class State : std::uint8_t { Pending, Loaded, Refused };
    State state() const;
    std::shared_ptr<const Stylesheet> sheet() const;
    void install(std::shared_ptr<const Stylesheet> sheet);
    void refuse();

  private:
    mutable std::mutex mutex_;
    State state_ = State::Pending;
    std::shared_ptr<const Stylesheet> sheet_;
};

struct ImportRule {
    std::string url;
    MediaQueryList media;
    std::optional<std::string> layer;
    std::shared_ptr<ImportSlot> slot;
};

struct FontFaceSource {
    enum class Kind : std::uint8_t { Url, Local };
    Kind kind = Kind::Url;
    std::string value;                  // the URL or the local face name
    std::optional<std::string> format;  // format(keyword) or format("string")
    std::vector<std::string> tech;
};

struct FontFaceRule {
    std::string family;
    std::vector<FontFaceSource> sources;
    std::shared_ptr<const DeclarationBlock> descriptors;  // weight, style and others as written
    std::vector<Declaration> raw;                         // every descriptor, unparsed
};

struct Keyframe {
    std::vector<float> offsets;  // 0..1
    std::shared_ptr<const DeclarationBlock> block;
};

struct KeyframesRule {
    std::string name;
    std::vector<Keyframe> keyframes;
};

struct CssRule {
    std::variant<StyleRule, MediaRule, SupportsRule, LayerRule, ImportRule, FontFaceRule, KeyframesRule> rule;
};

// What the import loader is asked for.
struct ImportRequest {
    std::string url;
    std::shared_ptr<const std::string> base_url;
    MediaQueryList media;
    std::optional<bool> supports;  // the supports() condition's result, when one was given
    std::optional<std::string> layer;
};
// Returns the slot that the host fills later, or null to refuse the import.
using ImportLoader = std::function<std::shared_ptr<ImportSlot>(const ImportRequest&)>;

struct SheetParseOptions {
    std::shared_ptr<const std::string> base_url;
    Origin origin = Origin::Author;
    MediaQueryList media;  // the sheet's own media list
    ImportLoader import_loader;
};

class Stylesheet {
  public:
    CssRules rules;
    Origin origin = Origin::Author;
    MediaQueryList media;
    std::shared_ptr<const std::string> base_url;

    // Top-level @font-face rules, in order.
    std::vector<const FontFaceRule*> font_faces() const;
};

std::shared_ptr<Stylesheet> parse_stylesheet(std::string_view text, const SheetParseOptions& options = {});

}  // namespace css_engine
