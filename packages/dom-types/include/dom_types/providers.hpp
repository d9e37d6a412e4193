// The services a document reaches its host through for fetching and navigation. Each default
// does nothing: it drops what it is given.
#pragma once

#include <memory>
#include <string>

#include "dom_types/requests.hpp"
#include "support/shared_bytes.hpp"

namespace dom_types {

// Consumed by its one call; may be called on any thread.
class FetchHandler {
  public:
    virtual ~FetchHandler() = default;
    virtual void bytes(std::string resolved_url, support::SharedBytes body) = 0;
};

// May complete a request later, on any thread, by calling the handler once, or never.
class NetworkProvider {
  public:
    virtual ~NetworkProvider() = default;
    virtual void fetch(std::uint64_t /*document_id*/, FetchRequest /*request*/,
                       std::unique_ptr<FetchHandler> /*handler*/) {}
};

class NavigationProvider {
  public:
    virtual ~NavigationProvider() = default;
    virtual void navigate_to(NavigationRequest /*request*/) {}
};

}  // namespace dom_types
