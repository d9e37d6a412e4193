/*
 * Fetches one URL with libcurl and streams the body to the caller's sink piece by piece, never
 * gathering it whole. http_get keeps a Transfer on its stack, and the header, data and progress
 * callbacks share it while curl_easy_perform runs. The sink receives the final response's head
 * before any body bytes, and the heads of followed redirects are kept from it. A failure noted by
 * a callback takes precedence over libcurl's own result.
 */
#include "korvane_launcher_core/http_client.hpp"

#include <curl/curl.h>

#include <chrono>
#include <climits>
#include <memory>
#include <mutex>

#include <fmt/format.h>
#include <platform/process.hpp>
#include <support/stop.hpp>

#include <support/path_text.hpp>
#include "korvane_launcher_core/release_checks.hpp"

namespace korvane_launcher_core {

// The name is compared without regard to ASCII case. When a header occurs more than once, the
// first one received wins.
std::optional<std::string> HttpResponseHead::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equals_ignoring_ascii_case(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

namespace {

using Clock = std::chrono::steady_clock;

// The state of one request. Two limits run side by side: last_arrival catches complete silence,
// while the window fields catch a trickle that would keep resetting the silence timer.
struct Transfer {
    CURL* curl = nullptr;
    HttpBodySink* sink = nullptr;
    HttpResponseHead head;
    // Set just before the sink's begin is called, so that happens at most once. It also decides
    // whether a later failure is reported as Request or Body.
    bool begun = false;
    std::optional<HttpFailure> failure;
    std::chrono::seconds stall_timeout{60};
    Clock::time_point last_arrival = Clock::now();
    long min_window_bytes = 1024;
    std::chrono::seconds window{60};
    Clock::time_point window_start = Clock::now();
    long window_bytes = 0;

    // Header bytes count as arrivals too. The addition is capped so the sum stops at LONG_MAX,
    // since long has only 32 bits on Windows: with 10 left to the limit, a piece of 25 bytes adds
    // 10.
    void arrived(std::size_t bytes) {
        last_arrival = Clock::now();
        window_bytes += static_cast<long>(std::min<std::size_t>(bytes, LONG_MAX - window_bytes));
    }
};

// Called by the client at least once a second: a transfer that has received nothing for the
// stall time-out, or too little in a window, is given up.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    const auto now = Clock::now();
    std::string reason;
    if (now - transfer->last_arrival >= transfer->stall_timeout) {
        reason = fmt::format("nothing received for {} seconds", transfer->stall_timeout.count());
    } else if (now - transfer->window_start >= transfer->window) {
        // Windows follow one another and do not slide. With 1024 bytes per 60 seconds, 5000 bytes
        // at the end of a window start a new one from zero, while 700 end the transfer.
        if (transfer->window_bytes >= transfer->min_window_bytes) {
            transfer->window_start = now;
            transfer->window_bytes = 0;
            return 0;
        }
        reason = fmt::format("fewer than {} bytes received in {} seconds", transfer->min_window_bytes,
                             transfer->window.count());
    } else {
        return 0;
    }
    transfer->failure = HttpFailure{transfer->begun ? HttpFailure::Stage::Body : HttpFailure::Stage::Request,
                                    std::move(reason)};
    // A nonzero result makes libcurl abort the transfer; http_get then finds the reason in
    // failure.
    return 1;
}

// Checks the final status and hands the head to the sink, once.
bool begin_body(Transfer& transfer) {
    // Each piece of body comes through here, so the repeated call has to be cheap and must not
    // reach the sink again.
    if (transfer.begun) {
        return true;
    }
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &transfer.head.status);
    // Redirects that were followed never get here, so a 3xx is one that was not: its body is not
    // the resource asked for.
    if (transfer.head.status >= 300) {
        transfer.failure =
            HttpFailure{HttpFailure::Stage::Request, fmt::format("HTTP status {}", transfer.head.status)};
        return false;
    }
    transfer.begun = true;
    if (auto begun = transfer.sink->begin(transfer.head); !begun) {
        transfer.failure = HttpFailure{HttpFailure::Stage::Sink, begun.error()};
        return false;
    }
    return true;
}

// libcurl passes one complete header line per call, without a terminating null, so the length must
// come from size * count. Returning any other number aborts the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->arrived(size * count);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        transfer->head.headers.clear();  // a new response (after a redirect or a 100 Continue)
        return size * count;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (line.empty()) {
        // The end of a head. Once the final response's head is in, the request has succeeded and
        // anything that goes wrong from here on happens to its body.
        long status = 0;
        curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
        const bool interim = status >= 100 && status < 200;
        // A 302 with a Location header is passed over, because libcurl goes on to the next
        // response. A 304 without one goes to begin_body and fails there as a status error. This
        // relies on headers holding the current response's lines alone.
        const bool followed = status >= 300 && status < 400 && transfer->head.header("Location").has_value();
        if (!interim && !followed && !begin_body(*transfer)) {
            return 0;
        }
        return size * count;
    }
    // Splits at the first colon, so a value that contains colons itself, such as a URL, stays
    // whole. The status line and the blank line have been dealt with above.
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        transfer->head.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return size * count;
}

