#include "dom_types/requests.hpp"

#include "support/path_text.hpp"

namespace dom_types {

std::string FormEntryValue::as_str() const {
    if (const auto* t = std::get_if<FormEntryText>(&value)) {
        return t->text;
    }
    if (const auto* f = std::get_if<FormEntryFile>(&value)) {
        // A name that is not valid Unicode has no text.
        return support::path_utf8(f->path).value_or(std::string());
    }
    return std::string();
}

FetchRequest FetchRequest::get(url::Url url) {
    return FetchRequest{std::move(url), "GET", "", {}, RequestBodyEmpty{}, nullptr};
}

}  // namespace dom_types
