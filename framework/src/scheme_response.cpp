/*
 * Answers a scheme request from a body held in memory. bytes_of hands the string to GLib, a stream
 * reads those bytes and the response wraps the stream. The local pointers drop their references on
 * return, and delete_string frees the body with the last one.
 */
#include "scheme_response.hpp"

#include <memory>

#include <libsoup/soup.h>

#include <support/gobject_ptr.hpp>

namespace loom::detail {
namespace {

void delete_string(gpointer data) { std::default_delete<std::string>()(static_cast<std::string*>(data)); }

// The body moves into the stream without a copy (replies can be megabytes).
support::GBytesPtr bytes_of(std::string body) {
    // On the heap the string object stays put, so the data pointer stays valid even for a short
    // string stored inside the object itself.
    auto owned = std::make_unique<std::string>(std::move(body));
    const char* data = owned->data();
    const gsize size = owned->size();
    return support::GBytesPtr(g_bytes_new_with_free_func(data, size, delete_string, owned.release()));
}

}  // namespace

void finish_request(WebKitURISchemeRequest* request, unsigned status, std::string_view content_type, std::string body,
                    const HeaderList& headers) {
    // Taken before the body is moved away on the next line.
    const auto length = static_cast<gint64>(body.size());
    auto bytes = bytes_of(std::move(body));
    auto stream = support::GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response =
        support::GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), status, soup_status_get_phrase(status));
    // The C call needs a terminated string, which a string_view does not promise.
    const std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    if (!headers.empty()) {
        SoupMessageHeaders* list = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        // Appending keeps repeated names, so a header may be listed more than once.
        for (const auto& [name, value] : headers) soup_message_headers_append(list, name.c_str(), value.c_str());
        // The response takes ownership of the header list.
        webkit_uri_scheme_response_set_http_headers(response.get(), list);
    }
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace loom::detail
