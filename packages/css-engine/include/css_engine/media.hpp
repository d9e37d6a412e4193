// Media queries and @supports conditions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "css_engine/device.hpp"
#include "css_engine/syntax.hpp"

namespace css_engine {

struct MediaCondition;

struct MediaQuery {
    bool negated = false;
    std::string media_type;                           // lower case; empty means all
    std::shared_ptr<const MediaCondition> condition;  // may be null
    bool never = false;                               // unparsable queries never match
};

// A comma-separated list; an empty list matches every device.
struct MediaQueryList {
    std::vector<MediaQuery> queries;
    bool matches(const Device& device) const;
    bool empty() const { return queries.empty(); }
};

MediaQueryList parse_media_query_list(const ComponentValues& values);
MediaQueryList parse_media_query_list(std::string_view text);

// Evaluates an @supports condition (or the argument of an @import supports()).
bool evaluate_supports(const ComponentValues& condition);

}  // namespace css_engine
