/*
 * Carries one POST through libcurl in two stages. send_post builds a Transfer, attaches it to the
 * client's multi handle and drives it until the final head is in; read_json then judges the status
 * and drives the same Transfer to the end of the body. The callbacks write into the Transfer while
 * drive runs, and its destructor undoes whatever was set up, so an early return needs no cleanup
 * of its own. A reply must go away before the client whose multi handle it uses.
 */
#include "http_transfer.hpp"

#include <string.h>

#include <algorithm>

#include "signin/origin.hpp"

namespace signin::detail {

namespace {

using Clock = std::chrono::steady_clock;
using support::Unexpected;

// Both builds the header line and recognises it again for wiping in ~Transfer, so the two uses
// have to share this exact spelling.
constexpr std::string_view kAuthorization = "Authorization:";

}  // namespace

// The state of one request. libcurl holds its address as callback data, so it lives on the heap
// and cannot be copied; moving an HttpReply moves just the pointer to it.
struct Transfer {
    explicit Transfer(CURLM* m) : multi(m) {}
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        // The easy handle leaves the multi handle before it is destroyed, and the header list is
        // freed last because libcurl uses the caller's list without copying it.
        if (attached) curl_library()->multi_remove_handle(multi, easy);
        if (easy != nullptr) curl_library()->easy_cleanup(easy);
        // Our copy of the bearer token does not outlive the call.
        for (curl_slist* node = headers; node != nullptr; node = node->next) {
            if (std::string_view(node->data).starts_with(kAuthorization))
                explicit_bzero(node->data, strlen(node->data));
        }
        if (headers != nullptr) curl_library()->slist_free_all(headers);
    }

    CURLM* multi;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    bool attached = false;

    long status = 0;
    bool head_done = false;
    bool done = false;
    // Meaningful once done is true; until then CURLE_OK is just the initial value.
    CURLcode result = CURLE_OK;
    std::string received;
    // Copied from the client's settings because read_json gets the reply without the client.
    std::chrono::milliseconds request_timeout{0};
};

namespace {

// libcurl hands over each line of every head it receives, an interim 1xx
// head included, and ends each head with an empty line; by then it knows that
// head's status. The first head with a final status is the reply's.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    // After a 100 head the status is below 200, so head_done stays false and the next empty line
    // is tried. Once it is set, later header lines such as trailers change nothing.
    if (!transfer.head_done && (line == "\r\n" || line == "\n")) {
        long status = 0;
        if (curl_library()->easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 200) {
            transfer.status = status;
            transfer.head_done = true;
        }
    }
    return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    // Returning less than was offered makes libcurl fail the transfer, which read_json reports as
    // BadReply. A body of exactly 1048576 bytes still passes; one more byte does not.
    if (transfer.received.size() + length > kReplyLimit) return 0;
    transfer.received.append(data, length);
    return length;
}

enum class Drive { HeadArrived, Finished, Deadline, Broken };

// Runs the transfer until the head has arrived (when asked), the transfer has
// finished, or the deadline has passed.
Drive drive(Transfer& transfer, Clock::time_point deadline, bool until_head) {
    while (true) {
        int running = 0;
        if (curl_library()->multi_perform(transfer.multi, &running) != CURLM_OK) return Drive::Broken;
        int queued = 0;
        while (CURLMsg* message = curl_library()->multi_info_read(transfer.multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == transfer.easy) {
                transfer.done = true;
                transfer.result = message->data.result;
            }
        }
        // The head is tested before completion, since a short reply can deliver both in one pass.
        // done then stays set in the Transfer, and read_json need not drive again.
        if (until_head && transfer.head_done) return Drive::HeadArrived;
        if (transfer.done) return Drive::Finished;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return Drive::Deadline;
        // Rounded up so that a remainder of 0.4 ms waits 1 ms; rounding down would give 0 and spin
        // until the deadline. The cap of 1000 also keeps the value within an int: with 2500 ms
        // left and no activity, the waits are about 1000, 1000 and 500 ms.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        const int timeout_ms = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 1000));
        if (curl_library()->multi_poll(transfer.multi, nullptr, 0, timeout_ms, nullptr) != CURLM_OK)
            return Drive::Broken;
    }
}

// easy_setopt is variadic and converts nothing, so T must already be the type the option expects:
// a long (hence 1L), a curl_off_t or a pointer.
template <class T>
bool set(CURL* easy, CURLoption option, T value) {
    return curl_library()->easy_setopt(easy, option, value) == CURLE_OK;
}

}  // namespace

// These members are defined here because destroying the unique_ptr needs the complete Transfer,
// which the header only declares. A moved-from reply holds no transfer, so status() must not be
// called on it.
HttpReply::HttpReply(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
HttpReply::HttpReply(HttpReply&&) noexcept = default;
HttpReply& HttpReply::operator=(HttpReply&&) noexcept = default;
HttpReply::~HttpReply() = default;
long HttpReply::status() const { return transfer_->status; }

// Refusing CR and LF keeps a token from ending its header line and starting another. The cast
// matters where char is signed: bytes from 0x80 up would be negative and fail the 0x20 test. An
// empty value passes.
bool is_header_value(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c == '\t' || (c >= 0x20 && c != 0x7F);
    });
}

