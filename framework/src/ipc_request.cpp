#include "ipc_request.hpp"

#include "app_state.hpp"
#include "scheme_response.hpp"

namespace loom::detail {

namespace {

// The engine's objects are released on the main thread. Dropped anywhere
// else (the loop is gone, the process is ending) the reference is left behind.
struct MainThreadRequest {
    explicit MainThreadRequest(support::GObjectPtr<WebKitURISchemeRequest> r) : request(std::move(r)) {}
    MainThreadRequest(const MainThreadRequest&) = delete;
    MainThreadRequest& operator=(const MainThreadRequest&) = delete;
    ~MainThreadRequest() {
        if (!on_main_thread()) (void)request.release();
    }
    support::GObjectPtr<WebKitURISchemeRequest> request;
};

}  // namespace

PendingCall::PendingCall(std::weak_ptr<AppState> app, std::weak_ptr<WindowState> window,
                         WebKitURISchemeRequest* request, std::string allow_origin)
    : app_(std::move(app)),
      had_window_(!window.expired()),
      window_(std::move(window)),
      request_(support::GObjectPtr<WebKitURISchemeRequest>::ref(request)),
      allow_origin_(std::move(allow_origin)) {}

PendingCall::~PendingCall() {
    if (!request_ || on_main_thread()) return;
    auto request = std::make_shared<MainThreadRequest>(std::move(request_));
    (void)post_to_main(app_.lock(), [request = std::move(request)] { request->request.reset(); });
}

void PendingCall::finish(bool ok, std::string json_text) {
    if (!request_) return;
    auto request = std::move(request_);
    // A page whose window has gone has nobody left to read the answer.
    if (had_window_) {
        auto window = window_.lock();
        if (!window || !window->alive.load()) return;
    }
    HeaderList headers{{"Access-Control-Allow-Origin", allow_origin_}, {"Cache-Control", "no-store"}};
    if (carried_ != nullptr && !carried_->empty()) {
        std::string prefix = carried_events_text(*carried_);
        carried_->clear();
        headers.emplace_back(kCarriedEventsHeader, std::to_string(prefix.size()));
        headers.emplace_back("Access-Control-Expose-Headers", kCarriedEventsHeader);
        json_text.insert(0, prefix);
    }
    finish_request(request.get(), ok ? 200 : 400, "application/json", std::move(json_text), headers);
}

Reply reply_for(std::shared_ptr<PendingCall> call) {
    return Reply([call = std::move(call)](bool ok, std::string json_text) mutable {
        if (on_main_thread()) {
            call->finish(ok, std::move(json_text));
            return;
        }
        auto app = call->app().lock();
        auto posted =
            post_to_main(app, [call, ok, text = std::move(json_text)]() mutable { call->finish(ok, std::move(text)); });
        (void)posted;  // no loop, no page to answer
    });
}

}  // namespace loom::detail
