/*
 * Checks the parameters of the main window and the host that may be granted permissions.
 * main_window_params takes two addresses with separate roles: the load address decides what the
 * window opens, and the start address goes into the init script. Both it and permission_host_for
 * parse an address only if it begins with "http". Failures come back as values: an error text from
 * the first, nullopt from the second.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "page/init_script.hpp"
#include "setup.hpp"

namespace shell {
namespace {

constexpr const char* kStart = "https://app.talvo.example/app/brenvale?standalone=1";

TEST(MainWindowParams, FixedParameters) {
    // The load address differs from the start address on purpose, so that mixing up the two would
    // show.
    auto params = main_window_params("Title", "https://app.talvo.example/handoff?t=1", kStart, "fa");
    ASSERT_TRUE(params.has_value()) << params.error();
    EXPECT_EQ(params->label, "main");
    EXPECT_EQ(params->title, "Title");
    EXPECT_EQ(params->width, 1280);
    EXPECT_EQ(params->height, 800);
    EXPECT_EQ(params->min_width, std::optional<double>(480));
    EXPECT_EQ(params->min_height, std::optional<double>(360));
    EXPECT_TRUE(params->maximized);
    EXPECT_TRUE(params->visible);
    EXPECT_FALSE(params->file_drop);
    // The script carries the start address, never the load address.
    EXPECT_EQ(params->init_script, init_script(kStart, "fa"));
    EXPECT_EQ(params->init_script.find("handoff"), std::string::npos);
}

// Only the first four bytes decide, case-sensitively; an external address is
// the parser's normalised form.
TEST(MainWindowParams, AddressByTheFourByteTest) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://APP.talvo.example/x", "https://app.talvo.example/x"},
        {"HTTPS://app.talvo.example/x", std::nullopt},
        {"http://app.talvo.example", "http://app.talvo.example/"},
        {"htt://app.talvo.example/x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [load, external] : cases) {
        auto params = main_window_params("t", load, kStart, "");
        ASSERT_TRUE(params.has_value()) << load << ": " << params.error();
        if (external) {
            const auto* url = std::get_if<loom::ExternalUrl>(&params->address);
            // get_if gives null when the variant holds the other kind of address, so this must
            // stop the test before the pointer is used.
            ASSERT_NE(url, nullptr) << load;
            EXPECT_EQ(url->href, *external) << load;
        } else {
            const auto* page = std::get_if<loom::AppPage>(&params->address);
            ASSERT_NE(page, nullptr) << load;
            EXPECT_EQ(page->path, "index.html") << load;
        }
    }
}

// These pass the four-byte test and then fail to parse. The result is an error, not a fall back to
// index.html.
TEST(MainWindowParams, UnparsableExternalAddressIsAnError) {
    for (const char* load : {"http", "https://", "http://exa mple/"}) {
        auto params = main_window_params("t", load, kStart, "");
        ASSERT_FALSE(params.has_value()) << load;
        EXPECT_TRUE(params.error().starts_with("invalid start address: ")) << params.error();
        // Some text must follow the prefix, so that the message also gives a reason.
        EXPECT_GT(params.error().size(), std::string_view("invalid start address: ").size()) << load;
    }
}

// The host is lower-cased and carries no port, which is the form decide_permission compares with.
// For nullopt that function refuses every request.
TEST(PermissionHost, FromTheStartAddress) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://APP.talvo.example/x", "app.talvo.example"},
        {"https://app.talvo.example:8443/", "app.talvo.example"},
        {"HTTPS://app.talvo.example", std::nullopt},  // fails the four-byte test
        {"https://", std::nullopt},                   // does not parse
        {"httpx:opaque", std::nullopt},               // parses, has no host
        {"http", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [start, host] : cases) EXPECT_EQ(permission_host_for(start), host) << start;
}

}  // namespace
}  // namespace shell
