/*
 * Calls the talvo_open_app_window command directly with made-up arguments and checks the error it
 * returns. The calls carry a null window and application, so only inputs refused before either is
 * needed can be used here. One test pairs addresses with exact refusal texts, the other feeds
 * arguments that lack a usable url.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "build_hosts.hpp"
#include "command_call.hpp"
#include "commands.hpp"
#include "windows/open_error_texts.hpp"

namespace shell {
namespace {

using nlohmann::json;
using testing::with_hosts;

// Every refusal of talvo_open_app_window comes before the new process starts;
// the starting itself is covered end to end.
TEST(OpenAppWindow, RefusalsInTheOrderOfTheChecks) {
    // A bare host without a scheme counts as a bad address, while a complete URL fails as foreign
    // on its scheme as well as its host: plain http to the app host is refused too.
    const std::pair<json, const char*> cases[] = {
        {{{"url", "/app/brenvale"}}, "bad address"},
        {{{"url", with_hosts("{app}")}}, "bad address"},
        {{{"url", ""}}, "bad address"},
        {{{"url", with_hosts("http://{app}/app/brenvale")}}, "foreign host refused"},
        {{{"url", with_hosts("https://{other}/app/brenvale")}}, "foreign host refused"},
        {{{"url", with_hosts("https://x.{app}/")}}, "foreign host refused"},
        {{{"url", "data:text/html,hi"}}, "foreign host refused"},
        {{{"url", "file:///usr/bin"}}, "foreign host refused"},
    };
    for (const auto& [args, text] : cases) {
        auto call = testing::command_call("talvo_open_app_window", args);
        auto reply = talvo_open_app_window(call);
        ASSERT_FALSE(reply.has_value()) << args.dump();
        EXPECT_EQ(reply.error().message, text) << args.dump();
    }
    // No address in the table leads to this error, so its text is checked directly.
    EXPECT_EQ(open_app_window_error_text(PanelTargetError::NoPanelAddress), "talvo_open_app_window: no panel address");
}

TEST(OpenAppWindow, UrlIsARequiredText) {
    for (const json& args : {json::object(), json{{"url", nullptr}}, json{{"url", 1}}, json::array()}) {
        auto call = testing::command_call("talvo_open_app_window", args);
        auto reply = talvo_open_app_window(call);
        ASSERT_FALSE(reply.has_value()) << args.dump();
        // Only the mention of the argument's name is required, not the exact wording.
        EXPECT_NE(reply.error().message.find("url"), std::string::npos) << reply.error().message;
    }
}

}  // namespace
}  // namespace shell