std::optional<std::string> json_body(const nlohmann::json& object) {
    try {
        // dump() throws on text that is not valid UTF-8; callers get an empty optional instead of
        // the exception.
        return object.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

support::Expected<HttpReply, NetFailure> send_post(HttpClient& client, std::string_view path, const std::string& body,
                                                   std::optional<std::string_view> bearer) {
    // Taken before client_handle, so the time a first request spends loading libcurl counts
    // against its own time-out.
    const Clock::time_point start = Clock::now();
    HttpClient::Impl& impl = client.impl();
    const HttpSettings& settings = impl.settings;

    std::string authorization;
    if (bearer) {
        std::string value = "Bearer ";
        value += *bearer;
        const bool valid = is_header_value(value);
        authorization = std::string(kAuthorization) + " " + value;
        // The plain strings holding the token are wiped on the valid and the invalid path alike.
        explicit_bzero(value.data(), value.size());
        if (!valid) {
            explicit_bzero(authorization.data(), authorization.size());
            return Unexpected(NetFailure::Unavailable);
        }
    }

    // client_handle ends the process if libcurl is missing, which is why curl_library() is used
    // unchecked from here on.
    auto transfer = std::make_unique<Transfer>(client_handle(impl));
    transfer->request_timeout = settings.request_timeout;
    auto add_header = [&](const std::string& line) {
        // A failed append returns null and leaves the old list intact, so the old head is kept for
        // ~Transfer to free.
        curl_slist* grown = curl_library()->slist_append(transfer->headers, line.c_str());
        if (grown == nullptr) return false;
        transfer->headers = grown;
        return true;
    };
    bool ready = add_header("Content-Type: application/json") && add_header("Accept: */*") &&
                 // No "Expect: 100-continue" round trip for larger bodies.
                 add_header("Expect:") && (!bearer || add_header(authorization));
    // slist_append has made its own copy, so this one can go, whether or not the appends
    // succeeded.
    if (bearer) explicit_bzero(authorization.data(), authorization.size());
    if (!ready) return Unexpected(NetFailure::Unavailable);

    // Stored in the Transfer at once, so that each later return releases it.
    CURL* easy = transfer->easy = curl_library()->easy_init();
    if (easy == nullptr) return Unexpected(NetFailure::Unavailable);
    const std::string url = std::string(APP_ORIGIN) + std::string(path);
    // The chain stops at the first option that fails. POSTFIELDSIZE_LARGE has to precede
    // COPYPOSTFIELDS, which copies that many bytes; without a size it would stop at the first NUL.
    ready = set(easy, CURLOPT_URL, url.c_str()) && set(easy, CURLOPT_PROTOCOLS_STR, "https") &&
            set(easy, CURLOPT_NOSIGNAL, 1L) && set(easy, CURLOPT_VERBOSE, 0L) &&
            set(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) &&
            // libcurl silently sends a request again when a reused connection
            // turns out dead; a sign-on request must go out once, so no
            // connection is kept for another request.
            set(easy, CURLOPT_FORBID_REUSE, 1L) && set(easy, CURLOPT_POST, 1L) &&
            set(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) &&
            set(easy, CURLOPT_COPYPOSTFIELDS, body.c_str()) && set(easy, CURLOPT_HTTPHEADER, transfer->headers) &&
            set(easy, CURLOPT_HEADERFUNCTION, on_header) && set(easy, CURLOPT_HEADERDATA, transfer.get()) &&
            set(easy, CURLOPT_WRITEFUNCTION, on_body) && set(easy, CURLOPT_WRITEDATA, transfer.get());
    if (ready && settings.connect_timeout.count() > 0) {
        ready = set(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
    }
    if (ready && !settings.user_agent.empty()) ready = set(easy, CURLOPT_USERAGENT, settings.user_agent.c_str());
    if (!ready) return Unexpected(NetFailure::Unavailable);

    if (curl_library()->multi_add_handle(transfer->multi, easy) != CURLM_OK) return Unexpected(NetFailure::Unavailable);
    transfer->attached = true;

    // Finished here means the transfer ended without a final head, for example on a refused
    // connection. Returning destroys the Transfer and so drops the request.
    if (drive(*transfer, start + settings.request_timeout, /*until_head=*/true) != Drive::HeadArrived) {
        return Unexpected(NetFailure::Unavailable);
    }
    return HttpReply(std::move(transfer));
}

// Takes the reply by value, so the transfer is torn down on return whatever the outcome. A status
// outside 2xx is answered without waiting for the body.
support::Expected<nlohmann::json, NetFailure> read_json(HttpReply reply) {
    Transfer& transfer = reply.transfer();
    if (transfer.status == 401 || transfer.status == 403) return Unexpected(NetFailure::Refused);
    if (transfer.status < 200 || transfer.status > 299) return Unexpected(NetFailure::Unavailable);
    if (!transfer.done &&
        drive(transfer, Clock::now() + transfer.request_timeout, /*until_head=*/false) != Drive::Finished) {
        return Unexpected(NetFailure::BadReply);
    }
    // Finished says only that libcurl is done, not that it succeeded: a cut connection or an
    // oversized body shows up here.
    if (transfer.result != CURLE_OK) return Unexpected(NetFailure::BadReply);
    const std::string_view body = transfer.received;
    // The JSON library would skip a byte-order mark and take a NUL byte for the
    // end of the text; JSON has neither, and one JSON value is wanted.
    if (body.starts_with("\xEF\xBB\xBF") || body.find('\0') != std::string_view::npos) {
        return Unexpected(NetFailure::BadReply);
    }
    // With exceptions off, a syntax error gives a discarded value. An empty body or text after the
    // first value, as in "{} x", ends up there too.
    nlohmann::json value = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return Unexpected(NetFailure::BadReply);
    return value;
}

}  // namespace signin::detail
