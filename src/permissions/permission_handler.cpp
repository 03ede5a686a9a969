#include "permissions/permission_handler.hpp"

#include <memory>

#include <webkit2/webkit2.h>

#include "permissions/permission_rules.hpp"

namespace shell {
namespace {

using AllowedHost = std::optional<std::string>;

PermissionKind kind_of(WebKitPermissionRequest* request) {
    GType type = G_OBJECT_TYPE(request);
    if (g_type_is_a(type, WEBKIT_TYPE_GEOLOCATION_PERMISSION_REQUEST)) return PermissionKind::Geolocation;
    if (g_type_is_a(type, WEBKIT_TYPE_USER_MEDIA_PERMISSION_REQUEST)) return PermissionKind::UserMedia;
    return PermissionKind::Other;
}

gboolean permission_request_policy(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    const auto* allowed_host = static_cast<const AllowedHost*>(data);
    const gchar* uri = webkit_web_view_get_uri(view);
    std::optional<std::string> top_uri;
    if (uri) top_uri.emplace(uri);
    if (decide_permission(top_uri, *allowed_host, kind_of(request))) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    return TRUE;  // answered here: the engine's default handling must not run
}

void release_allowed_host(gpointer data, GClosure*) {
    std::unique_ptr<AllowedHost> owned(static_cast<AllowedHost*>(data));
}

}  // namespace

void connect_permission_handler(WebKitWebView* view, std::optional<std::string> allowed_host) {
    auto copy = std::make_unique<AllowedHost>(std::move(allowed_host));
    // The connection owns the copy from here on and frees it in the notify.
    g_signal_connect_data(view, "permission-request", G_CALLBACK(permission_request_policy), copy.release(),
                          release_allowed_host, static_cast<GConnectFlags>(0));
}

}  // namespace shell
