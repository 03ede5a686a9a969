/*
 * Checks which command names the dispatcher claims and how it treats a call. Name tests compare
 * the dispatcher's own list with a written-out set and try near misses. Call tests build an
 * Invocation whose reply writes into a local Answer, then look at that Answer straight after
 * invoke_dispatcher returns. An unclaimed call must come back with its reply still open.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <loom/invoke.hpp>

#include "dispatcher.hpp"

namespace shell {
namespace {

TEST(Dispatcher, MatchesExactNamesOnly) {
    const std::set<std::string_view> handled = {
        "tts_available",
        "tts_speak",
        "tts_stop",
        "talvo_gate_open",
        "talvo_gate_show",
        "talvo_app_ready",
        "talvo_open_app_window",
        "talvo_window_ctl",
        "talvo_open_window",
        "talvo_update_begin",
        "talvo_update_chunk",
        "talvo_update_install",
        "talvo_signin_state",
        "talvo_signin_mint",
        "talvo_signin_share",
        "talvo_signin_forget",
        "talvo_signin_forget_here",
    };
    for (auto name : handled) EXPECT_TRUE(is_dispatched_command(name)) << name;

    const auto names = dispatched_command_names();
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()), handled);
    // The set comparison above would hide a name listed twice; comparing sizes exposes it.
    EXPECT_EQ(names.size(), handled.size());

    // Variants in case, spacing, length and separator guard against loose matching, such as
    // accepting a prefix or trimming white space.
    for (std::string_view name : {
             "TTS_STOP",
             "Tts_stop",
             "tts_stop ",
             " tts_stop",
             "tts_sto",
             "tts_stopp",
             "tts-stop",
             "tts_stop\n",
             "",
             "talvo_signin_forget_her",
             "talvo_signin_forget_here_",
             "talvo_gate",
             "bexa_set_options",
             "bexa_devtools",
             "bexa_private_window",
             "loom.subscribe",
         }) {
        EXPECT_FALSE(is_dispatched_command(name)) << '"' << name << '"';
    }
    // The length of 9 keeps the trailing zero byte in the view. Without it the view would stop at
    // tts_stop, which is a handled name.
    EXPECT_FALSE(is_dispatched_command(std::string_view("tts_stop\0", 9)));
}

struct Answer {
    // Counting tells a call with no reply from one that was rejected, since ok is false in both
    // cases.
    int count = 0;
    bool ok = false;
    std::string json;
};

// The reply handler keeps a reference to the answer, which must outlive the returned call. Tests
// declare the answer first because destroying an unanswered reply also runs the handler.
loom::Invocation call_of(std::string command, Answer& answer) {
    return loom::Invocation{
        .command = std::move(command),
        .args = nlohmann::json::object(),
        .window = loom::Window(nullptr),
        .app = loom::App(nullptr),
        .reply = loom::Reply([&answer](bool ok, std::string json) {
            ++answer.count;
            answer.ok = ok;
            answer.json = std::move(json);
        }),
    };
}

// An unknown name leaves the call to the framework untouched: no reply, so
// that the framework can send its own unknown-command error.
TEST(Dispatcher, UnknownNameIsNotTakenNorAnswered) {
    for (const char* name : {"bexa_set_options", "tts_stop ", "nothing"}) {
        Answer answer;
        auto call = call_of(name, answer);
        EXPECT_FALSE(invoke_dispatcher(call)) << name;
        EXPECT_EQ(answer.count, 0) << name;
        EXPECT_FALSE(call.reply.answered()) << name;
        EXPECT_EQ(call.command, name);
        call.reply.reject("cleanup");  // what the framework does next
    }
}

// A command that runs at once has replied before the dispatcher returns.
TEST(Dispatcher, AtOnceCommandRepliesBeforeReturning) {
    Answer answer;
    auto call = call_of("tts_available", answer);
    ASSERT_TRUE(invoke_dispatcher(call));
    EXPECT_EQ(answer.count, 1);
    EXPECT_TRUE(answer.ok);
    const auto reply = nlohmann::json::parse(answer.json);
    // Only the type is checked, so the test passes whether the command reports true or false.
    EXPECT_TRUE(reply.is_boolean()) << answer.json;
}

}  // namespace
}  // namespace shell
