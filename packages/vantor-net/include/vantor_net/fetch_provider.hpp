// The network provider a document fetches its resources through: file: URLs inside one served
// folder, data: URLs, and http(s) with the release core's HTTP rules (certificates and host names
// checked, bounded redirects that never leave https, connect and stall time-outs). Requests run
// on worker threads of the provider's own; each handler is called there, once.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "dom_types/providers.hpp"
#include "korvane_launcher_core/config.hpp"
#include "url/url.hpp"

namespace vantor_net {

struct FetchSettings {
    korvane_launcher_core::HttpSettings http;
    // Larger bodies are refused, judged by Content-Length and by the bytes that arrive.
    std::size_t max_body_bytes = 64u * 1024u * 1024u;
    // file: URLs are served only from inside this folder (symbolic links resolved); none
    // refuses them all.
    std::optional<std::filesystem::path> file_root;
    unsigned worker_threads = 2;
};

class FetchProvider : public dom_types::NetworkProvider {
  public:
    explicit FetchProvider(FetchSettings settings = {});
    ~FetchProvider() override;
    FetchProvider(const FetchProvider&) = delete;
    FetchProvider& operator=(const FetchProvider&) = delete;

    // Queues the request and returns at once. A request that fails (an error status, a refused
    // scheme or path, a body over the limit, a broken transfer) completes with an empty body, so
    // whoever waits for it is not left waiting forever; the reason goes to standard error.
    void fetch(std::uint64_t document_id, dom_types::FetchRequest request,
               std::unique_ptr<dom_types::FetchHandler> handler) override;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

// The body of one GET, on the calling thread, or why it cannot be had. What the workers run.
tl::expected<std::vector<std::uint8_t>, std::string> load_url(const url::Url& url,
                                                              const FetchSettings& settings);

}  // namespace vantor_net
