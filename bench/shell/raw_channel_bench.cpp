// The engine's bare message channel, for comparison with the shell's whole
// update path: a web view whose page POSTs the same strings to a custom
// scheme whose handler reads the body and answers "null", nothing more.
//
//   raw_channel_bench PAGE.html
//
// The page is served as benchraw://local/page; it POSTs each string to
// benchraw://local/sink and its results (a JSON text) to
// benchraw://local/result, which this program prints to stdout and exits.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using GRef = std::unique_ptr<T, GObjectUnref>;

struct BytesUnref {
    void operator()(GBytes* b) const { g_bytes_unref(b); }
};

std::string g_page;
int g_exit = 1;

std::string read_body(WebKitURISchemeRequest* request) {
    std::string out;
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);  // transfer full
    if (!body) return out;
    GRef<GInputStream> owned(body);
    char buffer[1 << 16];
    for (;;) {
        gssize n = g_input_stream_read(body, buffer, sizeof buffer, nullptr, nullptr);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

void answer(WebKitURISchemeRequest* request, const std::string& text, const char* type) {
    std::unique_ptr<GBytes, BytesUnref> bytes(g_bytes_new(text.data(), text.size()));
    GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GRef<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_content_type(response.get(), type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path == "/page") {
        answer(request, g_page, "text/html");
    } else if (path == "/sink") {
        (void)read_body(request);  // the whole body, as a command handler has to read it
        answer(request, "null", "application/json");
    } else if (path == "/result") {
        std::string body = read_body(request);
        std::fwrite(body.data(), 1, body.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        answer(request, "null", "application/json");
        g_exit = 0;
        gtk_main_quit();
    } else {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PAGE.html\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    g_page = text.str();

    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_get_default();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "benchraw");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "benchraw");
    webkit_web_context_register_uri_scheme(context, "benchraw", on_request, nullptr, nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);  // owned by GTK's toplevel list
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "benchraw://local/page");
    gtk_widget_show_all(window);
    gtk_main();
    return g_exit;
}
