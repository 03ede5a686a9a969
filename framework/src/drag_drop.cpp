#include "drag_drop.hpp"

#include <nlohmann/json.hpp>

#include "app_state.hpp"
#include "events.hpp"
#include "json_text.hpp"

namespace loom::detail {
namespace {

constexpr const char* kUriList = "text/uri-list";

// Set between our drop request and its data: the engine asks for drag data
// on every motion too, and those answers stay the engine's.
constexpr const char* kAwaitingKey = "loom-awaiting-drop";

bool offers_uri_list(GdkDragContext* context) {
    GdkAtom uri_list = gdk_atom_intern_static_string(kUriList);
    for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
    }
    return false;
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
    if (!offers_uri_list(context)) return FALSE;  // text and the like stay the page's
    // A drag that started in this process (a link or image of the page) is
    // the page's: only files from elsewhere are ours.
    if (gtk_drag_get_source_widget(context) != nullptr) return FALSE;
    g_object_set_data(G_OBJECT(widget), kAwaitingKey, GINT_TO_POINTER(1));
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriList), time);
    return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint,
                           guint time, gpointer user_data) {
    if (g_object_get_data(G_OBJECT(widget), kAwaitingKey) == nullptr) return;
    g_object_set_data(G_OBJECT(widget), kAwaitingKey, nullptr);
    g_signal_stop_emission_by_name(widget, "drag-data-received");

    support::GStrvPtr uris(gtk_selection_data_get_uris(data));
    std::vector<std::string> paths = dropped_paths(uris.get());
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    if (paths.empty()) return;

    auto& window = *static_cast<WindowState*>(user_data);
    WindowEvent event{WindowEvent::Kind::FilesDropped};
    event.paths = paths;
    event.x = x;
    event.y = y;
    notify_window(window, event);

    nlohmann::json payload = {{"paths", paths}, {"position", {{"x", x}, {"y", y}}}};
    deliver_to_window(window, kFilesDroppedEvent, json_text(payload));
}

}  // namespace

std::vector<std::string> dropped_paths(const char* const* uris) {
    std::vector<std::string> paths;
    if (uris == nullptr) return paths;
    for (const char* const* u = uris; *u != nullptr; ++u) {
        support::GCharPtr path(g_filename_from_uri(*u, nullptr, nullptr));
        if (path) paths.emplace_back(path.get());
    }
    return paths;
}

void connect_file_drop(WindowState& window) {
    GObject* view = G_OBJECT(window.webview);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), &window);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), &window);
}

}  // namespace loom::detail
