#include "web_context.hpp"

#include <cerrno>
#include <string>

#include <glib/gstdio.h>

#include "app_scheme.hpp"
#include "app_state.hpp"
#include "ipc_scheme.hpp"
#include "origin.hpp"
#include "weak_holder.hpp"

namespace loom::detail {
namespace {

void fail_request(WebKitURISchemeRequest* request) {
    support::GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "the application has ended"));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void on_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto app = lock_weak_holder<AppState>(data);
    if (!app) return fail_request(request);
    serve_app_page(*app, request);
}

void on_ipc_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto app = lock_weak_holder<AppState>(data);
    if (!app) return fail_request(request);
    handle_ipc_request(*app, request);
}

bool usable_identifier(const std::string& id) {
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos;
}

Result<std::string> private_dir(const char* base, const std::string& id) {
    support::GCharPtr path(g_build_filename(base, id.c_str(), nullptr));
    // The directory holds the user's cookies: private to the user.
    if (g_mkdir_with_parents(path.get(), 0700) != 0) {
        return fail("cannot create " + std::string(path.get()) + ": " + g_strerror(errno));
    }
    return std::string(path.get());
}

}  // namespace

Status create_web_context(AppState& app, bool sandboxed) {
    const std::string& id = app.config.identifier;
    if (!usable_identifier(id)) return fail("invalid application identifier `" + id + "`");

    auto data_dir = private_dir(g_get_user_data_dir(), id);
    if (!data_dir) return support::Unexpected(data_dir.error());
    auto cache_dir = private_dir(g_get_user_cache_dir(), id);
    if (!cache_dir) return support::Unexpected(cache_dir.error());

    auto manager = support::GObjectPtr<WebKitWebsiteDataManager>::adopt(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir->c_str(), "base-cache-directory",
                     cache_dir->c_str(), nullptr)));
    // Cookies stay between runs, so that a signed-in user stays signed in.
    support::GCharPtr cookies(g_build_filename(data_dir->c_str(), "cookies.sqlite", nullptr));
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                                 cookies.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

    app.context =
        support::GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    WebKitWebContext* context = app.context.get();
    // Off by default in this API. Web processes show remote pages and their
    // frames of other origins: each runs in namespaces of its own with only
    // what the engine binds in. Before any web process exists.
    webkit_web_context_set_sandbox_enabled(context, sandboxed ? TRUE : FALSE);

    // Both schemes before the first web view: the engine reads the security
    // settings when it starts a web process. Without "secure" a page's fetch
    // never reaches the handler; "CORS-enabled" lets the page read replies
    // that carry Access-Control-Allow-Origin.
    const std::string app_scheme(kAppScheme);
    const std::string ipc_scheme(kIpcScheme);
    auto self = app.self.lock();
    webkit_web_context_register_uri_scheme(context, app_scheme.c_str(), on_app_scheme, new_weak_holder(self),
                                           free_weak_holder<AppState>);
    webkit_web_context_register_uri_scheme(context, ipc_scheme.c_str(), on_ipc_scheme, new_weak_holder(self),
                                           free_weak_holder<AppState>);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    for (const std::string* scheme : {&app_scheme, &ipc_scheme}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme->c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme->c_str());
    }
    // Built-in pages count as the local context of the permission tables, so
    // no web page may show one (in a frame, or by navigating to it): only the
    // application loads them, into a window.
    webkit_security_manager_register_uri_scheme_as_display_isolated(security, app_scheme.c_str());
    return ok();
}

}  // namespace loom::detail
