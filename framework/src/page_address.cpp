#include "page_address.hpp"

#include "app_state.hpp"
#include "origin.hpp"

namespace loom::detail {
namespace {

std::string main_resource_address(WebKitWebView* view) {
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    const char* uri = resource != nullptr ? webkit_web_resource_get_uri(resource) : nullptr;
    return uri != nullptr ? std::string(uri) : std::string("about:blank");
}

void set_committed_address(WindowState& w, std::string address) {
    w.committed_origin = origin_of_address(address);
    w.committed_address = std::move(address);
}

}  // namespace

void load_page(WindowState& w, const std::string& address) {
    // The web view takes the new address at once, before the engine has
    // even started the load.
    w.own_load_requested = true;
    w.load_pending = true;
    webkit_web_view_load_uri(w.webview, address.c_str());
}

void page_load_changed(WindowState& w, WebKitLoadEvent event) {
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            w.own_load_requested = false;
            w.load_pending = true;
            break;
        case WEBKIT_LOAD_REDIRECTED:
            break;
        case WEBKIT_LOAD_COMMITTED: {
            // At the commit the web view's address is the committed one,
            // unless a load we asked for is still waiting to start: then it
            // is that load's, and the document committing now (about to give
            // way to ours) is known by its main resource.
            const char* uri = webkit_web_view_get_uri(w.webview);
            set_committed_address(w, w.own_load_requested || uri == nullptr ? main_resource_address(w.webview) : uri);
            w.load_pending = false;
            break;
        }
        case WEBKIT_LOAD_FINISHED:
            // Also the end of a load that failed before it committed.
            w.load_pending = false;
            break;
    }
}

void page_address_changed(WindowState& w) {
    // Without a load in between, the address moves by a same-document
    // navigation (history.pushState, a fragment) ...
    if (w.load_pending || w.own_load_requested) return;
    const char* uri = webkit_web_view_get_uri(w.webview);
    if (uri == nullptr) return;
    // ... which never leaves the origin. A new origin here is a load the
    // engine asked for itself (its error page after a failed load) and has
    // not started yet.
    if (origin_of_address(uri) != w.committed_origin) return;
    w.committed_address = uri;
}

const std::string& committed_origin(const WindowState& w) { return w.committed_origin; }

}  // namespace loom::detail
