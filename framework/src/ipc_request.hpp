// One page call waiting for its reply. The request object belongs to the
// engine and lives on the main thread; the Reply that answers it may be
// answered, moved and dropped on any thread.
#pragma once

#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include <loom/invoke.hpp>

#include <support/gobject_ptr.hpp>
#include "carried_events.hpp"

namespace loom::detail {

struct AppState;
struct WindowState;

class PendingCall {
public:
    PendingCall(std::weak_ptr<AppState> app, std::weak_ptr<WindowState> window, WebKitURISchemeRequest* request,
                std::string allow_origin);
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;
    ~PendingCall();

    // Main thread. Status 200 with the JSON value, or 400 with the error
    // text as a JSON string.
    void finish(bool ok, std::string json_text);

    const std::weak_ptr<AppState>& app() const { return app_; }

    // Main thread. While set, a reply given on the main thread takes these
    // events along, in front of its value (carried_events.hpp).
    void carry(CarriedEvents* events) { carried_ = events; }

private:
    std::weak_ptr<AppState> app_;
    bool had_window_;  // calls from no window of ours are answered all the same
    std::weak_ptr<WindowState> window_;
    support::GObjectPtr<WebKitURISchemeRequest> request_;
    std::string allow_origin_;
    CarriedEvents* carried_ = nullptr;
};

// A Reply whose answer reaches the page from whatever thread gives it.
Reply reply_for(std::shared_ptr<PendingCall> call);

}  // namespace loom::detail
