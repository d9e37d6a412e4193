// Element and attribute names: an optional prefix, a namespace and a local name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantor_dom {

inline constexpr std::string_view kHtmlNamespace = "http://www.w3.org/1999/xhtml";

struct QualName {
    std::optional<std::string> prefix;
    std::string ns;
    std::string local;

    // A name in the HTML namespace without prefix, as the component bridge creates them.
    static QualName html(std::string local) {
        return QualName{std::nullopt, std::string(kHtmlNamespace), std::move(local)};
    }
    // A name in no namespace, as attributes usually are.
    static QualName plain(std::string local) {
        return QualName{std::nullopt, std::string(), std::move(local)};
    }
    friend bool operator==(const QualName&, const QualName&) = default;
};

}  // namespace vantor_dom
