// Reads one JSON record, in object form (keys in any order, unknown keys skipped, repeated keys
// refused) or in array form (the fields in declaration order, without keys), from a table of its
// fields. Each field reads its own value into the record under construction.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "json_reader.hpp"

namespace korvane_launcher_core::json {

struct RecordField {
    std::string_view key;
    bool required;  // in object form, a missing required field is refused
    std::function<Result<void>(Reader&)> read;
};

// `record_name` is the expected-kind text ("struct Artifact"); `min_elements` is the shortest
// array form accepted.
Result<void> read_record(Reader& reader, std::string_view record_name, std::span<const RecordField> fields,
                         std::size_t min_elements);

}  // namespace korvane_launcher_core::json
