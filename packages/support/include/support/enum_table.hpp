// A table with one entry per value of an enumeration, read with a checked index.
//
// The table names the enumeration's last value, and its entries must number exactly that value
// plus one, so a table that falls out of step with its enumeration fails to compile. A value
// outside the table (a cast from a wider integer, memory gone wrong) stops the program instead of
// reading past the end.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

#include "support/stop.hpp"

namespace support {

template <class E>
constexpr std::size_t enum_index(E value) {
    return static_cast<std::size_t>(static_cast<std::underlying_type_t<E>>(value));
}

template <auto Last, class T>
class EnumTable {
  public:
    using Enum = decltype(Last);
    static_assert(std::is_enum_v<Enum>);
    static constexpr std::size_t kSize = enum_index(Last) + 1;

    // Written `EnumTable<Last, T> table{{a, b, c}}`: the inner braces are the entries.
    template <std::size_t N>
    constexpr EnumTable(const T (&items)[N]) {
        static_assert(N == kSize, "one entry for each value of the enumeration");
        for (std::size_t i = 0; i < N; ++i) {
            items_[i] = items[i];
        }
    }

    constexpr const T& operator[](Enum value) const {
        const std::size_t i = enum_index(value);
        if (i >= kSize) {
            stop("enumeration value outside its table");
        }
        return items_[i];
    }
    constexpr std::size_t size() const { return kSize; }
    constexpr auto begin() const { return items_.begin(); }
    constexpr auto end() const { return items_.end(); }

  private:
    std::array<T, kSize> items_{};
};

}  // namespace support
