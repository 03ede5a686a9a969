/*
 * Checks the text that goes in front of the page scripts: the boot language picked from the
 * environment, the quoting of a value as a JavaScript string, and the script assembled from both.
 * The tables compare exact bytes. Two further tests let node evaluate what quote_page_value and
 * init_script return, because matching bytes do not prove that an engine reads the same text back.
 * Each of them builds a checking script that exits with 0 or 1, which run_node writes to a
 * temporary file and runs. Without node those two are skipped, and the byte comparisons alone
 * cover the quoting.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../../common/temp_dir.hpp"
#include "fake_env.hpp"
#include "locale/boot_language.hpp"
#include "page/init_script.hpp"
#include "page/panel_address.hpp"
#include "page_scripts.hpp"

namespace shell {
namespace {

using testing::FakeEnv;

// Bytes as a readable label for failure messages.
std::string shown(const std::string& bytes) {
    std::string out;
    // The loop variable is unsigned so that a byte such as 0xff prints as <ff>; a signed char
    // would be widened to a negative int and print as <ffffffff>.
    for (unsigned char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7f ? "%c" : "<%02x>", c);
        out += hex;
    }
    return out;
}

// Runs a script file with node; nullopt when node is not installed.
std::optional<int> run_node(const std::string& script) {
    const std::string node = TALVO_NODE;
    if (node.empty()) return std::nullopt;
    // The directory object has to stay in scope until node has finished, since the script lies
    // inside it.
    const test_support::TempDir dir("shell-unit");
    const auto path = dir.path() / "check.js";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before node opens it.
    std::ofstream(path, std::ios::binary) << script;
    // The result is the raw status from std::system, not an exit code: exit 0 gives 0, but exit 1
    // gives 256 on Linux. Callers should therefore only compare it with 0. The single quotes keep
    // spaces in either path from splitting the command.
    return std::system(("'" + node + "' '" + path.string() + "'").c_str());
}

// The variables are tried in the order LC_ALL, LC_MESSAGES, LANG. Each value is cut at the first
// '_', '-', '.' or '@' and lower-cased, and it is taken if exactly two bytes remain. "C.UTF-8"
// leaves "c", one byte, so the next variable is tried. The length counts after lower-casing:
// U+0130 has two bytes, but its lower-case form is "i" plus U+0307, three bytes, and is refused.
TEST(BootLanguage, FirstTwoByteLanguagePart) {
    struct Case {
        FakeEnv env;
        std::string lang;
        const char* why;
    } cases[] = {
        {{{"LANG", "fa_IR.UTF-8"}}, "fa", "LANG"},
        {{{"LC_ALL", "C.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "de", "one-byte part goes on to the next"},
        {{{"LC_ALL", "POSIX"}}, "", "POSIX alone: empty"},
        {{}, "", "nothing set"},
        {{{"LANG", "EN-us"}}, "en", "cut at '-' and lower-cased"},
        {{{"LANG", "fa@latin"}}, "fa", "cut at '@'"},
        {{{"LANG", "fa.UTF-8"}}, "fa", "cut at '.'"},
        {{{"LANG", " fa"}}, "", "no trimming: three bytes"},
        {{{"LANG", "\u00e9_FR"}}, "\u00e9", "two bytes of UTF-8"},
        {{{"LANG", "\u00c9_FR"}}, "\u00e9", "non-ASCII capital lower-cased"},
        {{{"LANG", "\u0130_TR"}}, "", "full mapping: I with dot becomes three bytes"},
        {{{"LANG", "\u0394"}}, "\u03b4", "Greek capital"},
        {{{"LC_ALL", "fa_IR"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "en_US"}}, "fa", "LC_ALL first"},
        {{{"LC_MESSAGES", "de_DE"}, {"LANG", "en_US"}}, "de", "then LC_MESSAGES"},
        {{{"LC_ALL", ""}, {"LANG", "en_US"}}, "en", "empty goes on"},
        {{{"LC_ALL", "\xff\xfe"}, {"LANG", "en_US"}}, "en", "invalid UTF-8 is skipped, even two bytes"},
        {{{"LC_ALL", "fas_IR"}, {"LANG", "fa"}}, "fa", "three letters go on"},
        {{{"LANG", "_fa"}}, "", "empty part"},
        {{{"LANGUAGE", "fa"}}, "", "LANGUAGE is not used"},
        {{{"LANG", "F\xcc\x81"}}, "", "combining mark: F plus U+0301 is three bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(boot_language(c.env.reader()), c.lang) << c.why;
}

TEST(QuotePageValue, Rows) {
    struct Case {
        // Inputs with a NUL are given with their length, because construction from a plain literal
        // would stop at the first NUL. Their literals are split before a digit, as "\01" in one
        // piece would be the single byte 1.
        std::string in;
        std::string out;
    } cases[] = {
        {"", R"("")"},
        {"plain text, 'single' ok", R"("plain text, 'single' ok")"},
        {"a\"b", R"("a\"b")"},
        {"a\\b", R"("a\\b")"},
        {"\t\r\n", R"("\t\r\n")"},
        {std::string("a\0b", 3), R"("a\0b")"},
        {std::string("\0", 1), R"("\0")"},
        {std::string("\0"
                     "1",
                     2),
         R"("\u{0}1")"},
        {std::string("\0"
                     "9",
                     2),
         R"("\u{0}9")"},
        {std::string("\0\0"
                     "7",
                     3),
         R"("\0\u{0}7")"},
        {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"\u0085", R"("\u{85}")"},                  // next line, Cc
        {"\u2028\u2029", R"("\u{2028}\u{2029}")"},  // Zl, Zp
        {"\u00ad", R"("\u{ad}")"},                  // soft hyphen, Cf
        {"\u200b\u200d\ufeff", R"("\u{200b}\u{200d}\u{feff}")"},
        {"\u00a0\u3000 ", R"("\u{a0}\u{3000} ")"},        // Zs except the plain space
        {"e\u0301", R"("e\u{301}")"},                     // combining mark (Grapheme_Extend)
        {"\u200c", R"("\u{200c}")"},                      // Grapheme_Extend though Cf too
        {"\ufe0f", R"("\u{fe0f}")"},                      // variation selector
        {"\ue000\U000f0000", R"("\u{e000}\u{f0000}")"},   // Co
        {"\U000e0001", R"("\u{e0001}")"},                 // language tag, Cf
        {"\uffff\U0010ffff", R"("\u{ffff}\u{10ffff}")"},  // Cn (noncharacters)
        {"\U0001f600 \u06a9\u0627\u0648 \u00e9 \ufffd", "\"\U0001f600 \u06a9\u0627\u0648 \u00e9 \ufffd\""},
        {"https://app.talvo.example/app/brenvale?standalone=1&sv=1.3.0.12",
         R"("https://app.talvo.example/app/brenvale?standalone=1&sv=1.3.0.12")"},
        {"</script><!--", R"("</script><!--")"},
        {"\xff", "\"\ufffd\""},  // not UTF-8: the replacement character
        {"a\xe2\x80"
         "b",
         "\"a\ufffdb\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_page_value(c.in), c.out) << shown(c.in);
}

// The quoted form is only useful if the page's engine reads it back as the
// same text, in strict code too (where a "\0" before a digit is an error).
TEST(QuotePageValue, EvaluatesToTheInputInStrictCode) {
    // These values must be valid UTF-8. A replaced byte could not compare equal to its input, and
    // the JSON dump below throws on invalid text.
    const std::vector<std::string> values = {
        "",
        "a\"b\\c'd",
        "\t\r\n",
        std::string("\0"
                    "1\0"
                    "x\0",
                    6),
        std::string("x\0"
                    "09",
                    4),
        "\x01\x1f\x7f\u0085",
        "\u2028\u2029\u00ad\u200b\u200d\ufeff",
        "\u00a0\u3000 \u2003",
        "e\u0301\u0627\u064b\ufe0f\u200c",
        "\ue000\U000f0000\U000e0001\uffff\U0010ffff",
        "\U0001f600\U0001f469\u200d\U0001f4bb \u06a9\u0627\u0648\u0646",
        "https://app.talvo.example/x?q=\"\\&y=</script>",
        "\\u{41}\\x41\\",
    };
    // The directive counts only as the first statement of the script, so nothing may be put before
    // it.
    std::string script = "\"use strict\";\nconst got = [\n";
    // The comma after the last element is harmless, as JavaScript does not count it as another
    // entry.
    for (const auto& v : values) script += "  " + quote_page_value(v) + ",\n";
    // The expected values go through the JSON library, an encoder independent of quote_page_value,
    // so a quoting mistake cannot cancel itself out.
    script += "];\nconst want = " + nlohmann::json(values).dump() + ";\n";
    // The loop runs over the wanted values, so surplus entries in got show up only in the length
    // check. A syntax error in a quoted value also makes node exit with a nonzero status.
    script +=
        "let bad = 0;\n"
        "want.forEach((w, i) => { if (got[i] !== w) { bad++; console.error(i, JSON.stringify(got[i]), "
        "JSON.stringify(w)); } });\n"
        "if (got.length !== want.length) bad++;\n"
        "process.exit(bad ? 1 : 0);\n";
    auto status = run_node(script);
    if (!status) GTEST_SKIP() << "node not found";
    EXPECT_EQ(*status, 0);
}

// The panel address comes first, then the optional language line, then the page scripts. An empty
// language still writes its line, with "" as the value; only nullopt leaves the line out.
TEST(InitScript, Layout) {
    const std::string prefix = "window.__TV_PANEL_URL=\"" + std::string(PANEL_START_URL) + "\";\n";
    const std::string scripts(page_scripts());
    EXPECT_EQ(init_script(PANEL_START_URL, "fa"), prefix + "window.__TV_BOOT_LANG=\"fa\";\n" + scripts);
    EXPECT_EQ(init_script(PANEL_START_URL, ""), prefix + "window.__TV_BOOT_LANG=\"\";\n" + scripts);
    // Panel windows carry no boot language.
    EXPECT_EQ(init_script(PANEL_START_URL, std::nullopt), prefix + scripts);
    // With empty page scripts the comparisons above would hold without showing that anything is
    // appended.
    EXPECT_FALSE(scripts.empty());
}

// A start address with a quote and a backslash (kept as typed) leaves the
// script parseable and the page global holding exactly that text.
TEST(InitScript, QuotedStartAddressRoundTrips) {
    // U+2028 is included because it ends a line in JavaScript source, and older engines reject it
    // raw inside a string literal.
    const std::string start = "https://app.talvo.example/app/x?q=\"a\\b\"&r=\u2028";
    const std::string script = init_script(start, "fa");
    const auto scripts = page_scripts();
    // This has to hold before the subtraction below, which would wrap around if the script were
    // shorter than the page scripts.
    ASSERT_TRUE(script.ends_with(scripts));
    const std::string globals = script.substr(0, script.size() - scripts.size());
    EXPECT_NE(globals.find(R"(q=\"a\\b\")"), std::string::npos) << globals;

    // The whole script is only compiled here; just the assignments in front of the page scripts
    // are run. They need the empty window object, because a new vm context has none of its own.
    const std::string check =
        "\"use strict\";\n"
        "const vm = require('vm');\n"
        "const script = " +
        nlohmann::json(script).dump() +
        ";\n"
        "const globals = " +
        nlohmann::json(globals).dump() +
        ";\n"
        "new vm.Script(script);\n"  // the whole script compiles
        "const context = { window: {} };\n"
        "vm.runInNewContext('\"use strict\";' + globals, context);\n"
        "const ok = context.window.__TV_PANEL_URL === " +
        nlohmann::json(start).dump() +
        " && context.window.__TV_BOOT_LANG === 'fa';\n"
        "process.exit(ok ? 0 : 1);\n";
    auto status = run_node(check);
    if (!status) GTEST_SKIP() << "node not found";
    EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace shell
