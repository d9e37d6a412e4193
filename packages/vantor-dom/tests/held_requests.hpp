// A network provider for tests that keeps every request until the test answers it, from this
// thread or another one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dom_types/providers.hpp"

namespace vantor_dom {

struct HeldRequests : dom_types::NetworkProvider {
    struct Request {
        std::string url;
        std::unique_ptr<dom_types::FetchHandler> handler;
    };
    std::mutex mutex;
    std::vector<Request> requests;

    void fetch(std::uint64_t, dom_types::FetchRequest request,
               std::unique_ptr<dom_types::FetchHandler> handler) override {
        std::lock_guard lock(mutex);
        requests.push_back({request.url.href(), std::move(handler)});
    }
    std::vector<std::string> urls() {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& r : requests) {
            out.push_back(r.url);
        }
        return out;
    }
    // Handlers hold their provider, to start further requests (imports, fonts): the ones never
    // answered are dropped when the test's document goes, or the two keep each other alive.
    void drop_unanswered() {
        std::lock_guard lock(mutex);
        requests.clear();
    }
    // Answers the request for `url` on a thread of its own, as a real provider may.
    void answer(const std::string& url, std::string_view body) {
        std::unique_ptr<dom_types::FetchHandler> handler;
        {
            std::lock_guard lock(mutex);
            for (auto& r : requests) {
                if (r.url == url && r.handler) {
                    handler = std::move(r.handler);
                    break;
                }
            }
        }
        ASSERT_TRUE(handler) << "no request for " << url;
        std::thread([&] { handler->bytes(url, support::SharedBytes::copy_of(body)); }).join();
    }
};

}  // namespace vantor_dom
