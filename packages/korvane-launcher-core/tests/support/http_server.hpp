// A real HTTP/1.1 server on 127.0.0.1 for tests, plain or TLS, whose routes script the faults a
// release service can show: error statuses, truncated and chunked bodies, slow drips, stalls,
// odd Content-Length values and redirects.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

struct Route {
    int status = 200;
    std::string body;
    std::vector<std::string> body_cycle;  // when set, request N gets body N modulo its size
    // Streamed with status 200 and its length in place of everything else of the route.
    std::optional<std::filesystem::path> body_file;
    std::vector<std::pair<std::string, std::string>> headers;
    // Replaces the real length; nothing sends no Content-Length at all (the body ends with the
    // connection) unless `chunked` is set.
    std::optional<std::string> content_length_override;
    bool omit_content_length = false;
    bool chunked = false;
    std::size_t truncate_after = SIZE_MAX;  // close the connection after this many body bytes
    std::chrono::milliseconds drip{0};      // pause between pieces of `drip_piece` bytes
    std::size_t drip_piece = 1024;
    bool stall_after_headers = false;          // send the head, then nothing until the server stops
    bool stall_before_head = false;            // read the request, then send nothing at all
    std::size_t stall_after_bytes = SIZE_MAX;  // send this much of the body, then nothing
};

struct ServerIdentity {
    std::filesystem::path cert_file;
    std::filesystem::path key_file;
};

// A certificate authority and a server certificate for 127.0.0.1, made once per run, and two that
// a client trusting only that authority must refuse: one for 127.0.0.1 that another authority
// signed, one the authority signed for another host.
struct TestCertificates {
    std::filesystem::path ca_file;
    std::filesystem::path cert_file;
    std::filesystem::path key_file;
    ServerIdentity other_authority;
    ServerIdentity other_host;
};
const TestCertificates& test_certificates();

class HttpServer {
  public:
    explicit HttpServer(bool tls = false);
    // TLS with this certificate and key.
    explicit HttpServer(const ServerIdentity& identity);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void set_route(const std::string& path, Route route);
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
    std::string base_url() const;
    std::uint16_t port() const { return port_; }
    int request_count(const std::string& path) const;

  private:
    explicit HttpServer(const std::optional<ServerIdentity>& identity);
    void accept_loop();
    void serve(std::intptr_t fd);  // the accepted socket

    bool tls_;
    void* ssl_context_ = nullptr;
    std::intptr_t listen_fd_ = -1;  // the system's socket
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::map<std::string, int> counts_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

// A port on 127.0.0.1 where nothing listens.
std::uint16_t closed_port();

}  // namespace test_support
