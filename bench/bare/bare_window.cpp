// The floor of the benchmarks: one GTK window with one web view and nothing
// of the framework or the shell around it.
//
//   bare_window [--channel] [--sandbox] URL
//
// Plain, it loads URL and waits, as the start-up benchmark's floor (the page
// itself reports its load event, as it does in the shell).
// --channel: the engine's bare transports, for the page to compare with the
// command channel. The custom scheme bare-ipc is registered secure and
// CORS-enabled, as the framework registers its own; its handler reads the
// POST body into one kept buffer exactly as the command channel reads its
// bodies (the framework's own reader, compiled in) and answers:
//   bare-ipc://localhost/echo   the body as it came
//   bare-ipc://localhost/sink   the body's length in bytes
//   bare-ipc://localhost/done   prints the body to stdout and exits 0
// and the script message channel with reply of script_echo.hpp.
// --sandbox: the engine's web-process sandbox on, to match a shell that
// turns it on.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <support/gobject_ptr.hpp>
#include "request_body.hpp"
#include "script_echo.hpp"

namespace {

using support::GBytesPtr;
using support::GErrorPtr;
using support::GObjectPtr;

int g_exit = 1;

void answer(WebKitURISchemeRequest* request, std::string body) {
    const auto length = static_cast<gint64>(body.size());
    auto owned = std::make_unique<std::string>(std::move(body));
    GBytesPtr bytes(g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer p) { std::default_delete<std::string>()(static_cast<std::string*>(p)); }, owned.get()));
    owned.release();
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& reader = *static_cast<loom::detail::RequestBody*>(data);
    const std::string_view path = webkit_uri_scheme_request_get_path(request);
    auto stream = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    auto body = reader.read(stream.get());
    reader.release_large_when_idle();
    stream.reset();
    if (!body) {
        GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "body not readable"));
        return webkit_uri_scheme_request_finish_error(request, error.get());
    }
    if (path == "/echo") return answer(request, std::string(*body));
    if (path == "/sink") return answer(request, std::to_string(body->size()));
    if (path == "/done") {
        std::fwrite(body->data(), 1, body->size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        answer(request, "null");
        g_exit = 0;
        gtk_main_quit();
        return;
    }
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

}  // namespace

int main(int argc, char** argv) {
    bool channel = false;
    bool sandbox = false;
    const char* address = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--channel") == 0) {
            channel = true;
        } else if (std::strcmp(argv[i], "--sandbox") == 0) {
            sandbox = true;
        } else if (address == nullptr && argv[i][0] != '-') {
            address = argv[i];
        } else {
            address = nullptr;
            break;
        }
    }
    if (address == nullptr) {
        std::fprintf(stderr, "usage: bare_window [--channel] [--sandbox] URL\n");
        return 2;
    }

    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_get_default();
    // Before the first web view: the engine reads these as it starts a web process.
    if (sandbox) webkit_web_context_set_sandbox_enabled(context, TRUE);
    loom::detail::RequestBody reader;
    if (channel) {
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        webkit_security_manager_register_uri_scheme_as_secure(security, "bare-ipc");
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare-ipc");
        webkit_web_context_register_uri_scheme(context, "bare-ipc", on_request, &reader, nullptr);
    }

    // The shell's main window: 1280x800, maximised.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);  // owned by GTK's list of toplevels
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_window_maximize(GTK_WINDOW(window));
    GtkWidget* view = webkit_web_view_new_with_context(context);
    if (channel) bench::add_script_echo(WEBKIT_WEB_VIEW(view));
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address);
    gtk_widget_show_all(window);
    gtk_main();
    return channel ? g_exit : 0;
}
