// HTML character references and text escaping.
#pragma once

#include <string>
#include <string_view>

namespace decoders {

// Decodes character references in text content the way an HTML tokenizer does in its data
// state: named references by longest match (legacy names without ";" included), decimal and
// hexadecimal references with the standard's replacements for invalid code points.
std::string decode_html_entities(std::string_view text);

// Escapes text for an HTML or XML text node: "&", "<", ">" and the no-break space.
std::string escape_html_text(std::string_view text);
// Escapes an attribute value for double quotes: "&", '"' and the no-break space.
std::string escape_html_attribute(std::string_view text);

}  // namespace decoders
