#include "punycode.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "support/utf8.hpp"

namespace url {

namespace {

constexpr std::uint32_t base = 36;
constexpr std::uint32_t t_min = 1;
constexpr std::uint32_t t_max = 26;
constexpr std::uint32_t skew = 38;
constexpr std::uint32_t damp = 700;
constexpr std::uint32_t initial_bias = 72;
constexpr std::uint32_t initial_n = 0x80;
constexpr std::uint32_t max_value = std::numeric_limits<std::uint32_t>::max();

char encode_digit(std::uint32_t digit) {
    return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / damp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((base - t_min) * t_max) / 2) {
        delta /= base - t_min;
        k += base;
    }
    return k + (base - t_min + 1) * delta / (delta + skew);
}

// Counts over a label's positions, each added position counting once: what the RFC's scans over
// the whole label count, in log n per question.
class PositionCounts {
  public:
    explicit PositionCounts(std::size_t size) : tree_(size + 1, 0) {}
    void add(std::size_t position, int count = 1) {
        for (std::size_t i = position + 1; i < tree_.size(); i += i & (~i + 1)) {
            tree_[i] = static_cast<std::uint32_t>(static_cast<int>(tree_[i]) + count);
        }
    }
    // How many added positions are below `end`.
    std::uint64_t below(std::size_t end) const {
        std::uint64_t count = 0;
        for (std::size_t i = end; i > 0; i -= i & (~i + 1)) {
            count += tree_[i];
        }
        return count;
    }
    // The position of the `n`th added position (from 0), which must exist.
    std::size_t nth(std::uint64_t n) const {
        std::size_t position = 0;
        std::size_t step = 1;
        while (step * 2 < tree_.size()) {
            step *= 2;
        }
        for (; step > 0; step /= 2) {
            if (position + step < tree_.size() && tree_[position + step] <= n) {
                position += step;
                n -= tree_[position];
            }
        }
        return position;
    }

  private:
    std::vector<std::uint32_t> tree_;
};

std::optional<std::uint32_t> decode_digit(char c) {
    if (c >= 'a' && c <= 'z') {
        return static_cast<std::uint32_t>(c - 'a');
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<std::uint32_t>(c - 'A');
    }
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint32_t>(c - '0' + 26);
    }
    return std::nullopt;
}

void append_number(std::string& out, std::uint32_t q, std::uint32_t bias) {
    for (std::uint32_t k = base;; k += base) {
        const std::uint32_t t = k <= bias ? t_min : k >= bias + t_max ? t_max : k - bias;
        if (q < t) {
            break;
        }
        out += encode_digit(t + (q - t) % (base - t));
        q = (q - t) / (base - t);
    }
    out += encode_digit(q);
}

}  // namespace

// The RFC's encoder scans the whole label once per distinct code point, which is quadratic in
// the label's length; this gives the same deltas from counts of encoded positions instead, so a
// long hostile host costs n log n.
std::optional<std::string> punycode_encode(std::string_view label) {
    std::vector<std::uint32_t> input;
    const auto length = static_cast<std::int64_t>(label.size());
    for (std::int64_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(label.data(), i, length, c);
        input.push_back(static_cast<std::uint32_t>(c < 0 ? 0xFFFD : c));
    }

    std::string out;
    PositionCounts encoded(input.size());
    std::vector<std::size_t> pending;  // positions of non-basic code points
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] < initial_n) {
            out += static_cast<char>(input[i]);
            encoded.add(i);
        } else {
            pending.push_back(i);
        }
    }
    const std::uint64_t basic = out.size();
    if (basic > 0) {
        out += '-';
    }
    std::stable_sort(pending.begin(), pending.end(),
                     [&input](std::size_t a, std::size_t b) { return input[a] < input[b]; });

    std::uint64_t handled = basic;
    std::uint64_t delta = 0;
    std::uint32_t n = initial_n;
    std::uint32_t bias = initial_bias;
    for (std::size_t first = 0; first < pending.size();) {
        const std::uint32_t m = input[pending[first]];
        std::size_t last = first;
        while (last < pending.size() && input[pending[last]] == m) {
            ++last;
        }
        delta += static_cast<std::uint64_t>(m - n) * (handled + 1);
        std::size_t scanned = 0;  // the scan has passed every position below this
        for (std::size_t k = first; k < last; ++k) {
            const std::size_t position = pending[k];
            delta += encoded.below(position) - encoded.below(scanned);
            if (delta > max_value) {
                return std::nullopt;
            }
            append_number(out, static_cast<std::uint32_t>(delta), bias);
            bias = adapt(static_cast<std::uint32_t>(delta), static_cast<std::uint32_t>(handled + 1),
                         handled == basic);
            delta = 0;
            ++handled;
            scanned = position + 1;
        }
        delta += encoded.below(input.size()) - encoded.below(scanned) + 1;
        for (std::size_t k = first; k < last; ++k) {
            encoded.add(pending[k]);
        }
        n = m + 1;
        first = last;
    }
    return out;
}

