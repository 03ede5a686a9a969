#include "ipc_scheme.hpp"

#include <exception>

#include <libsoup/soup.h>
#include <support/ascii.hpp>
#include <url/url.hpp>

#include "app_state.hpp"
#include "event_name.hpp"
#include "events.hpp"
#include "ipc_request.hpp"
#include "json_reader.hpp"
#include "origin.hpp"
#include "page_address.hpp"
#include "request_body.hpp"

namespace loom::detail {
namespace {

// Strict: a '%' without two hex digits makes the name malformed.
std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = support::ascii_hex_value(text[i + 1]);
        int lo = support::ascii_hex_value(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// The Origin header as the engine set it from the calling frame; a request
// without one (a navigation, say) counts as opaque.
std::string request_origin(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    return origin != nullptr && *origin != '\0' ? std::string(origin) : std::string("null");
}

std::string refusal(std::string_view command, std::string_view label, std::string_view origin) {
    return "command `" + std::string(command) + "` not allowed for window `" + std::string(label) + "` at origin `" +
           std::string(origin) + "`";
}

void run_event_command(WindowState& window, Invocation& call) {
    auto event = call.required_string("event");
    if (!event) return call.reply.reject(event.error().message);
    if (auto valid = check_event_name(*event); !valid) return call.reply.reject(valid.error().message);
    // Events reach main frames only. A sub-frame of another origin would
    // never get one, and would count in the main document's subscriptions.
    if (call.origin != committed_origin(window)) {
        return call.reply.reject("command `" + call.command + "`: events reach only the window's main frame, not `" +
                                 call.origin + "`");
    }
    if (call.command == kSubscribeCommand) {
        subscribe(window, *event);
    } else {
        unsubscribe(window, *event);
    }
    call.reply.resolve(nullptr);
}

// For as long as the handler runs on the main thread, events for the calling
// page wait for its reply; whatever is left when the handler returns without
// having replied goes out at once, in order. Only a caller that is the
// committed document (or a frame of its origin) can take them: events reach
// main frames only.
class CarriedScope {
public:
    CarriedScope(WindowState& window, PendingCall& call, bool carry)
        : window_(window), call_(call), previous_(window.carried_events), active_(carry) {
        if (!active_) return;
        window_.carried_events = &events_;
        call_.carry(&events_);
    }
    CarriedScope(const CarriedScope&) = delete;
    CarriedScope& operator=(const CarriedScope&) = delete;
    ~CarriedScope() {
        if (!active_) return;
        call_.carry(nullptr);
        window_.carried_events = previous_;
        for (const auto& e : events_) evaluate_in_page(window_, e.event, e.payload_json);
    }

private:
    WindowState& window_;
    PendingCall& call_;
    CarriedEvents* previous_;
    bool active_;
    CarriedEvents events_;
};

}  // namespace

std::optional<std::string> command_of_address(std::string_view address) {
    auto parsed = url::parse(address);
    if (!parsed || parsed->scheme() != kIpcScheme || parsed->host() != std::string(kSchemeHost) || parsed->port() ||
        parsed->has_opaque_path()) {
        return std::nullopt;
    }
    const std::string path = parsed->path();
    if (path.size() < 2 || path[0] != '/' || path.find('/', 1) != std::string::npos) return std::nullopt;
    return percent_decode(std::string_view(path).substr(1));
}

void handle_ipc_request(AppState& app, WebKitURISchemeRequest* request) {
    const std::string origin = request_origin(request);
    auto window = app.windows.find_by_view(webkit_uri_scheme_request_get_web_view(request));
    auto call = std::make_shared<PendingCall>(app.self, window, request, origin == "null" ? "*" : origin);
    Reply reply = reply_for(call);

    auto command = command_of_address(webkit_uri_scheme_request_get_uri(request));
    if (!command) return reply.reject("malformed command address");
    if (!window || !window->alive.load()) return reply.reject(kWindowNotFound);

    // Nothing protects this handler but the check itself: the engine sends
    // no preflight for the page's simple request, and runs the handler even
    // when the page may not read the answer.
    if (!is_allowed(app.permissions, *command, window->label, origin)) {
        return reply.reject(refusal(*command, window->label, origin));
    }

    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (method == nullptr || std::string_view(method) != "POST") {
        return reply.reject("command `" + *command + "`: the command channel takes POST requests only");
    }
    auto stream = support::GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    auto text = app.request_body.read(stream.get());
    auto args = text ? read_json(*text) : std::nullopt;
    app.request_body.release_large_when_idle();
    stream.reset();
    if (!args) return reply.reject("command `" + *command + "`: the arguments are not JSON");

    Invocation invocation{*command, std::move(*args), Window(window), App(app.self.lock()), std::move(reply), origin};
    if (*command == kSubscribeCommand || *command == kUnsubscribeCommand) {
        return run_event_command(*window, invocation);
    }

    CarriedScope carried(*window, *call, origin == committed_origin(*window));
    bool handled = false;
    try {
        handled = app.handler && app.handler(invocation);
    } catch (const std::exception& e) {
        // The handler runs inside the engine's callback; nothing may unwind
        // through it.
        invocation.reply.reject("command `" + *command + "` failed: " + e.what());
        return;
    } catch (...) {
        invocation.reply.reject("command `" + *command + "` failed");
        return;
    }
    if (!handled) invocation.reply.reject("unknown command `" + *command + "`");
}

}  // namespace loom::detail
