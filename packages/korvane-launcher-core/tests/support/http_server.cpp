#include "http_server.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>

#include "platform/process.hpp"
#include "support/path_text.hpp"
#include "test_files.hpp"

namespace fs = std::filesystem;

namespace test_support {

namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr int send_flags = 0;
int close_socket(Socket socket) {
    return ::closesocket(socket);
}
int poll_sockets(pollfd* sockets, unsigned count, int timeout_ms) {
    return ::WSAPoll(sockets, count, timeout_ms);
}
bool set_non_blocking(Socket socket) {
    u_long on = 1;
    return ::ioctlsocket(socket, FIONBIO, &on) == 0;
}
bool would_block() {
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
}
#else
using Socket = int;
// Sending to a client that has gone then fails with an error instead of raising SIGPIPE.
constexpr int send_flags = MSG_NOSIGNAL;
int close_socket(Socket socket) {
    return ::close(socket);
}
int poll_sockets(pollfd* sockets, unsigned count, int timeout_ms) {
    return ::poll(sockets, count, timeout_ms);
}
bool set_non_blocking(Socket socket) {
    const int flags = ::fcntl(socket, F_GETFL);
    return flags != -1 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}
// Reads the error of the call just made, so nothing else may come between. An interrupted call
// counts as well, since it too only needs repeating.
bool would_block() {
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}
#endif

// A loopback TCP socket that started programs do not inherit.
Socket open_loopback_socket() {
    auto socket = platform::open_socket_not_inherited(AF_INET, SOCK_STREAM, 0);
    if (!socket) {
        throw std::runtime_error("test server has no socket: " + socket.error());
    }
    return static_cast<Socket>(*socket);
}

// Binds to a free port of 127.0.0.1 and returns it.
std::uint16_t bind_loopback(Socket socket) {
    // The port stays 0, which lets the system choose a free one; getsockname then writes the
    // chosen port into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("test server cannot bind");
    }
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// One accepted connection, plain or TLS. Its socket never blocks: every wait is a short poll that
// also watches for the server stopping. Under Wine a blocking send() that is pending when the
// client resets the connection (a client that gives up on a response with most of its body unread)
// can stay pending for ever, even once the socket is closed, and would hold the server's
// destructor in its join; a poll sees the reset at once.
class Connection {
  public:
    // A null context means a plain connection. With TLS the handshake is finished here, and ok()
    // is false when it fails, for instance because the client refuses the certificate. The stop
    // flag is held by reference and must outlive the connection; the server's destructor sees to
    // that by joining every connection thread.
    Connection(Socket fd, SSL_CTX* context, const std::atomic<bool>& stopping)
        : fd_(fd), stopping_(stopping) {
        ok_ = set_non_blocking(fd_);
        if (ok_ && context != nullptr) {
            ssl_ = SSL_new(context);
            SSL_set_fd(ssl_, static_cast<int>(fd));
            int accepted = 0;
            // The socket does not block, so SSL_accept returns early whenever it needs more from
            // the client and is called again once the socket is ready.
            while ((accepted = SSL_accept(ssl_)) != 1 && wait_for_tls(accepted)) {
            }
            ok_ = accepted == 1;
        }
    }
    ~Connection() {
        if (ssl_ != nullptr) {
            SSL_shutdown(ssl_);  // one attempt at the close alert; the client may be gone
            SSL_free(ssl_);
        }
        close_socket(fd_);
    }
    bool ok() const { return ok_; }
    // The count read, 0 at the end of the stream, or below 0 on an error or when the server stops.
    long read(char* buffer, std::size_t size) {
        while (true) {
            if (ssl_ != nullptr) {
                const int got = SSL_read(ssl_, buffer, static_cast<int>(size));
                // A result of 0 or less is final only if the library is not just waiting for the
                // socket.
                if (got > 0 || !wait_for_tls(got)) {
                    return got;
                }
                continue;
            }
            const long got = ::recv(fd_, buffer, static_cast<int>(size), 0);
            if (got >= 0 || !would_block() || !wait(POLLIN)) {
                return got;
            }
        }
    }
    // True once everything has been handed to the socket, false on an error or when the server
    // stops during a wait. A call may take only part: of 1000 bytes with 300 taken, the next round
    // offers the other 700.
    bool write(std::string_view data) {
        while (!data.empty()) {
            long put = 0;
            if (ssl_ != nullptr) {
                put = SSL_write(ssl_, data.data(), static_cast<int>(data.size()));
                // When the library asks to wait, data is left as it was, because SSL_write must be
                // repeated with the same bytes.
                if (put <= 0 && !wait_for_tls(static_cast<int>(put))) {
                    return false;
                }
            } else {
                put = ::send(fd_, data.data(), static_cast<int>(data.size()), send_flags);
                if (put < 0 && (!would_block() || !wait(POLLOUT))) {
                    return false;
                }
            }
            if (put > 0) {
                data.remove_prefix(static_cast<std::size_t>(put));
            }
        }
        return true;
    }

