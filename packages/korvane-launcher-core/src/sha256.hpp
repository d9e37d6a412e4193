// A running SHA-256 that reports its digest as lower-case hexadecimal, and one that hashes on a
// thread of its own beside the work that produces the bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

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

// Hashes whole blocks on a thread of its own, so that hashing a download overlaps receiving and
// writing it. The caller fills the block `block()` gives and submits it; a few blocks circulate,
// and `block()` waits only when every one of them is still being hashed.
class PipelinedSha256 {
  public:
    PipelinedSha256(std::size_t block_bytes, std::size_t blocks);
    ~PipelinedSha256();
    PipelinedSha256(const PipelinedSha256&) = delete;
    PipelinedSha256& operator=(const PipelinedSha256&) = delete;

    // The block being filled; the same one until it is submitted.
    std::span<std::byte> block();
    // Hands the first `used` bytes of the current block to the hash, in submission order. They
    // stay readable until the next call of `block()`.
    std::span<const std::byte> submit(std::size_t used);
    // Waits for every submitted block; the digest of all of them.
    std::string finish_hex();

  private:
    void hash_blocks();

    struct Queue;
    std::vector<std::vector<std::byte>> blocks_;
    std::optional<std::size_t> current_;
    std::unique_ptr<Queue> queue_;
    Sha256 digest_;  // touched only by the thread until it has ended
    std::thread thread_;
};

}  // namespace korvane_launcher_core
