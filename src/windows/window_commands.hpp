// The window commands talvo_window_ctl and talvo_open_window (declared in
// commands.hpp) and the parts of them that need no running window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <loom/window.hpp>
#include <url/url.hpp>

#include "commands.hpp"
#include "page/panel_target.hpp"
#include "windows/window_sizes.hpp"

namespace shell {

// The Persian platform word.
inline constexpr std::string_view default_window_title = "\u062a\u0627\u0644\u0648\u0648";

enum class WindowOp { Size, Close, Front, Framed, Frameless, Maximize, Fullscreen };

// Exact, case-sensitive names; nothing is trimmed.
std::optional<WindowOp> window_op_from(std::string_view op);

// Carries out one op on a window; the reply is the result of the step that
// counts for that op.
loom::Status perform_window_op(const loom::Window& window, WindowOp op, WindowSize size);

// A further panel window: the built-in start address as its panel address,
// no boot language, no minimum size, focused, not maximised.
loom::WindowParams panel_window_params(std::string label, const url::Url& address,
                                       const std::optional<std::string>& title, WindowSize size);

// The commands' bodies; the tasks only hand their result to the reply.
Reply window_ctl(const loom::Invocation& call);
Reply open_window(const loom::Invocation& call);

}  // namespace shell
