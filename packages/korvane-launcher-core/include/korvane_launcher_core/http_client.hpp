// A plain HTTP(S) GET whose body streams into a sink: certificates and host names always checked,
// at most 5 redirects and never from https to http, no compression, a connect time-out, and an
// abort when nothing arrives for the stall time-out or too little arrives in a window. A final
// status of 300 or above (a redirect that is not followed included) is a failure.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "korvane_launcher_core/config.hpp"

namespace korvane_launcher_core {

struct HttpResponseHead {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // of the final response, in order

    // The first header of that name (compared ignoring ASCII case), its value without the
    // white space that follows the colon.
    std::optional<std::string> header(std::string_view name) const;
};

class HttpBodySink {
  public:
    virtual ~HttpBodySink() = default;
    // Once, for the final response (status below 300), before any of its body arrives.
    virtual tl::expected<void, std::string> begin(const HttpResponseHead& head) = 0;
    virtual tl::expected<void, std::string> data(std::span<const std::byte> bytes) = 0;
};

struct HttpFailure {
    enum class Stage {
        Request,  // no usable response: transport failure or a status of 400 or above
        Body,     // the transfer broke off while the body arrived
        Sink,     // the sink refused; `text` is its own message
    };
    Stage stage;
    std::string text;
};

tl::expected<void, HttpFailure> http_get(const std::string& url, const HttpSettings& settings,
                                         HttpBodySink& sink);

}  // namespace korvane_launcher_core
