/*
 * Checks the decisions taken from the command line and environment at start: which sign-in switch
 * applies, which address opens first, and which web engine variables get a default. The first two
 * are run as tables of argument lists, passed on as string views, with host names filled in by
 * with_hosts. The environment tests change variables of the whole process, so their fixture saves
 * and restores them around each test.
 */
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "build_hosts.hpp"
#include "page/panel_address.hpp"
#include "startup.hpp"

namespace shell {
namespace {

using testing::with_hosts;

// The views point into `args` and hold no text of their own, so `args` must outlive the result.
// Temporaries are fine only within the same full expression.
std::vector<std::string_view> views_of(const std::vector<std::string>& args) { return {args.begin(), args.end()}; }

std::optional<CliMode> mode_of(const std::vector<std::string>& args) { return cli_mode_for(views_of(args)); }

// A switch must match a whole argument exactly, in any position, even that of the program name.
// When both are given, the state switch wins in either order.
TEST(Startup, CommandLineSwitches) {
    struct Case {
        std::vector<std::string> args;
        std::optional<CliMode> mode;
        const char* why;
    } cases[] = {
        {{"talvo-brenvale"}, std::nullopt, "no switch"},
        {{"talvo-brenvale", "--talvo-signin-state"}, CliMode::State, "state"},
        {{"talvo-brenvale", "--talvo-signout"}, CliMode::SignOut, "sign-out"},
        {{"talvo-brenvale", "--talvo-signout", "--talvo-signin-state"}, CliMode::State, "state wins"},
        {{"talvo-brenvale", "--talvo-signin-state", "--talvo-signout"}, CliMode::State, "state wins, either order"},
        {{"talvo-brenvale", with_hosts("https://{app}/"), "x", "--talvo-signout"}, CliMode::SignOut, "any position"},
        {{"--talvo-signout"}, CliMode::SignOut, "as the program's own name"},
        {{"talvo-brenvale", "--talvo-signout=1"}, std::nullopt, "appended value"},
        {{"talvo-brenvale", "--TALVO-SIGNOUT"}, std::nullopt, "capitals"},
        {{"talvo-brenvale", "--talvo-signout "}, std::nullopt, "trailing space"},
        {{"talvo-brenvale", "--talvo-signin"}, std::nullopt, "prefix"},
        {{"talvo-brenvale", "-talvo-signout"}, std::nullopt, "one dash"},
        {{"talvo-brenvale", "\xff--talvo-signout"}, std::nullopt, "not UTF-8"},
        {{}, std::nullopt, "empty command line"},
    };
    for (const auto& c : cases) EXPECT_EQ(mode_of(c.args), c.mode) << c.why;
}

// Only the argument right after the program name is considered. It must be an https address whose
// host equals the app host, ignoring case; a port or user info is allowed. An accepted address is
// returned exactly as typed, and anything else gives the built-in one.
TEST(Startup, StartAddress) {
    const std::string builtin(PANEL_START_URL);
    struct Case {
        std::vector<std::string> args;
        std::string start;
        const char* why;
    } cases[] = {
        {{"talvo-brenvale"}, builtin, "no argument"},
        {{}, builtin, "no command line at all"},
        {{"talvo-brenvale", with_hosts("https://{app}/app/other?x=1#f")},
         with_hosts("https://{app}/app/other?x=1#f"),
         "app host"},
        {{"talvo-brenvale", with_hosts("https://{app}:8443/x")}, with_hosts("https://{app}:8443/x"), "port"},
        {{"talvo-brenvale", with_hosts("https://u:p@{app}/x")}, with_hosts("https://u:p@{app}/x"), "user info"},
        {{"talvo-brenvale", with_hosts("HTTPS://{APP}/App")}, with_hosts("HTTPS://{APP}/App"), "capitals as typed"},
        {{"talvo-brenvale", with_hosts("https://{app}/a b\"c\\")},
         with_hosts("https://{app}/a b\"c\\"),
         "kept as typed, not serialised"},
        {{"talvo-brenvale", with_hosts("https://{app}")}, with_hosts("https://{app}"), "no path"},
        {{"talvo-brenvale", with_hosts("https://{app}./x")}, builtin, "trailing dot is another host"},
        {{"talvo-brenvale", with_hosts("http://{app}/x")}, builtin, "http"},
        {{"talvo-brenvale", with_hosts("wss://{app}/x")}, builtin, "another scheme"},
        {{"talvo-brenvale", with_hosts("https://{other}/x")}, builtin, "other host"},
        {{"talvo-brenvale", with_hosts("https://sub.{app}/x")}, builtin, "sub-domain"},
        {{"talvo-brenvale", with_hosts("https://{domain}/x")}, builtin, "parent domain"},
        {{"talvo-brenvale", with_hosts("https://{app}.evil/x")}, builtin, "suffix"},
        {{"talvo-brenvale", with_hosts("{app}/x")}, builtin, "no scheme"},
        {{"talvo-brenvale", "not an address"}, builtin, "no address"},
        {{"talvo-brenvale", ""}, builtin, "empty argument"},
        {{"talvo-brenvale", with_hosts("https://{app}/\xff")}, builtin, "not UTF-8"},
        {{"talvo-brenvale", "--talvo-signout=1"}, builtin, "switch look-alike"},
        {{"talvo-brenvale", with_hosts("https://{other}/"), with_hosts("https://{app}/y")},
         builtin,
         "only the first argument counts"},
    };
    for (const auto& c : cases) EXPECT_EQ(start_address_for(views_of(c.args)), c.start) << c.why;
}

// Saves and restores the two variables around each case.
class WebEngineDefaults : public ::testing::Test {
protected:
    static constexpr const char* kNames[] = {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"};
    void SetUp() override {
        for (int i = 0; i < 2; ++i) {
            // The pointer from getenv may go stale once the environment changes, so the text is
            // copied.
            const char* v = std::getenv(kNames[i]);
            saved_[i] = v ? std::optional<std::string>(v) : std::nullopt;
        }
    }
    void TearDown() override {
        // Null removes the variable again, so one that was absent before the test does not come
        // back as an empty one.
        for (int i = 0; i < 2; ++i) set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    // setenv needs a real string, so null stands for removing the variable here.
    static void set(const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    static std::optional<std::string> get(const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    std::optional<std::string> saved_[2];
};

// Presence alone decides: empty text, "0" and bytes that are not UTF-8 all stay as they were, and
// only a missing variable becomes "1".
TEST_F(WebEngineDefaults, SetOnlyWhenAbsent) {
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {{nullptr, "1"}, {"", ""}, {"0", "0"}, {"yes", "yes"}, {"\xff", "\xff"}};
    for (const auto& c : cases) {
        for (auto name : kNames) set(name, c.before);
        apply_web_engine_defaults();
        for (auto name : kNames) EXPECT_EQ(get(name), std::optional<std::string>(c.after)) << name;
    }
    // Each variable is decided on its own.
    set(kNames[0], "");
    set(kNames[1], nullptr);
    apply_web_engine_defaults();
    EXPECT_EQ(get(kNames[0]), "");
    EXPECT_EQ(get(kNames[1]), "1");
}

}  // namespace
}  // namespace shell