  private:
    // Waits until the socket is ready for `events` or has failed; false once the server stops.
    bool wait(short events) {
        while (!stopping_) {
            pollfd waiting{fd_, events, 0};
            // The 20 ms limit bounds how long a stop goes unnoticed. A reset or hang-up also
            // counts as ready, and the read or write that follows then reports the failure.
            const int ready = poll_sockets(&waiting, 1, 20);
            if (ready != 0) {
                return ready > 0;
            }
        }
        return false;
    }
    // After a TLS call that did not complete: waits for what it needs, or false when it failed.
    bool wait_for_tls(int result) {
        // What to wait for comes from the library, not from the caller: a TLS read may have to
        // write first, and a write may have to read.
        switch (SSL_get_error(ssl_, result)) {
            case SSL_ERROR_WANT_READ:
                return wait(POLLIN);
            case SSL_ERROR_WANT_WRITE:
                return wait(POLLOUT);
            default:
                return false;
        }
    }

    Socket fd_;
    const std::atomic<bool>& stopping_;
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
            // Any other status still gets a valid status line, as clients go by the number.
            return "Status";
    }
}

// A large body straight from its file, a piece at a time, so serving never holds it whole.
void serve_file(Connection& connection, const fs::path& path) {
    // The length is sent before the body, so the file must exist and keep its size until it has
    // been served.
    std::ifstream in(path, std::ios::binary);
    const std::uint64_t size = fs::file_size(path);
    if (!connection.write(
            fmt::format("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: {}\r\n\r\n", size))) {
        return;
    }
    std::vector<char> piece(1 << 20);
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        // The last read usually hits the end of the file and fails while still delivering bytes,
        // so the count decides, not the stream's state. A file of 2.5 MiB goes out as 1, 1 and 0.5
        // MiB; one of exactly 2 MiB ends on a third read of 0 bytes.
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
    // A forked copy of the process has this object too, and its exit must not remove the folder
    // the tests still use.
    std::uint32_t owner = platform::process_id();
    ~CertificateFolder() {
        if (platform::process_id() == owner && !path.empty()) {
            // Taking the error as a value keeps the destructor from throwing; a folder that cannot
            // be removed is left behind.
            std::error_code error;
            fs::remove_all(path, error);
        }
    }
};

[[noreturn]] void certificate_failure(const std::string& step) {
    throw std::runtime_error("the test certificates could not be made: " + step);
}

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

Key new_key() {
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key) {
        certificate_failure("key");
    }
    return key;
}

// Whether both numbers of the certificate's ECDSA signature fill the curve's 32 bytes.
bool has_full_length_signature(const X509* certificate) {
    const ASN1_BIT_STRING* signature = nullptr;
    X509_get0_signature(&signature, nullptr, certificate);
    // d2i_ECDSA_SIG moves the pointer it is given, hence a local one. BN_num_bytes does not count
    // leading zero bytes, so a number whose first byte is zero comes out as 31 or less.
    const unsigned char* der = ASN1_STRING_get0_data(signature);
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> numbers(
        d2i_ECDSA_SIG(nullptr, &der, ASN1_STRING_length(signature)), ECDSA_SIG_free);
    return numbers && BN_num_bytes(ECDSA_SIG_get0_r(numbers.get())) == 32 &&
           BN_num_bytes(ECDSA_SIG_get0_s(numbers.get())) == 32;
}

