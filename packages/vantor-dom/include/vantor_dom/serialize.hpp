// HTML serialisation of a subtree, as tests and debug output read documents.
#pragma once

#include <string>

#include "vantor_dom/document.hpp"

namespace vantor_dom {

// The node and its descendants as HTML: attributes in order, text escaped, comments as "<!---->"
// with their (empty) text. Void elements are not special-cased: every element gets an end tag.
std::string outer_html(const BaseDocument& document, NodeId id);

}  // namespace vantor_dom
