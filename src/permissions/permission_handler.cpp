#include "permissions/permission_handler.hpp"

#include <memory>

#include <webkit2/webkit2.h>

#include "permissions/permission_rules.hpp"

namespace shell {
namespace {

struct PolicyData {
    loom::WeakWindow window;
    std::optional<std::string> allowed_host;
};

PermissionKind kind_of(WebKitPermissionRequest* request) {
    GType type = G_OBJECT_TYPE(request);
    if (g_type_is_a(type, WEBKIT_TYPE_GEOLOCATION_PERMISSION_REQUEST)) return PermissionKind::Geolocation;
    if (g_type_is_a(type, WEBKIT_TYPE_USER_MEDIA_PERMISSION_REQUEST)) return PermissionKind::UserMedia;
    return PermissionKind::Other;
}

std::optional<std::string> committed_address(const loom::WeakWindow& weak) {
    auto window = weak.lock();
    if (!window) return std::nullopt;
    auto address = window->url();
    if (!address) return std::nullopt;
    return std::move(*address);
}

gboolean permission_request_policy(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    const auto* policy = static_cast<const PolicyData*>(data);
    if (decide_permission(committed_address(policy->window), policy->allowed_host, kind_of(request))) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    return TRUE;  // answered here: the engine's default handling must not run
}

void release_policy_data(gpointer data, GClosure*) {
    std::unique_ptr<PolicyData> owned(static_cast<PolicyData*>(data));
}

}  // namespace

void connect_permission_handler(WebKitWebView* view, loom::WeakWindow window, std::optional<std::string> allowed_host) {
    auto data = std::make_unique<PolicyData>(PolicyData{std::move(window), std::move(allowed_host)});
    // The connection owns the data from here on and frees it in the notify.
    g_signal_connect_data(view, "permission-request", G_CALLBACK(permission_request_policy), data.release(),
                          release_policy_data, static_cast<GConnectFlags>(0));
}

}  // namespace shell