// A certificate for `key` named `common_name`, valid from an hour ago for two days, signed by
// `issuer_key` as `issuer` (itself when that is null), with the given X.509 v3 extensions.
Certificate new_certificate(EVP_PKEY* key, const char* common_name, long serial, X509* issuer,
                            EVP_PKEY* issuer_key,
                            const std::vector<std::pair<int, const char*>>& extensions) {
    Certificate certificate(X509_new(), X509_free);
    X509* c = certificate.get();
    // The field counts from zero: 2 means X.509 version 3, which extensions need.
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 2 * 24 * 3600);
    X509_set_pubkey(c, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(c), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    // The subject has to be set by now, because a self-signed certificate takes its issuer name
    // from it.
    X509_set_issuer_name(c, X509_get_subject_name(issuer != nullptr ? issuer : c));
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Extension values such as "hash" and "keyid:always" are worked out from these two
    // certificates. The public key must therefore already be in place, and an issuer needs its own
    // subject key identifier before it can sign others.
    X509V3_set_ctx(&context, issuer != nullptr ? issuer : c, c, nullptr, nullptr, 0);
    for (const auto& [nid, value] : extensions) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        if (extension == nullptr || X509_add_ext(c, extension, -1) != 1) {
            certificate_failure(std::string("extension ") + value);
        }
        // X509_add_ext stores a copy, so this one is still ours to free.
        X509_EXTENSION_free(extension);
    }
    // ECDSA signs with a fresh random number each time: one signature in a hundred or so has an r or
    // an s with a zero first byte, which Wine's certificate check takes for a bad signature (the chain
    // then fails now and then, for no fault of the code under test). Signing again gives another.
    for (int attempt = 0;; ++attempt) {
        if (X509_sign(c, issuer_key, EVP_sha256()) == 0) {
            certificate_failure("signature");
        }
        if (has_full_length_signature(c)) {
            break;
        }
        // Attempts run from 0 to 1000, so it gives up after 1001 signatures rather than looping
        // for ever.
        if (attempt == 1000) {
            certificate_failure("a full-length signature");
        }
    }
    return certificate;
}

void write_pem(const fs::path& path, X509* certificate, EVP_PKEY* key) {
    // Writes the certificate when there is one and otherwise the key, without a passphrase, so
    // callers pass null for the other. A file that cannot be opened counts as not written.
    std::unique_ptr<BIO, decltype(&BIO_free)> out(
        BIO_new_file(support::path_utf8_for_display(path).c_str(), "w"), BIO_free);
    const bool written =
        out && (certificate != nullptr
                    ? PEM_write_bio_X509(out.get(), certificate)
                    : PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr));
    if (!written) {
        certificate_failure(support::path_utf8_for_display(path));
    }
}

}  // namespace

