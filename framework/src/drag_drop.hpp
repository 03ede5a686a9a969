// The framework's own file drag-and-drop: dropped files become a window
// event and the page event "loom://files-dropped" instead of the engine's
// default (which would open the file in the web view).
#pragma once

#include <string>
#include <vector>

namespace loom::detail {

struct WindowState;

inline constexpr const char* kFilesDroppedEvent = "loom://files-dropped";

// Main thread, on a window whose web view exists.
void connect_file_drop(WindowState& window);

// Local file paths of a text/uri-list; other addresses are left out.
std::vector<std::string> dropped_paths(const char* const* uris);

}  // namespace loom::detail
