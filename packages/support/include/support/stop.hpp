// Programmer-error stops: the process ends with a fixed diagnostic and no clean-up.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

namespace support {

// Writes `text` and a line feed to standard error, then aborts. Never returns.
[[noreturn]] void stop(std::string_view text) noexcept;

// The missing-value stop: a lookup or optional that holds nothing where the code needs a value.
template <class T>
T& expect_value(std::optional<T>& value, std::string_view text = "called expect_value on an empty value") {
    if (!value) {
        stop(text);
    }
    return *value;
}

template <class T>
const T& expect_value(const std::optional<T>& value,
                      std::string_view text = "called expect_value on an empty value") {
    if (!value) {
        stop(text);
    }
    return *value;
}

// The unconditional stop for states the code rules out.
[[noreturn]] inline void unreachable(std::string_view text = "entered unreachable code") noexcept {
    stop(text);
}

}  // namespace support