const TestCertificates& test_certificates() {
    // Declared before the certificates and filled in while they are made, so it is there to remove
    // the folder even if a later step throws. The static below is made once, on the first call;
    // other threads calling meanwhile wait for it, and after an exception the next call tries
    // again.
    static CertificateFolder folder;
    static const TestCertificates certificates = [] {
        folder.path = make_unique_folder("core-test-ca");
        const Key ca_key = new_key();
        const Certificate ca = new_certificate(ca_key.get(), "KorvaneTestCA", 1, nullptr, ca_key.get(),
                                               {{NID_basic_constraints, "critical,CA:TRUE"},
                                                {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                                {NID_subject_key_identifier, "hash"}});
        const Key server_key = new_key();
        const Certificate server =
            new_certificate(server_key.get(), "127.0.0.1", 2, ca.get(), ca_key.get(),
                            {{NID_basic_constraints, "critical,CA:FALSE"},
                             {NID_key_usage, "critical,digitalSignature"},
                             {NID_ext_key_usage, "serverAuth"},
                             // The DNS form too: Schannel's check in libcurl compares DNS names only.
                             {NID_subject_alt_name, "IP:127.0.0.1,DNS:127.0.0.1"},
                             {NID_authority_key_identifier, "keyid:always"}});
        // Shared by the two certificates that are meant to be refused, so that each differs from
        // the good one only in the point it tests.
        const std::vector<std::pair<int, const char*>> server_extensions_but_names{
            {NID_basic_constraints, "critical,CA:FALSE"},
            {NID_key_usage, "critical,digitalSignature"},
            {NID_ext_key_usage, "serverAuth"},
            {NID_authority_key_identifier, "keyid:always"}};
        auto with_names = [&](const char* names) {
            auto extensions = server_extensions_but_names;
            extensions.emplace_back(NID_subject_alt_name, names);
            return extensions;
        };
        // This authority's own certificate is never written to a file, so a client that trusts
        // only ca.pem cannot build a chain to it.
        const Key other_ca_key = new_key();
        const Certificate other_ca =
            new_certificate(other_ca_key.get(), "KorvaneOtherCA", 3, nullptr, other_ca_key.get(),
                            {{NID_basic_constraints, "critical,CA:TRUE"},
                             {NID_key_usage, "critical,keyCertSign,cRLSign"},
                             {NID_subject_key_identifier, "hash"}});
        // The names are right and only the issuer is wrong; the next certificate is the reverse,
        // signed by the known authority for another host. Both use the server's key, which is why
        // they share server.key.
        const Certificate other_authority =
            new_certificate(server_key.get(), "127.0.0.1", 4, other_ca.get(), other_ca_key.get(),
                            with_names("IP:127.0.0.1,DNS:127.0.0.1"));
        const Certificate other_host = new_certificate(server_key.get(), "elsewhere.test", 5, ca.get(),
                                                       ca_key.get(), with_names("DNS:elsewhere.test"));
        TestCertificates made{folder.path / "ca.pem",
                              folder.path / "server.pem",
                              folder.path / "server.key",
                              {folder.path / "other-authority.pem", folder.path / "server.key"},
                              {folder.path / "other-host.pem", folder.path / "server.key"}};
        write_pem(made.ca_file, ca.get(), nullptr);
        write_pem(made.cert_file, server.get(), nullptr);
        write_pem(made.key_file, nullptr, server_key.get());
        write_pem(made.other_authority.cert_file, other_authority.get(), nullptr);
        write_pem(made.other_host.cert_file, other_host.get(), nullptr);
        return made;
    }();
    return certificates;
}

std::uint16_t closed_port() {
    // The socket is bound but never listens, and is closed before returning. Nothing reserves the
    // port afterwards, so it is only known to have been free at that moment.
    const Socket socket = open_loopback_socket();
    const std::uint16_t port = bind_loopback(socket);
    close_socket(socket);
    return port;
}

HttpServer::HttpServer(bool tls)
    : HttpServer(
          tls ? std::optional(ServerIdentity{test_certificates().cert_file, test_certificates().key_file})
              : std::nullopt) {}

HttpServer::HttpServer(const ServerIdentity& identity) : HttpServer(std::optional(identity)) {}

HttpServer::HttpServer(const std::optional<ServerIdentity>& identity) : tls_(identity.has_value()) {
#ifndef _WIN32
    // The TLS library writes to the socket itself, without MSG_NOSIGNAL: a client that hangs up on
    // a certificate it refuses must not end the test program with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
#endif
    if (identity) {
        // One context serves all connections: it is filled before the accepting thread starts, and
        // each connection makes its own SSL object from it.
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_file(context, support::path_utf8_for_display(identity->cert_file).c_str(),
                                         SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, support::path_utf8_for_display(identity->key_file).c_str(),
                                        SSL_FILETYPE_PEM) != 1) {
            throw std::runtime_error("test server certificate not usable");
        }
        ssl_context_ = context;
    }
    const Socket listener = open_loopback_socket();
    listen_fd_ = static_cast<std::intptr_t>(listener);
#ifndef _WIN32
    // On Windows this would let another socket take the port; there a fresh port needs nothing.
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
    port_ = bind_loopback(listener);
    // From here on the system queues clients, so a test may connect as soon as the constructor
    // returns, even before the accepting thread has run.
    if (::listen(listener, 64) != 0) {
        throw std::runtime_error("test server cannot listen");
    }
    // Started last, because the thread uses the listening socket and the TLS context at once.
    acceptor_ = std::thread([this] { accept_loop(); });
}

HttpServer::~HttpServer() {
    // The order matters. The accepting thread is joined first so that the list of connections no
    // longer grows while it is walked, and the connections are joined before the TLS context they
    // use is freed. The mutex is not taken here: a connection thread may need it to finish.
    stopping_ = true;
    acceptor_.join();
    for (std::thread& connection : connections_) {
        connection.join();
    }
    close_socket(static_cast<Socket>(listen_fd_));
    if (ssl_context_ != nullptr) {
        SSL_CTX_free(static_cast<SSL_CTX*>(ssl_context_));
    }
}

void HttpServer::set_route(const std::string& path, Route route) {
    // A request already being answered works on its own copy and keeps the old route. Replacing a
    // route does not reset the path's count.
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
}

std::string HttpServer::base_url() const {
    return fmt::format("{}://127.0.0.1:{}", tls_ ? "https" : "http", port_);
}

