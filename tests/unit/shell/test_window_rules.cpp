/*
 * Checks how arguments for opening and controlling panel windows become an operation, a size, a
 * label and an address, or a refusal with a fixed text. The first tests call the separate rules
 * directly with tables of inputs. The two command tests then send JSON arguments through
 * open_window and window_ctl, using only inputs that must be refused, so they also show which
 * check answers first. The last test joins a parsed address and a bounded size into window
 * parameters and inspects them without opening anything. Addresses on the panel host are built by
 * with_hosts from placeholders, so the expected results follow the configured hosts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "build_hosts.hpp"
#include "command_call.hpp"
#include "page/init_script.hpp"
#include "page/panel_address.hpp"
#include "windows/open_error_texts.hpp"
#include "windows/window_commands.hpp"
#include "windows/window_label.hpp"
#include "windows/window_sizes.hpp"

namespace shell {
namespace {

using nlohmann::json;
using testing::with_hosts;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Names match byte for byte: case, surrounding spaces and spelling variants all matter, and an
// unknown or empty name gives nullopt rather than a default operation.
TEST(WindowOps, NamesAreExact) {
    const std::pair<const char*, std::optional<WindowOp>> cases[] = {
        {"size", WindowOp::Size},
        {"close", WindowOp::Close},
        {"front", WindowOp::Front},
        {"framed", WindowOp::Framed},
        {"frameless", WindowOp::Frameless},
        {"maximize", WindowOp::Maximize},
        {"fullscreen", WindowOp::Fullscreen},
        {"Size", std::nullopt},
        {" size", std::nullopt},
        {"size ", std::nullopt},
        {"resize", std::nullopt},
        {"maximise", std::nullopt},
        {"", std::nullopt},
        {"full screen", std::nullopt},
    };
    for (auto [name, op] : cases) EXPECT_EQ(window_op_from(name), op) << name;
}

// Both functions share the defaults (1280 by 800) and the upper bounds (7680 by 4320), but the
// lower bounds differ: 320 by 240 for a resize, 480 by 360 for a new window. A width of 100
// therefore becomes 320 or 480. Zero, negative and infinite values count as given, so they are
// clamped and do not fall back to the default.
TEST(WindowSizes, DefaultsThenLowerThenUpperBound) {
    struct Case {
        std::optional<double> width, height;
        double resize_w, resize_h, new_w, new_h;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 1280, 800, 1280, 800},
        {100, 10000, 320, 4320, 480, 4320},
        {5000, 100, 5000, 240, 5000, 360},
        {1000.5, 600.25, 1000.5, 600.25, 1000.5, 600.25},
        {-1, 0, 320, 240, 480, 360},
        {1e300, 1e300, 7680, 4320, 7680, 4320},
        {kInf, -kInf, 7680, 240, 7680, 360},
        {400, 300, 400, 300, 480, 360},
        {320, 240, 320, 240, 480, 360},
        {7680.5, 4320, 7680, 4320, 7680, 4320},
    };
    for (const auto& c : cases) {
        auto r = resize_size(c.width, c.height);
        auto n = new_window_size(c.width, c.height);
        // Exact comparison of doubles works because the result is the input itself, a default or a
        // bound; 1000.5 is not rounded.
        EXPECT_EQ(r.width, c.resize_w);
        EXPECT_EQ(r.height, c.resize_h);
        EXPECT_EQ(n.width, c.new_w);
        EXPECT_EQ(n.height, c.new_h);
    }
}

// A label is never refused. Characters outside the plain set are dropped, the rest is cut at 48,
// and if nothing remains the label is "talvo-game".
TEST(PanelWindowLabel, KeepsPlainCharactersUpToFortyEight) {
    const std::string sixty(60, 'q');
    std::string spaced;
    // Gives 120 characters, of which 60 are kept ones. Cutting before filtering would leave only
    // 24 letters instead of 48.
    for (int i = 0; i < 60; ++i) spaced += "a!";
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "talvo-game"},
        {"", "talvo-game"},
        {"!!! ...", "talvo-game"},
        {"\u0628\u0627\u0632\u06cc", "talvo-game"},  // Persian letters only
        {"talvo-battle-7", "talvo-battle-7"},
        {"My Game_2!", "MyGame_2"},
        {"\u0628a\u0627-b\u00e9c", "a-bc"},  // non-ASCII letters dropped whole
        {sixty, std::string(48, 'q')},
        {spaced, std::string(48, 'a')},  // 48 kept, not 48 read
        {"main", "main"},
        {std::string("a\0b", 3), "ab"},
    };
    for (const auto& [requested, label] : cases) EXPECT_EQ(panel_window_label(requested), label);
}

// What open_window's address checks answer for an address: the address the
// window would load, or the reply text.
struct AddressCase {
    std::string address;
    std::optional<std::string> loads;  // nullopt: refused with `text`
    // Holds the text without the "talvo_open_window: " prefix, which the test adds.
    const char* text = "";
};

// Accepted addresses come back normalised: the scheme and host are lower-cased and an empty path
// becomes "/", while the case of the path stays. Plain http on the right host gets the same answer
// as a foreign host, and so does the host with a trailing dot. Text that does not parse as an
// absolute address is "bad address".
const AddressCase kAddressCases[] = {
    {with_hosts("https://{app}/app/other?x=1#f"), with_hosts("https://{app}/app/other?x=1#f")},
    {with_hosts("https://{app}:8443/"), with_hosts("https://{app}:8443/")},
    {with_hosts("https://user:pw@{app}/x"), with_hosts("https://user:pw@{app}/x")},
    {with_hosts("HTTPS://{APP}/Path"), with_hosts("https://{app}/Path")},
    {with_hosts("https://{app}"), with_hosts("https://{app}/")},
    {with_hosts("http://{app}/app/brenvale"), std::nullopt, "foreign host refused"},
    {with_hosts("https://{other}/"), std::nullopt, "foreign host refused"},
    {with_hosts("https://sub.{app}/"), std::nullopt, "foreign host refused"},
    {with_hosts("https://{app}.evil.example/"), std::nullopt, "foreign host refused"},
    {with_hosts("https://{app}./"), std::nullopt, "foreign host refused"},
    {with_hosts("wss://{app}/"), std::nullopt, "foreign host refused"},
    {"file:///etc/passwd", std::nullopt, "foreign host refused"},
    {"/app/brenvale", std::nullopt, "bad address"},
    {with_hosts("{app}/app/brenvale"), std::nullopt, "bad address"},
    {"", std::nullopt, "bad address"},
    {"https://", std::nullopt, "bad address"},
};

TEST(PanelTarget, HttpsOnThePanelHostOnly) {
    for (const auto& c : kAddressCases) {
        auto target = panel_target(c.address);
        if (c.loads) {
            ASSERT_TRUE(target.has_value()) << c.address;
            EXPECT_EQ(target->href(), *c.loads);
        } else {
            ASSERT_FALSE(target.has_value()) << c.address;
            EXPECT_EQ(open_window_error_text(target.error()), std::string("talvo_open_window: ") + c.text);
        }
    }
    // No row of the table leads to this error, so its text is checked directly.
    EXPECT_EQ(open_window_error_text(PanelTargetError::NoPanelAddress), "talvo_open_window: no panel address");
}

// Argument types are checked before the address: "/relative" with a width of "5000" is answered
// about width, not with "bad address". A null width or title counts as absent, so that row goes on
// to the address check. When width and title are both wrong, width is the one reported.
TEST(OpenWindow, ArgumentsAndAddressChecksComeBeforeAnyWindow) {
    struct Case {
        json args;
        const char* text;  // exact reply, or a key the argument error names
        bool exact;
    };
    const Case cases[] = {
        {{{"url", with_hosts("http://{app}/")}}, "talvo_open_window: foreign host refused", true},
        {{{"url", "/relative"}, {"label", "x"}}, "talvo_open_window: bad address", true},
        {{{"url", "https://evil.example/"}, {"width", nullptr}, {"title", nullptr}},
         "talvo_open_window: foreign host refused",
         true},
        {{{"width", 5}}, "url", false},
        {{{"url", 7}}, "url", false},
        {{{"url", "/relative"}, {"width", "5000"}}, "width", false},
        {{{"url", "/relative"}, {"height", true}}, "height", false},
        {{{"url", "/relative"}, {"label", 3}}, "label", false},
        {{{"url", "/relative"}, {"title", json::object()}}, "title", false},
        {{{"url", "/relative"}, {"width", "x"}, {"title", 1}}, "width", false},
    };
    for (const auto& c : cases) {
        auto call = testing::command_call("talvo_open_window", c.args);
        auto reply = open_window(call);
        ASSERT_FALSE(reply.has_value()) << c.args.dump();
        if (c.exact)
            EXPECT_EQ(reply.error().message, c.text);
        else
            EXPECT_NE(reply.error().message.find(c.text), std::string::npos) << reply.error().message;
    }
}

// Types are checked before the operation name, so "nope" with a text width is answered about
// width. Sizes are checked even for "close", which has no use for them. No row pairs a known
// operation with valid arguments, since that would go on to a window.
TEST(WindowCtl, ArgumentsAndUnknownOpsTouchNoWindow) {
    struct Case {
        json args;
        const char* text;
        bool exact;
    };
    const Case cases[] = {
        {{{"op", "resize"}}, "talvo_window_ctl: unknown op", true},
        {{{"op", "Size"}, {"width", 100}}, "talvo_window_ctl: unknown op", true},
        {{{"op", " size"}}, "talvo_window_ctl: unknown op", true},
        {{{"width", 100}}, "op", false},
        {{{"op", 1}}, "op", false},
        {{{"op", "size"}, {"width", "1000"}}, "width", false},
        {{{"op", "close"}, {"height", false}}, "height", false},
        {{{"op", "nope"}, {"width", "1000"}}, "width", false},
    };
    for (const auto& c : cases) {
        auto call = testing::command_call("talvo_window_ctl", c.args);
        auto reply = window_ctl(call);
        ASSERT_FALSE(reply.has_value()) << c.args.dump();
        if (c.exact)
            EXPECT_EQ(reply.error().message, c.text);
        else
            EXPECT_NE(reply.error().message.find(c.text), std::string::npos) << reply.error().message;
    }
}

TEST(PanelWindowParams, BuiltInStartAddressAndNoMainWindowExtras) {
    auto address = url::parse(with_hosts("https://{app}:444/app/other"));
    ASSERT_TRUE(address.has_value());
    // The size arrives already bounded: 5000 by 100 becomes 5000 by 360, and the parameters carry
    // it unchanged.
    auto params = panel_window_params("talvo-battle-1", *address, std::nullopt, new_window_size(5000, 100));
    EXPECT_EQ(params.label, "talvo-battle-1");
    // Stops the test here if another alternative is held, since std::get would throw.
    ASSERT_TRUE(std::holds_alternative<loom::ExternalUrl>(params.address));
    EXPECT_EQ(std::get<loom::ExternalUrl>(params.address).href, with_hosts("https://{app}:444/app/other"));
    EXPECT_EQ(params.title, "\u062a\u0627\u0644\u0648\u0648");
    EXPECT_EQ(params.width, 5000);
    EXPECT_EQ(params.height, 360);
    EXPECT_FALSE(params.min_width.has_value());
    EXPECT_FALSE(params.min_height.has_value());
    EXPECT_FALSE(params.maximized);
    EXPECT_TRUE(params.visible);
    EXPECT_TRUE(params.focused);
    EXPECT_TRUE(params.file_drop);
    // The script is built from the fixed start address, not from the address this window loads.
    EXPECT_EQ(params.init_script, init_script(PANEL_START_URL, std::nullopt));
    EXPECT_EQ(params.init_script.find("__TV_BOOT_LANG"), std::string::npos);

    // Only a missing title gets the default; an empty one stays empty and outer spaces are kept.
    EXPECT_EQ(panel_window_params("x", *address, std::string(""), {}).title, "");
    EXPECT_EQ(panel_window_params("x", *address, std::string(" t "), {}).title, " t ");
}

}  // namespace
}  // namespace shell