// The RFC's decoder inserts each code point into the text decoded so far, which is quadratic in
// the label's length. Here each insertion is only noted; the final places are found afterwards,
// the last insertion first: an insertion at index i lands in the i-th place that no later one
// took, and the basic code points fill the places left, in order.
std::optional<std::string> punycode_decode(std::string_view encoded) {
    const std::size_t delimiter = encoded.rfind('-');
    const std::string_view basic =
        delimiter == encoded.npos ? std::string_view() : encoded.substr(0, delimiter);
    for (const char c : basic) {
        if (static_cast<unsigned char>(c) >= initial_n) {
            return std::nullopt;
        }
    }
    struct Insertion {
        std::uint32_t code_point;
        std::uint32_t index;
    };
    std::vector<Insertion> insertions;
    std::uint32_t n = initial_n;
    std::uint32_t i = 0;
    std::uint32_t bias = initial_bias;
    for (std::size_t in = delimiter == encoded.npos || delimiter == 0 ? 0 : delimiter + 1;
         in < encoded.size();) {
        const std::uint32_t old_i = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = base;; k += base) {
            if (in >= encoded.size()) {
                return std::nullopt;
            }
            const std::optional<std::uint32_t> digit = decode_digit(encoded[in++]);
            if (!digit || *digit > (max_value - i) / w) {
                return std::nullopt;
            }
            i += *digit * w;
            const std::uint32_t t = k <= bias ? t_min : k >= bias + t_max ? t_max : k - bias;
            if (*digit < t) {
                break;
            }
            if (w > max_value / (base - t)) {
                return std::nullopt;
            }
            w *= base - t;
        }
        const std::uint64_t length = basic.size() + insertions.size() + 1;
        bias = adapt(i - old_i, static_cast<std::uint32_t>(length), old_i == 0);
        if (i / length > max_value - n) {
            return std::nullopt;
        }
        n += static_cast<std::uint32_t>(i / length);
        i = static_cast<std::uint32_t>(i % length);
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) {
            return std::nullopt;
        }
        insertions.push_back({n, i});
        ++i;
    }

    const std::size_t size = basic.size() + insertions.size();
    std::vector<std::uint32_t> decoded(size);
    PositionCounts free_places(size);
    for (std::size_t place = 0; place < size; ++place) {
        free_places.add(place);
    }
    for (auto insertion = insertions.rbegin(); insertion != insertions.rend(); ++insertion) {
        const std::size_t place = free_places.nth(insertion->index);
        decoded[place] = insertion->code_point;
        free_places.add(place, -1);
    }
    for (std::size_t b = 0; b < basic.size(); ++b) {
        const std::size_t place = free_places.nth(0);
        decoded[place] = static_cast<unsigned char>(basic[b]);
        free_places.add(place, -1);
    }
    std::string out;
    for (const std::uint32_t c : decoded) {
        support::append_utf8(out, c);
    }
    return out;
}

}  // namespace url