int HttpServer::request_count(const std::string& path) const {
    // Requests count as soon as their head has been read, whatever becomes of the response, and
    // paths without a route count too.
    std::lock_guard lock(mutex_);
    auto found = counts_.find(path);
    return found == counts_.end() ? 0 : found->second;
}

void HttpServer::accept_loop() {
    while (!stopping_) {
        const auto listener = static_cast<Socket>(listen_fd_);
        pollfd waiting{listener, POLLIN, 0};
        // With no client waiting, the poll returns after 20 ms so that the loop can look at the
        // stop flag.
        if (poll_sockets(&waiting, 1, 20) <= 0) {
            continue;
        }
#ifdef _WIN32
        // Accepted sockets take the listening socket's attributes, so none is inherited.
        const Socket fd = ::accept(listener, nullptr, nullptr);
        if (fd == INVALID_SOCKET) {
            continue;
        }
#else
        const Socket fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
#endif
        std::lock_guard lock(mutex_);
        // Finished threads stay in the list until the destructor joins them.
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void HttpServer::serve(std::intptr_t fd) {
    Connection connection(static_cast<Socket>(fd), static_cast<SSL_CTX*>(ssl_context_), stopping_);
    if (!connection.ok()) {
        return;
    }
    std::string request;
    char buffer[4096];
    // Reads up to the blank line that ends the head, which may arrive in several parts. Anything a
    // client sends after it is not looked at.
    while (request.find("\r\n\r\n") == std::string::npos) {
        long got = connection.read(buffer, sizeof buffer);
        if (got <= 0) {
            return;
        }
        request.append(buffer, static_cast<std::size_t>(got));
    }
    // For "GET /a/b HTTP/1.1" the first space is at 3, so the path starts at 4 and runs to the
    // space at 8, giving "/a/b". A query string stays part of the path.
    const std::size_t path_start = request.find(' ') + 1;
    const std::string path = request.substr(path_start, request.find(' ', path_start) - path_start);
    Route route;
    int count = 0;
    {
        // The route is copied and the lock released before anything is sent, so a stalled or slow
        // response does not hold up other requests or set_route().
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
        // The count starts at 1: with three bodies, requests 1 to 4 get bodies 0, 1, 2 and 0
        // again.
        body = route.body_cycle[static_cast<std::size_t>(count - 1) % route.body_cycle.size()];
    }
    // A file is served with status 200 and a plain head; the route's other settings play no part.
    if (route.body_file) {
        serve_file(connection, *route.body_file);
        return;
    }
    // Keeps the connection open and silent until the server stops, so that a client's own time-out
    // has to end the wait.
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
    // Chunked wins over a given length, and that over leaving the length out. With neither header,
    // the closing of the connection marks the end of the body.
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
    // The head is already sent and still names the full length: a body of 100 bytes cut after 40
    // is announced as 100, and the client sees the connection close early.
    if (rest.size() > route.truncate_after) {
        rest = rest.substr(0, route.truncate_after);
    }
    // The piece size sets how finely drip and stall_after_bytes work. With a drip, drip_piece must
    // be above 0, or the loop would never get further.
    const std::size_t piece = route.drip.count() > 0 ? route.drip_piece : route.chunked ? 1024 : 1 << 20;
    while (!rest.empty() && !stopping_) {
        std::string_view part = rest.substr(0, piece);
        rest.remove_prefix(part.size());
        // Each chunk is its size in hexadecimal, its bytes and a line end; a full piece of 1024
        // bytes starts with "400".
        bool written = route.chunked ? connection.write(fmt::format("{:x}\r\n", part.size())) &&
                                           connection.write(part) && connection.write("\r\n")
                                     : connection.write(part);
        if (!written) {
            return;
        }
        sent += part.size();
        // Checked after whole pieces, so more may go out than asked: chunked without a drip, a
        // limit of 1500 stalls after 2048 bytes if the body is that long.
        if (sent >= route.stall_after_bytes) {
            hold();
            return;
        }
        if (route.drip.count() > 0) {
            std::this_thread::sleep_for(route.drip);
        }
    }
    // The empty chunk marks a complete body. A truncated response goes without it, which is how
    // the client can tell that something is missing.
    if (route.chunked && route.truncate_after == SIZE_MAX) {
        connection.write("0\r\n\r\n");
    }
}

}  // namespace test_support
