// Round trips of the command channel beside the engine's own script message
// channel with reply, in one page of one run: a cheap command (median and
// p99 over many calls) and bulk strings page -> native (throughput).
//
//   loom_bench URL     loads the benchmark page (bench_page.html, served by
//                      run_bench.py cross-origin isolated, so that the page's
//                      clock has 20 us steps instead of 1 ms), prints the
//                      page's numbers as one JSON object and exits
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include <loom/loom.hpp>

namespace {

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using ValuePtr = std::unique_ptr<JSCValue, Unref>;

// The engine's channel, answering as the commands do: a small message comes
// back as it is, a bulk string as its size.
gboolean on_raw_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
    ValuePtr data(jsc_value_object_get_property(message, "data"));
    if (!jsc_value_is_string(data.get())) {
        webkit_script_message_reply_return_value(reply, message);
        return TRUE;
    }
    std::unique_ptr<gchar, decltype(&g_free)> text(jsc_value_to_string(data.get()), g_free);
    ValuePtr size(jsc_value_new_number(jsc_value_get_context(message), static_cast<double>(std::strlen(text.get()))));
    webkit_script_message_reply_return_value(reply, size.get());
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: loom_bench URL\n");
        return 2;
    }
    const std::string address = argv[1];

    loom::Config config;
    config.product_name = "loom-bench";
    config.identifier = "example.loom.bench";
    loom::Capability cap;
    cap.identifier = "bench";
    cap.windows = {"main"};
    cap.remote_urls = {"https://app.talvo.example"};
    cap.permissions = {"allow-bench"};
    config.permission_rules = {{"allow-bench", {"ping", "sink", "done"}, false}};
    config.capabilities = {cap};

    auto code = loom::AppBuilder()
                    .command_handler([](loom::Invocation& call) {
                        if (call.command == "ping") {
                            call.reply.resolve(call.args);
                        } else if (call.command == "sink") {
                            auto data = call.required_string("data");
                            call.reply.send(data ? loom::Result<nlohmann::json>(data->size())
                                                 : loom::Result<nlohmann::json>(support::Unexpected(data.error())));
                        } else if (call.command == "done") {
                            std::printf("%s\n", call.args.dump(2).c_str());
                            std::fflush(stdout);
                            call.reply.resolve(nullptr);
                            (void)call.app.exit(call.args.contains("error") ? 1 : 0);
                        } else {
                            return false;
                        }
                        return true;
                    })
                    .setup([&address](loom::App& app) -> loom::Status {
                        loom::WindowParams params;
                        params.label = "main";
                        params.address = loom::ExternalUrl{address};
                        params.title = "loom bench";
                        auto window = app.build_window(std::move(params));
                        if (!window) return support::Unexpected(window.error());
                        return window->with_native_view([](WebKitWebView* view) {
                            WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
                            webkit_user_content_manager_register_script_message_handler_with_reply(content, "raw",
                                                                                                   nullptr);
                            g_signal_connect(content, "script-message-with-reply-received::raw",
                                             G_CALLBACK(on_raw_message), nullptr);
                        });
                    })
                    .run(std::move(config));
    if (!code) {
        std::fprintf(stderr, "loom_bench: %s\n", code.error().message.c_str());
        return 1;
    }
    return *code;
}
