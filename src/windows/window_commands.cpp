#include "windows/window_commands.hpp"
#include "windows/open_error_texts.hpp"

#include <array>
#include <utility>

#include "page/init_script.hpp"
#include "page/panel_address.hpp"
#include "windows/window_label.hpp"

namespace shell {

std::optional<WindowOp> window_op_from(std::string_view op) {
    static constexpr std::array<std::pair<std::string_view, WindowOp>, 7> kOps{{
        {"size", WindowOp::Size},
        {"close", WindowOp::Close},
        {"front", WindowOp::Front},
        {"framed", WindowOp::Framed},
        {"frameless", WindowOp::Frameless},
        {"maximize", WindowOp::Maximize},
        {"fullscreen", WindowOp::Fullscreen},
    }};
    for (const auto& [name, value] : kOps) {
        if (name == op) return value;
    }
    return std::nullopt;
}

loom::Status perform_window_op(const loom::Window& window, WindowOp op, WindowSize size) {
    switch (op) {
        case WindowOp::Size: {
            // A full-screen or maximised window would not take the new size.
            (void)window.set_fullscreen(false);
            (void)window.unmaximize();
            auto resized = window.set_size(size.width, size.height);
            if (!resized) return resized;
            (void)window.center();
            return loom::ok();
        }
        case WindowOp::Close:
            return window.close();
        case WindowOp::Front:
            (void)window.show();
            return window.focus();
        case WindowOp::Framed:
            return window.set_decorations(true);
        case WindowOp::Frameless:
            return window.set_decorations(false);
        case WindowOp::Maximize:
            return window.maximize();
        case WindowOp::Fullscreen:
            return window.set_fullscreen(true);
    }
    return loom::ok();
}

loom::WindowParams panel_window_params(std::string label, const url::Url& address,
                                       const std::optional<std::string>& title, WindowSize size) {
    loom::WindowParams params;
    params.label = std::move(label);
    params.address = loom::ExternalUrl{address.href()};
    params.title = title.value_or(std::string(default_window_title));
    params.width = size.width;
    params.height = size.height;
    params.min_width.reset();
    params.min_height.reset();
    params.maximized = false;
    params.visible = true;
    params.focused = true;
    // Always the built-in start address, whatever this process started with.
    const auto& start = parsed_panel_start_url();
    params.init_script = init_script(start ? std::string_view(start->href()) : PANEL_START_URL, std::nullopt);
    params.file_drop = true;
    return params;
}

Reply window_ctl(const loom::Invocation& call) {
    auto window = call.calling_window();
    if (!window) return support::Unexpected(window.error());
    auto op = call.required_string("op");
    if (!op) return support::Unexpected(op.error());
    auto width = call.optional_number("width");
    if (!width) return support::Unexpected(width.error());
    auto height = call.optional_number("height");
    if (!height) return support::Unexpected(height.error());

    auto which = window_op_from(*op);
    if (!which) return loom::fail("talvo_window_ctl: unknown op");
    auto done = perform_window_op(*window, *which, resize_size(*width, *height));
    if (!done) return support::Unexpected(done.error());
    return nlohmann::json(nullptr);
}

Reply open_window(const loom::Invocation& call) {
    auto address = call.required_string("url");
    if (!address) return support::Unexpected(address.error());
    auto width = call.optional_number("width");
    if (!width) return support::Unexpected(width.error());
    auto height = call.optional_number("height");
    if (!height) return support::Unexpected(height.error());
    auto label = call.optional_string("label");
    if (!label) return support::Unexpected(label.error());
    auto title = call.optional_string("title");
    if (!title) return support::Unexpected(title.error());

    auto target = panel_target(*address);
    if (!target) return loom::fail(open_window_error_text(target.error()));

    std::string window_label = panel_window_label(*label);
    if (auto existing = call.app.get_window(window_label)) {
        (void)existing->show();
        (void)existing->focus();
        return nlohmann::json(nullptr);
    }
    // Another window with this label may appear between the look-up and the
    // build; the build then fails and its text is the reply.
    auto built = call.app.build_window(
        panel_window_params(std::move(window_label), *target, *title, new_window_size(*width, *height)));
    if (!built) return support::Unexpected(built.error());
    (void)built->focus();
    return nlohmann::json(nullptr);
}

loom::Task talvo_window_ctl(loom::Invocation call) {
    call.reply.send(window_ctl(call));
    co_return;
}

loom::Task talvo_open_window(loom::Invocation call) {
    call.reply.send(open_window(call));
    co_return;
}

}  // namespace shell
