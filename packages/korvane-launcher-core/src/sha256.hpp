// A running SHA-256 that reports its digest as lower-case hexadecimal.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

namespace korvane_launcher_core {

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const std::byte> bytes);
    // 64 lower-case hexadecimal digits; the digest cannot be updated afterwards.
    std::string finish_hex();

  private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace korvane_launcher_core
