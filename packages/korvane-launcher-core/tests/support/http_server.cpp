#include "http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace test_support {

namespace {

// One accepted connection, plain or TLS.
class Connection {
  public:
    Connection(int fd, SSL_CTX* context) : fd_(fd) {
        if (context != nullptr) {
            ssl_ = SSL_new(context);
            SSL_set_fd(ssl_, fd);
            if (SSL_accept(ssl_) != 1) {
                ok_ = false;
            }
        }
    }
    ~Connection() {
        if (ssl_ != nullptr) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        ::close(fd_);
    }
    bool ok() const { return ok_; }
    long read(char* buffer, std::size_t size) {
        if (ssl_ != nullptr) {
            return SSL_read(ssl_, buffer, static_cast<int>(size));
        }
        return ::recv(fd_, buffer, size, 0);
    }
    bool write(std::string_view data) {
        while (!data.empty()) {
            long put = ssl_ != nullptr ? SSL_write(ssl_, data.data(), static_cast<int>(data.size()))
                                       : ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (put <= 0) {
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(put));
        }
        return true;
    }

  private:
    int fd_;
    SSL* ssl_ = nullptr;
    bool ok_ = true;
};

std::string reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// A large body straight from its file, a piece at a time, so serving never holds it whole.
void serve_file(Connection& connection, const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::uint64_t size = fs::file_size(path);
    if (!connection.write(
            fmt::format("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: {}\r\n\r\n", size))) {
        return;
    }
    std::vector<char> piece(1 << 20);
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (in.gcount() <= 0 ||
            !connection.write(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount())))) {
            return;
        }
    }
}

}  // namespace

namespace {

// Removes the certificates' folder when the process that made it ends normally.
struct CertificateFolder {
    fs::path path;
    pid_t owner = ::getpid();
    ~CertificateFolder() {
        if (::getpid() == owner) {
            std::error_code error;
            fs::remove_all(path, error);
        }
    }
};

}  // namespace

const TestCertificates& test_certificates() {
    static CertificateFolder folder;
    static const TestCertificates certificates = [] {
        std::string pattern = (fs::temp_directory_path() / "core-test-ca-XXXXXX").string();
        fs::path dir = ::mkdtemp(pattern.data());
        folder.path = dir;
        const std::string script = fmt::format(
            "cd '{}' && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out "
            "ca.pem "
            "-days 2 -subj /CN=KorvaneTestCA 2>/dev/null && "
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out "
            "server.csr "
            "-subj /CN=127.0.0.1 2>/dev/null && "
            "printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days "
            "2 "
            "-extfile ext.cnf 2>/dev/null",
            dir.string());
        if (std::system(script.c_str()) != 0) {
            throw std::runtime_error("openssl could not make the test certificates");
        }
        return TestCertificates{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
    }();
    return certificates;
}

std::uint16_t closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

HttpServer::HttpServer(bool tls) : tls_(tls) {
    if (tls_) {
        const TestCertificates& certificates = test_certificates();
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_file(context, certificates.cert_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, certificates.key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
            throw std::runtime_error("test server certificate not usable");
        }
        ssl_context_ = context;
    }
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 64) != 0) {
        throw std::runtime_error("test server cannot listen");
    }
    socklen_t length = sizeof address;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

HttpServer::~HttpServer() {
    stopping_ = true;
    acceptor_.join();
    for (std::thread& connection : connections_) {
        connection.join();
    }
    ::close(listen_fd_);
    if (ssl_context_ != nullptr) {
        SSL_CTX_free(static_cast<SSL_CTX*>(ssl_context_));
    }
}

void HttpServer::set_route(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
}

std::string HttpServer::base_url() const {
    return fmt::format("{}://127.0.0.1:{}", tls_ ? "https" : "http", port_);
}

int HttpServer::request_count(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = counts_.find(path);
    return found == counts_.end() ? 0 : found->second;
}

void HttpServer::accept_loop() {
    while (!stopping_) {
        pollfd waiting{listen_fd_, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0) {
            continue;
        }
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void HttpServer::serve(int fd) {
    Connection connection(fd, static_cast<SSL_CTX*>(ssl_context_));
    if (!connection.ok()) {
        return;
    }
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        long got = connection.read(buffer, sizeof buffer);
        if (got <= 0) {
            return;
        }
        request.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t path_start = request.find(' ') + 1;
    const std::string path = request.substr(path_start, request.find(' ', path_start) - path_start);
    Route route;
    int count = 0;
    {
        std::lock_guard lock(mutex_);
        count = ++counts_[path];
        auto found = routes_.find(path);
        if (found == routes_.end()) {
            route.status = 404;
            route.body = "not found";
        } else {
            route = found->second;
        }
    }
    std::string body = route.body;
    if (!route.body_cycle.empty()) {
        body = route.body_cycle[static_cast<std::size_t>(count - 1) % route.body_cycle.size()];
    }
    if (route.body_file) {
        serve_file(connection, *route.body_file);
        return;
    }
    auto hold = [&] {
        while (!stopping_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    if (route.stall_before_head) {
        hold();
        return;
    }
    std::string head =
        fmt::format("HTTP/1.1 {} {}\r\nConnection: close\r\n", route.status, reason(route.status));
    for (const auto& [name, value] : route.headers) {
        head += fmt::format("{}: {}\r\n", name, value);
    }
    if (route.chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else if (route.content_length_override) {
        head += fmt::format("Content-Length: {}\r\n", *route.content_length_override);
    } else if (!route.omit_content_length) {
        head += fmt::format("Content-Length: {}\r\n", body.size());
    }
    head += "\r\n";
    if (!connection.write(head)) {
        return;
    }
    if (route.stall_after_headers) {
        hold();
        return;
    }
    std::size_t sent = 0;
    std::string_view rest(body);
    if (rest.size() > route.truncate_after) {
        rest = rest.substr(0, route.truncate_after);
    }
    const std::size_t piece = route.drip.count() > 0 ? route.drip_piece : route.chunked ? 1024 : 1 << 20;
    while (!rest.empty() && !stopping_) {
        std::string_view part = rest.substr(0, piece);
        rest.remove_prefix(part.size());
        bool written = route.chunked ? connection.write(fmt::format("{:x}\r\n", part.size())) &&
                                           connection.write(part) && connection.write("\r\n")
                                     : connection.write(part);
        if (!written) {
            return;
        }
        sent += part.size();
        if (sent >= route.stall_after_bytes) {
            hold();
            return;
        }
        if (route.drip.count() > 0) {
            std::this_thread::sleep_for(route.drip);
        }
    }
    if (route.chunked && route.truncate_after == SIZE_MAX) {
        connection.write("0\r\n\r\n");
    }
}

}  // namespace test_support
