// Interned strings: names that the engine and the document compare by identity.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace css_engine {

// An interned string with a precomputed 32-bit hash. Two atoms are equal exactly when their
// texts are equal. The default atom is the empty text. Atoms live for the whole process.
class Atom {
  public:
    Atom();
    explicit Atom(std::string_view text);

    std::string_view text() const;
    std::uint32_t hash() const;
    bool empty() const { return text().empty(); }

    friend bool operator==(Atom a, Atom b) { return a.entry_ == b.entry_; }

    struct Entry;

  private:
    const Entry* entry_;
};

bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace css_engine

template <>
struct std::hash<css_engine::Atom> {
    std::size_t operator()(css_engine::Atom a) const noexcept { return a.hash(); }
};
