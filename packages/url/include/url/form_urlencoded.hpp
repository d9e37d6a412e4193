// The application/x-www-form-urlencoded format: name/value pairs in a query or form body.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace url {

using FormPair = std::pair<std::string, std::string>;

// Splits on "&", skips empty pieces, splits each at its first "=", turns "+" into a blank,
// percent-decodes, and decodes UTF-8 with replacement. Never fails.
std::vector<FormPair> parse_form_urlencoded(std::string_view input);

// Encodes one name or value: letters, digits and "*-._" stay, a blank becomes "+", every other byte
// becomes "%XX" with upper-case hex.
std::string form_urlencode(std::string_view text);

// "name=value" pairs joined by "&".
std::string serialize_form_urlencoded(const std::vector<FormPair>& pairs);

}  // namespace url
