// The basic URL parser's state machine, shared by parsing and by the setters (which run it from a
// given state over an existing record).
#pragma once

#include <optional>
#include <string_view>

#include "url/url.hpp"

namespace url {

enum class ParserState {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Hostname,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

class Parser {
  public:
    // A fresh parse, or why `input` is not a URL.
    static tl::expected<Url, ParseError> parse(std::string_view input, const Url* base);
    // Runs the state machine over `url` from `state_override`; `url` changes only where the
    // algorithm allows. Returns false when the input was refused.
    static bool parse_with_override(std::string_view input, Url& url, ParserState state_override);

    // Removes trailing blanks of an opaque path when neither a query nor a fragment follows it.
    static void strip_trailing_spaces_from_opaque_path(Url& url);

  private:
    // `why` is set when a fresh parse fails; a refused override leaves it as it was.
    static bool run(std::string_view raw_input, const Url* base, Url& url,
                    std::optional<ParserState> state_override, ParseError& why);
};

}  // namespace url
