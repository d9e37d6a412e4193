/*
 * Drives the field callbacks over one JSON value. read_record peeks at its kind and hands it to
 * read_object_form, where the key selects the callback, or to read_array_form, where the position
 * does. Both stop at the first error, so the record being filled may be incomplete after a
 * failure.
 */
#include "record_reader.hpp"

#include <vector>

#include <fmt/format.h>

namespace korvane_launcher_core::json {

namespace {

Result<void> read_object_form(Reader& reader, std::span<const RecordField> fields) {
    if (auto begun = reader.begin_object(); !begun) {
        return begun;
    }
    // Marks fields by their place in the table, both to refuse repeats and to find missing ones at
    // the end.
    std::vector<bool> seen(fields.size(), false);
    for (;;) {
        auto key = reader.next_key();
        if (!key) {
            return tl::unexpected(key.error());
        }
        if (!*key) {
            break;
        }
        std::size_t index = 0;
        while (index < fields.size() && fields[index].key != **key) {
            ++index;
        }
        if (index == fields.size()) {
            // The unknown key's value must still be consumed, or the next key would be looked for
            // in front of it. Unknown keys are not tracked, so they may repeat.
            if (auto skipped = reader.skip_value(); !skipped) {
                return skipped;
            }
            continue;
        }
        // Checked before the callback runs, so a repeated key cannot overwrite the first value.
        if (seen[index]) {
            return tl::unexpected(reader.error(fmt::format("duplicate field `{}`", fields[index].key)));
        }
        seen[index] = true;
        if (auto read = fields[index].read(reader); !read) {
            return read;
        }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].required && !seen[i]) {
            return tl::unexpected(reader.error(fmt::format("missing field `{}`", fields[i].key)));
        }
    }
    return {};
}

// The required flag plays no part here; min_elements alone decides. With 6 fields and a minimum of
// 5, an array of 5 succeeds and leaves the last field untouched, while one of 4 fails with
// "invalid length 4".
Result<void> read_array_form(Reader& reader, std::string_view record_name,
                             std::span<const RecordField> fields, std::size_t min_elements) {
    if (auto begun = reader.begin_array(); !begun) {
        return begun;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto more = reader.next_element();
        if (!more) {
            return tl::unexpected(more.error());
        }
        if (!*more) {
            if (i >= min_elements) {
                return {};
            }
            return tl::unexpected(reader.error(fmt::format("invalid length {}, expected {} with {} elements",
                                                           i, record_name, fields.size())));
        }
        if (auto read = fields[i].read(reader); !read) {
            return read;
        }
    }
    // All fields are read, so the array has to end here.
    auto more = reader.next_element();
    if (!more) {
        return tl::unexpected(more.error());
    }
    if (*more) {
        return tl::unexpected(reader.error("trailing characters in array"));
    }
    return {};
}

}  // namespace

Result<void> read_record(Reader& reader, std::string_view record_name, std::span<const RecordField> fields,
                         std::size_t min_elements) {
    auto kind = reader.peek();
    if (!kind) {
        return tl::unexpected(kind.error());
    }
    if (*kind == Kind::Object) {
        return read_object_form(reader, fields);
    }
    if (*kind == Kind::Array) {
        return read_array_form(reader, record_name, fields, min_elements);
    }
    return tl::unexpected(invalid_type(reader, record_name));
}

}  // namespace korvane_launcher_core::json