size_t on_data(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->arrived(size * count);
    // Normally the blank line after the head has already done this; repeating it here guarantees
    // that the sink never gets data before its begin has succeeded.
    if (!begin_body(*transfer)) {
        return 0;
    }
    auto taken = transfer->sink->data(std::as_bytes(std::span(data, size * count)));
    if (!taken) {
        transfer->failure = HttpFailure{HttpFailure::Stage::Sink, taken.error()};
        return 0;
    }
    return size * count;
}

// The transfer's sockets must not leak into a game started later.
curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
    auto socket = platform::open_socket_not_inherited(address->family, address->socktype, address->protocol);
    return socket ? static_cast<curl_socket_t>(*socket) : CURL_SOCKET_BAD;
}

// Has to run before the first easy handle is made. call_once lets several threads start requests
// at the same time without initialising libcurl twice.
void initialise_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            support::stop("libcurl could not be initialised");
        }
    });
}

}  // namespace

tl::expected<void, HttpFailure> http_get(const std::string& url, const HttpSettings& settings,
                                         HttpBodySink& sink) {
    initialise_curl_once();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        return tl::unexpected(HttpFailure{HttpFailure::Stage::Request, "could not start an HTTP transfer"});
    }
    Transfer transfer;
    transfer.curl = curl.get();
    transfer.sink = &sink;
    char error_text[CURL_ERROR_SIZE] = {};
    const bool secure = url.starts_with("https:");
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
    // Keeps libcurl from using signals for its time-outs, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // A request that starts on https may not be redirected to plain http, which would give up the
    // protection of the certificate checks below.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to name the host being contacted; the peer check alone
    // would accept a valid certificate for another host.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (settings.ca_file) {
        // curl copies the name, which it takes as UTF-8 on Windows too.
        curl_easy_setopt(c, CURLOPT_CAINFO, support::path_utf8_for_display(*settings.ca_file).c_str());
    }
    // This bounds connecting alone. There is no limit on the total time, so a large body may take
    // as long as it needs while on_progress sees enough arriving.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, settings.connect_timeout_seconds);
    transfer.stall_timeout = std::chrono::seconds(settings.stall_timeout_seconds);
    transfer.min_window_bytes = settings.min_window_bytes;
    transfer.window = std::chrono::seconds(settings.min_window_seconds);
    // libcurl leaves progress calls off by default; without this line on_progress would never run
    // and neither the stall nor the window limit would apply.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 65536L);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_socket);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

    CURLcode result = curl_easy_perform(c);
    // Checked before result, because a callback that aborts shows up there as a general write or
    // abort error without the real reason.
    if (transfer.failure) {
        return tl::unexpected(std::move(*transfer.failure));
    }
    if (result != CURLE_OK) {
        // libcurl does not fill the buffer for every error; it starts zeroed, so an empty text
        // selects the general description of the code.
        std::string text =
            error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(result));
        return tl::unexpected(
            HttpFailure{transfer.begun ? HttpFailure::Stage::Body : HttpFailure::Stage::Request, text});
    }
    // Returns at once if the sink already has the head. Otherwise it is handed over now, so
    // success means that begin was called even when there was no body.
    if (!begin_body(transfer)) {
        return tl::unexpected(std::move(*transfer.failure));
    }
    return {};
}

}  // namespace korvane_launcher_core
