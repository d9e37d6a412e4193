// The host of a URL: a domain, an IPv4 or IPv6 address, an opaque host, or the empty host.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace url {

struct Host {
    enum class Kind { Domain, Ipv4, Ipv6, Opaque, Empty };

    Kind kind = Kind::Empty;
    // The ASCII domain (after IDNA) or the percent-encoded opaque host; empty otherwise.
    std::string name;
    std::uint32_t ipv4 = 0;
    std::array<std::uint16_t, 8> ipv6{};

    bool operator==(const Host&) const = default;
};

// The host as it appears in a serialised URL ("[...]" around IPv6 addresses).
std::string serialize_host(const Host& host);

}  // namespace url
