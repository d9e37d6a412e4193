// Declarations and declaration blocks: parsing, editing and comparison.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "css_engine/property.hpp"
#include "css_engine/syntax.hpp"

namespace css_engine {

enum class CssWideKeyword : std::uint8_t { None, Initial, Inherit, Unset, Revert, RevertLayer };

// A value that holds var() and is resolved while computing: the tokens of the property that
// was written (a shorthand when `shorthand` is non-empty) and the longhand to pick from it.
struct PendingSubstitution {
    std::string shorthand;  // empty when written on the longhand itself
    ComponentValues tokens;
    friend bool operator==(const PendingSubstitution&, const PendingSubstitution&) = default;
};

// One longhand (or custom property) declaration. `value` holds the longhand's own tokens,
// already checked against its grammar.
struct PropertyDeclaration {
    PropertyId id = PropertyId::Custom;
    std::string custom_name;  // "--name" for custom properties
    CssWideKeyword wide = CssWideKeyword::None;
    ComponentValues value;
    std::shared_ptr<const PendingSubstitution> pending;  // when the value uses var()
    bool important = false;
    // Resolves url() values of this declaration.
    std::shared_ptr<const std::string> base_url;

    bool same_property(const PropertyDeclaration& o) const {
        return id == o.id && (id != PropertyId::Custom || custom_name == o.custom_name);
    }
    friend bool operator==(const PropertyDeclaration& a, const PropertyDeclaration& b);
};

class DeclarationBlock {
  public:
    DeclarationBlock() = default;
    explicit DeclarationBlock(std::vector<PropertyDeclaration> decls) : decls_(std::move(decls)) {}

    const std::vector<PropertyDeclaration>& declarations() const { return decls_; }
    bool empty() const { return decls_.empty(); }
    std::size_t size() const { return decls_.size(); }

    // Adds declarations at normal importance, replacing earlier declarations of the same
    // longhands (the later one wins, as in a style attribute edited by script).
    void extend(std::vector<PropertyDeclaration> decls);
    // Removes a property by name: a shorthand removes its longhands. True when anything went.
    bool remove_property(std::string_view name);

    friend bool operator==(const DeclarationBlock& a, const DeclarationBlock& b) {
        return a.decls_ == b.decls_;
    }

  private:
    std::vector<PropertyDeclaration> decls_;
};

struct ParseContext {
    std::shared_ptr<const std::string> base_url;
};

// Turns parsed declarations into checked longhand declarations; invalid ones are dropped and
// among declarations of one longhand the last wins (important ones over normal ones).
DeclarationBlock make_declaration_block(std::vector<Declaration> decls, const ParseContext& ctx = {});
// A style attribute's text.
DeclarationBlock parse_style_attribute(std::string_view text, const ParseContext& ctx = {});
// One property (longhand, shorthand or custom) with its value text; nullopt when the name is
// unknown or the value does not parse.
std::optional<std::vector<PropertyDeclaration>> parse_property(std::string_view name, std::string_view value,
                                                               const ParseContext& ctx = {});
// True when `name` names a property this engine knows (longhand, shorthand or custom).
bool is_known_property(std::string_view name);

// Whether a value of the block is written in viewport units (vw, vh, vmin, ...), whose computed
// values change with the viewport's size.
bool uses_viewport_units(const DeclarationBlock& block);

}  // namespace css_engine
