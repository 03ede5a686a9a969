#include "dispatcher.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "commands.hpp"

namespace shell {
namespace {

using AtOnce = Reply (*)(loom::Invocation&);
using TaskCommand = loom::Task (*)(loom::Invocation);

// Exactly one of the two is set.
struct Command {
    std::string_view name;
    AtOnce at_once = nullptr;
    TaskCommand task = nullptr;
};

constexpr Command at_once(std::string_view name, AtOnce fn) { return {name, fn, nullptr}; }
constexpr Command task(std::string_view name, TaskCommand fn) { return {name, nullptr, fn}; }

constexpr std::array kCommands = {
    at_once("tts_available", tts_available),
    at_once("tts_speak", tts_speak),
    at_once("tts_stop", tts_stop),
    at_once("talvo_gate_open", talvo_gate_open),
    at_once("talvo_gate_show", talvo_gate_open),
    at_once("talvo_app_ready", talvo_app_ready),
    at_once("talvo_open_app_window", talvo_open_app_window),
    task("talvo_window_ctl", talvo_window_ctl),
    task("talvo_open_window", talvo_open_window),
    at_once("talvo_update_begin", talvo_update_begin),
    at_once("talvo_update_chunk", talvo_update_chunk),
    at_once("talvo_update_install", talvo_update_install),
    at_once("talvo_signin_state", talvo_signin_state),
    task("talvo_signin_mint", talvo_signin_mint),
    task("talvo_signin_share", talvo_signin_share),
    task("talvo_signin_forget", talvo_signin_forget),
    task("talvo_signin_forget_here", talvo_signin_forget_here),
};

constexpr auto kNames = [] {
    std::array<std::string_view, kCommands.size()> names{};
    for (std::size_t i = 0; i < kCommands.size(); ++i) names[i] = kCommands[i].name;
    return names;
}();

const Command* find_command(std::string_view name) {
    auto it = std::find_if(kCommands.begin(), kCommands.end(), [name](const Command& c) { return c.name == name; });
    return it == kCommands.end() ? nullptr : &*it;
}

}  // namespace

bool is_dispatched_command(std::string_view name) { return find_command(name) != nullptr; }

std::span<const std::string_view> dispatched_command_names() { return kNames; }

bool invoke_dispatcher(loom::Invocation& call) {
    const Command* command = find_command(call.command);
    if (command == nullptr) return false;
    if (command->at_once != nullptr) {
        auto result = command->at_once(call);
        call.reply.send(result);
    } else {
        loom::spawn(command->task(std::move(call)));
    }
    return true;
}

}  // namespace shell
