/*
 * Pins the values that builtin_config returns: identity, icons, the embedded page and the
 * permission setup. Icon paths and the page are also checked against files in the repository, so
 * these tests need the source tree at TALVO_REPO_DIR. The permission tests derive their expected
 * names from permitted_command_names, which ties the configuration to the dispatcher's list.
 * Adding a command therefore means updating the counts here as well.
 */
#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <talvo/build_settings.hpp>

#include "build_hosts.hpp"
#include "config.hpp"
#include "dispatcher.hpp"

namespace shell {
namespace {

// A file that cannot be opened gives an empty vector rather than an error, so callers must treat
// empty as missing. Binary mode keeps the bytes exact for comparison.
std::vector<std::uint8_t> read_repo_file(const std::string& relative) {
    std::ifstream in(std::string(TALVO_REPO_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Config, Identity) {
    const auto config = builtin_config();
    EXPECT_EQ(config.product_name, "Talvo-brenvale");
    EXPECT_EQ(config.version, "1.3.0");
    EXPECT_EQ(config.identifier, talvo::build::kAppIdentifier);
    EXPECT_EQ(std::count(config.identifier.begin(), config.identifier.end(), '.'), 3);
    EXPECT_EQ(config.package.name, "Talvo-brenvale");
    EXPECT_EQ(config.package.version, "1.3.0");
    EXPECT_EQ(config.package.author, "Talvo");
    // The three escaped bytes are an em dash in UTF-8. The space after them also ends the last hex
    // escape.
    EXPECT_EQ(config.package.description, "Talvo desktop standalone \xe2\x80\x94 brenvale");
    EXPECT_EQ(config.package.package_name, "talvo_brenvale");
    EXPECT_EQ(config.local_page_dir, "../dist-stub");
    EXPECT_TRUE(config.global_command_object);
}

TEST(Config, IconsExistInTheirOrder) {
    const auto config = builtin_config();
    const std::vector<std::string> expected = {
        "panels/brenvale/desktop-icons/32x32.png",      "panels/brenvale/desktop-icons/128x128.png",
        "panels/brenvale/desktop-icons/128x128@2x.png", "panels/brenvale/desktop-icons/icon.png",
        "panels/brenvale/desktop-icons/icon.ico",
    };
    EXPECT_EQ(config.icons, expected);
    for (const auto& path : config.icons) EXPECT_FALSE(read_repo_file(path).empty()) << path;
}

TEST(Config, DefaultIconIsDecodedRgba) {
    const auto icon = builtin_config().default_icon;
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
    // 32 by 32 pixels at four bytes each make 4096. The check must stop the test on failure,
    // because the lambda below indexes without bounds checks.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // Rows are stored one after another, so pixel (16, 20) starts at (20 * 32 + 16) * 4 = 2624 and
    // its alpha is byte 2627.
    auto pixel = [&](int x, int y) { return &icon.rgba[static_cast<std::size_t>((y * 32 + x) * 4)]; };
    EXPECT_EQ(pixel(0, 0)[3], 0) << "corner outside the rounded square is transparent";
    EXPECT_EQ(pixel(16, 20)[3], 255) << "the letter's stem is opaque";
    EXPECT_GT(pixel(16, 20)[0], 240) << "and white";
    EXPECT_EQ(pixel(6, 26)[3], 255) << "the background is opaque";
    EXPECT_LT(pixel(6, 26)[0], 100) << "and not white";
}

TEST(Config, PlaceholderPageIsTheStubCompressed) {
    const auto config = builtin_config();
    ASSERT_EQ(config.assets.size(), 1u);
    const auto& asset = config.assets.at("/index.html");
    EXPECT_EQ(asset.mime_type, "text/html");

    std::vector<std::uint8_t> page(4096);
    // Passed in as the room available and set by the decoder to the bytes written. A page larger
    // than 4096 bytes would make decompression fail.
    std::size_t size = page.size();
    ASSERT_EQ(BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &size, page.data()),
              BROTLI_DECODER_RESULT_SUCCESS);
    // Without this cut the unused zero bytes would remain and the comparison with the file would
    // fail.
    page.resize(size);
    EXPECT_EQ(page.size(), 472u);
    EXPECT_EQ(page, read_repo_file("dist-stub/index.html"));
    const std::string text(page.begin(), page.end());
    EXPECT_TRUE(text.starts_with("<!DOCTYPE html>"));
    EXPECT_NE(text.find("<body></body>"), std::string::npos);
    EXPECT_NE(text.find("stands in for the required local front-end"), std::string::npos);
}

TEST(Config, PermissionRulesFollowTheNamingRule) {
    const auto config = builtin_config();
    const auto commands = permitted_command_names();
    ASSERT_EQ(commands.size(), 20u);
    EXPECT_EQ(std::set<std::string_view>(commands.begin(), commands.end()).size(), 20u);
    // Twenty commands with one allow and one deny rule each.
    ASSERT_EQ(config.permission_rules.size(), 40u);

    std::set<std::string> identifiers;
    for (const auto& rule : config.permission_rules) {
        identifiers.insert(rule.identifier);
        ASSERT_EQ(rule.commands.size(), 1u) << rule.identifier;
        // For tts_speak the allow rule starts as allow-tts_speak and becomes allow-tts-speak once
        // underscores are replaced.
        std::string expected = (rule.deny ? "deny-" : "allow-") + rule.commands[0];
        std::replace(expected.begin(), expected.end(), '_', '-');
        EXPECT_EQ(rule.identifier, expected);
    }
    // A set drops duplicates, so forty entries from forty rules show that no command has the same
    // kind of rule twice.
    EXPECT_EQ(identifiers.size(), 40u);
    for (auto id :
         {"allow-talvo-update-chunk", "deny-talvo-update-chunk", "allow-bexa-set-options",
          "allow-talvo-signin-forget-here", "allow-tts-speak", "deny-bexa-devtools", "allow-talvo-gate-show"}) {
        EXPECT_TRUE(identifiers.count(id)) << id;
    }
}

TEST(Config, OneCapabilityForThreeWindowPatternsAndFourContexts) {
    const auto config = builtin_config();
    ASSERT_EQ(config.capabilities.size(), 1u);
    const auto& cap = config.capabilities[0];
    EXPECT_EQ(cap.windows, (std::vector<std::string>{"main", "talvo-battle-*", "private-*"}));
    EXPECT_TRUE(cap.local);
    EXPECT_EQ(cap.remote_urls,
              (std::vector<std::string>{testing::with_hosts("https://{app}"), testing::with_hosts("https://{other}"),
                                        testing::with_hosts("https://*.{domain}")}));

    // Order matters in this comparison: the framework's nine default sets come first, then one
    // allow identifier per command in the order of permitted_command_names, 29 entries in all.
    std::vector<std::string> expected(std::begin(loom::kDefaultSets), std::end(loom::kDefaultSets));
    ASSERT_EQ(expected.size(), 9u);
    for (auto command : permitted_command_names()) expected.push_back(permission_identifier(false, command));
    EXPECT_EQ(cap.permissions, expected);
    for (const auto& p : cap.permissions) EXPECT_FALSE(p.starts_with("deny-")) << p;
}

}  // namespace
}  // namespace shell
