/*
 * Interns strings in one shared table, so that equal texts give atoms holding the same entry
 * pointer, and supplies the ASCII case-insensitive comparison used for CSS keywords. Constructing
 * an atom takes the table's lock; reading its text or hash afterwards just follows the pointer,
 * because a stored entry is not changed.
 */
#include "css_engine/atom.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace css_engine {

struct Atom::Entry {
    std::string text;
    std::uint32_t hash;
};

namespace {

std::uint32_t fnv1a(std::string_view text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h = (h ^ c) * 16777619u;
    }
    return h;
}

// The process-wide table. Entries are never freed, so an atom is a plain pointer.
struct AtomTable {
    std::mutex mutex;
    std::unordered_map<std::string_view, std::unique_ptr<Atom::Entry>> entries;

    const Atom::Entry* intern(std::string_view text) {
        std::lock_guard lock(mutex);
        auto it = entries.find(text);
        if (it != entries.end()) {
            return it->second.get();
        }
        auto entry = std::make_unique<Atom::Entry>(Atom::Entry{std::string(text), fnv1a(text)});
        // The key views the entry's own string, which stays in place on the heap when the
        // unique_ptr moves; a view of the caller's text could dangle.
        std::string_view key = entry->text;
        return entries.emplace(key, std::move(entry)).first->second.get();
    }
};

AtomTable& table() {
    // Not destroyed at exit, so atoms stay usable in the destructors of static objects.
    static AtomTable* t = new AtomTable();
    return *t;
}

const Atom::Entry* empty_entry() {
    static const Atom::Entry* e = table().intern("");
    return e;
}

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

}  // namespace

Atom::Atom() : entry_(empty_entry()) {}
Atom::Atom(std::string_view text) : entry_(table().intern(text)) {}

std::string_view Atom::text() const {
    return entry_->text;
}
std::uint32_t Atom::hash() const {
    return entry_->hash;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace css_engine
