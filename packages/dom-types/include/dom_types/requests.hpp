// Network and navigation requests a document makes, and the form values they carry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "support/shared_bytes.hpp"
#include "url/url.hpp"

namespace dom_types {

// A standard method ("GET", "POST", ...) or an extension name.
using HttpMethod = std::string;
// Header names and values in order; names compare case-insensitively by those who read them.
using HeaderMap = std::vector<std::pair<std::string, std::string>>;

// Kept by a requester that may want to abort; nothing in the launcher makes one.
struct AbortSignal {
    bool aborted = false;
};

struct FormEntryText {
    std::string text;
};
struct FormEntryFile {
    std::filesystem::path path;
};
struct FormEntryEmptyFile {};

// Text, File or EmptyFile (a file input without a selected file), in this order.
struct FormEntryValue {
    std::variant<FormEntryText, FormEntryFile, FormEntryEmptyFile> value;

    static FormEntryValue text(std::string_view text) { return {FormEntryText{std::string(text)}}; }
    // The text, a file path when it is valid UTF-8 (else empty), or empty.
    std::string as_str() const;
};

struct FormEntry {
    std::string name;
    FormEntryValue value;
};

struct RequestBodyEmpty {};
// Bytes, Form or Empty, in this order.
using RequestBody = std::variant<support::SharedBytes, std::vector<FormEntry>, RequestBodyEmpty>;

struct FetchRequest {
    url::Url url;
    HttpMethod method;
    std::string content_type;
    HeaderMap headers;
    RequestBody body;
    std::shared_ptr<AbortSignal> signal;

    // GET with an empty content type, no headers, an empty body and no signal.
    static FetchRequest get(url::Url url);
};

struct NavigationRequest {
    url::Url url;
    std::string content_type;
    HttpMethod method = "GET";
    RequestBody body = RequestBodyEmpty{};
    std::uint64_t source_document = 0;

    NavigationRequest set_method(HttpMethod m) && {
        method = std::move(m);
        return std::move(*this);
    }
    NavigationRequest set_body(RequestBody b) && {
        body = std::move(b);
        return std::move(*this);
    }
};

}  // namespace dom_types
