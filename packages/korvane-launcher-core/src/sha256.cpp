/*
 * Computes SHA-256 through OpenSSL's EVP interface, either in the caller's thread or on a
 * background one. In the pipelined form, blocks circulate by index: `block()` takes one from the
 * free list, `submit()` queues it, and `hash_blocks()` feeds it to the digest and returns it. One
 * mutex guards both lists. `finish_hex()` comes last, as it ends the thread.
 */
#include "sha256.hpp"

#include <openssl/evp.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include <support/stop.hpp>

namespace korvane_launcher_core {

struct Sha256::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    if (context_->md == nullptr || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1) {
        support::stop("SHA-256 is unavailable in libcrypto");
    }
}

Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::byte> bytes) {
    if (EVP_DigestUpdate(context_->md, bytes.data(), bytes.size()) != 1) {
        support::stop("SHA-256 update failed");
    }
}

std::string Sha256::finish_hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->md, digest, &length) != 1) {
        support::stop("SHA-256 finish failed");
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    // The high half of each byte comes first, so 0xA5 becomes "a5".
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0x0F];
    }
    return hex;
}

struct PipelinedSha256::Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<std::size_t, std::size_t>> submitted;  // block index, bytes used
    std::vector<std::size_t> free;
    bool closing = false;
};

PipelinedSha256::PipelinedSha256(std::size_t block_bytes, std::size_t blocks)
    : blocks_(blocks, std::vector<std::byte>(block_bytes)), queue_(std::make_unique<Queue>()) {
    for (std::size_t i = 0; i < blocks; ++i) {
        queue_->free.push_back(i);
    }
    // Started last, because the thread uses the queue and the blocks at once and the free list
    // above is filled without the lock.
    thread_ = std::thread([this] { hash_blocks(); });
}

PipelinedSha256::~PipelinedSha256() {
    // After `finish_hex()` there is nothing left to join. Otherwise the thread must be joined
    // here, since destroying a joinable std::thread terminates the program.
    if (thread_.joinable()) {
        {
            std::lock_guard lock(queue_->mutex);
            queue_->closing = true;
        }
        queue_->changed.notify_all();
        thread_.join();
    }
}

void PipelinedSha256::hash_blocks() {
    std::unique_lock lock(queue_->mutex);
    for (;;) {
        queue_->changed.wait(lock, [&] { return !queue_->submitted.empty() || queue_->closing; });
        // Reached with nothing queued only when closing, so blocks submitted before the close are
        // still hashed.
        if (queue_->submitted.empty()) {
            return;
        }
        const auto [index, used] = queue_->submitted.front();
        queue_->submitted.pop_front();
        // Hashing runs unlocked so the caller can fill and submit other blocks meanwhile. This
        // block is in neither list until it is pushed back, so `block()` cannot hand it out.
        lock.unlock();
        digest_.update(std::span(blocks_[index].data(), used));
        lock.lock();
        queue_->free.push_back(index);
        queue_->changed.notify_all();
    }
}

std::span<std::byte> PipelinedSha256::block() {
    if (!current_) {
        std::unique_lock lock(queue_->mutex);
        queue_->changed.wait(lock, [&] { return !queue_->free.empty(); });
        current_ = queue_->free.back();
        queue_->free.pop_back();
    }
    return blocks_[*current_];
}

std::span<const std::byte> PipelinedSha256::submit(std::size_t used) {
    // Calling `block()` also makes sure `current_` is set before it is read below.
    if (used > block().size()) {
        support::stop("PipelinedSha256: more bytes submitted than a block holds");
    }
    const std::size_t index = *current_;
    current_.reset();
    {
        std::lock_guard lock(queue_->mutex);
        queue_->submitted.emplace_back(index, used);
    }
    queue_->changed.notify_all();
    return std::span(blocks_[index].data(), used);
}

std::string PipelinedSha256::finish_hex() {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->closing = true;
    }
    queue_->changed.notify_all();
    // Once the join returns, the thread no longer touches `digest_`, so it can be finished here.
    thread_.join();
    return digest_.finish_hex();
}

}  // namespace korvane_launcher_core
