// The engine's script message channel with reply, as both sides of the
// channel benchmark register it: "raw" echoes a small message and answers a
// bulk string ({data: "..."}) with its length.
#pragma once

#include <cstring>

#include <webkit2/webkit2.h>

#include <support/gobject_ptr.hpp>

namespace bench {

inline gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer) {
    using support::GCharPtr;
    using support::GObjectPtr;
    auto data = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, "data"));
    if (!jsc_value_is_string(data.get())) {
        webkit_script_message_reply_return_value(reply, message);
        return TRUE;
    }
    GCharPtr text(jsc_value_to_string(data.get()));
    auto size = GObjectPtr<JSCValue>::adopt(
        jsc_value_new_number(jsc_value_get_context(message), static_cast<double>(std::strlen(text.get()))));
    webkit_script_message_reply_return_value(reply, size.get());
    return TRUE;
}

inline void add_script_echo(WebKitWebView* view) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "raw", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::raw", G_CALLBACK(on_script_message), nullptr);
}

}  // namespace bench
