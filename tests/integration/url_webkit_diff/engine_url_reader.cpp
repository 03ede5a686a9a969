/*
 * Loads a blank page in an offscreen WebKit view, runs one script over all inputs and turns its
 * JSON answer into readings. WebKit works asynchronously, so read_in_engine() runs a main loop,
 * and the callbacks record what happened in a shared Session before they quit that loop. The page
 * must have finished loading before the script is sent. Any failure, from a missing display to a
 * single malformed item, gives an error instead of a partial list.
 */
#include "engine_url_reader.hpp"

#include <memory>
#include <optional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>
#include <support/gobject_ptr.hpp>

namespace url_diff {
namespace {

using support::GCharPtr;
using support::GErrorPtr;
using support::GMainLoopPtr;
using support::GObjectPtr;

// GTK itself holds a reference to a toplevel window, so dropping ours would not end it; destroying
// it also takes down the view inside.
struct WidgetDestroy {
    void operator()(GtkWidget* w) const { gtk_widget_destroy(w); }
};

// Ties a handler to a scope. It must be destroyed before the instance it is connected to, and a
// copy would disconnect the same id twice.
class SignalConnection {
public:
    SignalConnection(gpointer instance, const char* signal, GCallback handler, gpointer data)
        : instance_(instance), id_(g_signal_connect(instance, signal, handler, data)) {}
    ~SignalConnection() { g_signal_handler_disconnect(instance_, id_); }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;

private:
    gpointer instance_;
    gulong id_;
};

// Removes the timer on scope exit unless it has fired. GLib complains about removing a source that
// is already gone, so the callback has to report through expired().
class TimeoutSource {
public:
    TimeoutSource(unsigned seconds, GSourceFunc callback, gpointer data)
        : id_(g_timeout_add_seconds(seconds, callback, data)) {}
    ~TimeoutSource() {
        if (id_ != 0) g_source_remove(id_);
    }
    void expired() { id_ = 0; }
    TimeoutSource(const TimeoutSource&) = delete;
    TimeoutSource& operator=(const TimeoutSource&) = delete;

private:
    guint id_;
};

// Where the callbacks leave their results for read_in_engine(). The script callback sets either
// answer or a non-empty failure, and the second wait relies on that to end.
struct Session {
    GMainLoopPtr loop{g_main_loop_new(nullptr, FALSE)};
    TimeoutSource* timeout = nullptr;
    bool loaded = false;
    bool timed_out = false;
    std::optional<std::string> answer;
    std::string failure;
};

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* session = static_cast<Session*>(data);
    // Earlier stages of the load arrive through the same signal and are passed over.
    if (event != WEBKIT_LOAD_FINISHED) return;
    session->loaded = true;
    g_main_loop_quit(session->loop.get());
}

gboolean on_timeout(gpointer data) {
    auto* session = static_cast<Session*>(data);
    session->timed_out = true;
    // Returning G_SOURCE_REMOVE makes GLib drop the source, so the id has to be cleared here.
    session->timeout->expired();
    g_main_loop_quit(session->loop.get());
    return G_SOURCE_REMOVE;
}

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
    auto* session = static_cast<Session*>(data);
    GError* raw_error = nullptr;
    // The finish call hands over a reference, so it is adopted without adding another. On failure
    // it returns null and fills raw_error, which GErrorPtr then frees.
    auto value = GObjectPtr<JSCValue>::adopt(
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
    GErrorPtr error(raw_error);
    if (!value) {
        session->failure = std::string("script failed: ") + (error ? error->message : "unknown error");
    } else if (!jsc_value_is_string(value.get())) {
        session->failure = "script gave no text";
    } else {
        GCharPtr text(jsc_value_to_string(value.get()));
        session->answer = text.get();
    }
    g_main_loop_quit(session->loop.get());
}

// Each reading is [true, href, host, hostname] or [false, error text].
constexpr const char* kReaderScript = R"js(
JSON.stringify(inputs.map((x) => {
  try {
    const u = new URL(x);
    return [true, u.href, u.host, u.hostname];
  } catch (e) {
    return [false, String(e)];
  }
}));
)js";

}  // namespace

// One timer covers both waits: if loading takes 30 of 90 seconds, the script has 60 left. The
// waits are loops over the session's flags, so a quit that belongs to something else just runs the
// main loop again.
support::Expected<std::vector<EngineReading>, std::string> read_in_engine(const std::vector<std::string>& inputs,
                                                                          unsigned timeout_seconds) {
    if (!gtk_init_check(nullptr, nullptr)) return support::Unexpected(std::string("no display for GTK"));

    Session session;
    TimeoutSource timeout(timeout_seconds, on_timeout, &session);
    session.timeout = &timeout;

    // Ephemeral: nothing of this run is written to disk.
    auto context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
    std::unique_ptr<GtkWidget, WidgetDestroy> window(gtk_offscreen_window_new());
    // A plain pointer, because the container takes over the new widget's floating reference and
    // the window then keeps it alive.
    GtkWidget* view = webkit_web_view_new_with_context(context.get());
    gtk_container_add(GTK_CONTAINER(window.get()), view);
    gtk_widget_show_all(window.get());
    SignalConnection load_changed(view, "load-changed", G_CALLBACK(on_load_changed), &session);

    // Returns before the page is loaded; the handler is already connected, so the finished event
    // cannot be missed.
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><title>url reader</title>", "about:blank");
    while (!session.loaded && !session.timed_out) g_main_loop_run(session.loop.get());
    if (session.timed_out) return support::Unexpected(std::string("the blank page did not load in time"));

    // A JSON array is also a valid JavaScript literal, so quotes, backslashes and control
    // characters reach the page as data. dump() throws if an input is not valid UTF-8.
    const std::string script = "const inputs = " + nlohmann::json(inputs).dump() + ";\n" + kReaderScript;
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, on_script_done, &session);
    while (!session.answer && session.failure.empty() && !session.timed_out) g_main_loop_run(session.loop.get());
    if (session.timed_out) return support::Unexpected(std::string("the page did not answer in time"));
    if (!session.answer) return support::Unexpected(session.failure);

    // With exceptions turned off, broken JSON gives a discarded value, which fails the array test
    // below.
    const auto answer = nlohmann::json::parse(*session.answer, nullptr, false);
    // Readings are matched to inputs by position alone, so a different count would pair them
    // wrongly.
    if (!answer.is_array() || answer.size() != inputs.size()) {
        return support::Unexpected(std::string("the page's answer is not one reading per input"));
    }
    std::vector<EngineReading> readings;
    readings.reserve(inputs.size());
    for (const auto& item : answer) {
        EngineReading r;
        if (!item.is_array() || item.empty() || !item[0].is_boolean()) {
            return support::Unexpected(std::string("malformed reading in the page's answer"));
        }
        r.ok = item[0].get<bool>();
        const auto all_texts = [&item] {
            for (std::size_t i = 1; i < item.size(); ++i) {
                if (!item[i].is_string()) return false;
            }
            return true;
        };
        // The flag and the length must fit together: [true, "x"] is malformed, as is [false]
        // without its error text. Checking the types first keeps get() from throwing.
        if (r.ok && item.size() == 4 && all_texts()) {
            r.href = item[1].get<std::string>();
            r.host = item[2].get<std::string>();
            r.hostname = item[3].get<std::string>();
        } else if (!r.ok && item.size() == 2 && all_texts()) {
            r.error = item[1].get<std::string>();
        } else {
            return support::Unexpected(std::string("malformed reading in the page's answer"));
        }
        readings.push_back(std::move(r));
    }
    return readings;
}

}  // namespace url_diff
