// The part of CSS that SVG documents use for styling: `style` attributes and `<style>` sheets
// with type, class, id, universal and attribute selectors joined by descendant and child
// combinators. Rules with other selectors, and at-rules, are skipped.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace svg_tree::detail {

struct Declaration {
    std::string name;  // lower case
    std::string value;
    bool important = false;
};

std::vector<Declaration> parse_declarations(std::string_view text);

struct Selector;

struct Rule {
    std::shared_ptr<const Selector> selector;
    std::vector<Declaration> declarations;
    int specificity = 0;
    std::size_t order = 0;
};

class StyleSheet {
  public:
    void add(std::string_view css);
    // The declarations of matching rules, weakest first (specificity, then source order).
    std::vector<const Declaration*> matching(const pugi::xml_node& element) const;
    bool empty() const { return rules_.empty(); }

  private:
    std::vector<Rule> rules_;
};

}  // namespace svg_tree::detail
