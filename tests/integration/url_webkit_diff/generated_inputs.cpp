/*
 * Builds pseudo-random addresses by joining one piece from each table, sometimes with changed
 * letter case, a stray character or surrounding blanks. generated_inputs() creates one generator
 * with a constant seed and passes it through one_input() until enough distinct texts exist. The
 * result therefore depends on the order of the draws and on the size of the tables: adding an
 * entry or a draw changes the list.
 */
#include "generated_inputs.hpp"

#include <cstdint>
#include <iterator>
#include <set>
#include <string_view>

namespace url_diff {
namespace {

// splitmix64: fixed output for a fixed seed on every platform, unlike the
// standard library's distributions.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    // Unsigned overflow wraps by definition. The increment is odd, so the state runs through all
    // 2^64 values before it repeats.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must not be 0. The remainder slightly favours small results, which does
    // not matter for tables this short.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    bool one_in(std::size_t n) { return below(n) == 0; }
    // Taking the array by reference lets N follow the table, so a new entry needs no count
    // updated.
    template <std::size_t N>
    std::string_view pick(const std::string_view (&items)[N]) {
        return items[below(N)];
    }

private:
    std::uint64_t state_;
};

// Written without the final ':', which one_input() adds; "blob:https" thus becomes "blob:https:".
constexpr std::string_view kSchemes[] = {
    "https", "HTTPS", "HtTpS",      "http",       "HTTP", "ws",    "WSS",       "ftp",    "file",    "FILE",
    "sc",    "Sc+x",  "blob:https", "javascript", "data", "a1+-.", "https\x01", "1https", "ht%74ps",
};
// Repeated entries act as weights: "//" is drawn 3 times in 11, so many addresses keep an ordinary
// form.
constexpr std::string_view kSlashes[] = {"//", "//", "//", "\\\\", "/\\", "\\/", "", "/", "///", "////", "\\"};
constexpr std::string_view kUserinfo[] = {
    "",
    "",
    "",
    "user@",
    "u:p@",
    "a@b@",
    "app.talvo.example@",
    "app.talvo.example\\@",
    ":@",
    "%40@",
    "u%3Ap@",
    "user:pa ss@",
    "\u00E9@",
    "u:@",
    "@",
};
constexpr std::string_view kHosts[] = {
    "app.talvo.example",
    "APP.Talvo.Example",
    "app%2etalvo%2Eexample",
    "app%2Etalvo.example",
    "app\u3002talvo.example",
    "app\uFF0Etalvo.example",
    "app\uFF61talvo.example",
    "ap\u00ADp.talvo.example",
    "\uFF41pp.talvo.example",
    "xn--nxasmq6b.example",
    "XN--nxasmq6b.example",
    "xn--pokxncvks.example",
    "xn--pokxncvks.app.talvo.example",
    "xn--",
    "xn--a.\u00E9",
    "0x7f.1",
    "0X7F.0.0.1",
    "0177.0.0.1",
    "0177.1",
    "127.1",
    "2130706433",
    "0x7f.0.0.0x1",
    "4294967296",
    "1.2.3.4.5",
    "09.1",
    "a.0x",
    "a.1",
    "1.a",
    "[::1]",
    "[::ffff:1.2.3.4]",
    "[1:0::]",
    "[0:0:0:0:0:0:0:0]",
    "[::1",
    "evil.example",
    "app.talvo.example.",
    "app..talvo.example",
    "%65vil.example",
    "b\u00FCcher.example",
    "\u03B2\u03CC\u03BB\u03BF\u03C2",
    "fa\u00DF.example",
    "a%00b",
    "a b",
    "a%2fb",
    "a%40b",
    "\u24B6pp.talvo.example",
    "%zz",
    "",
    "localhost",
    "LOCALHOST",
    "C:",
    "c|",
    "%F0%9F%92%A9",
    "\u200D",
    "-x-",
    "ab--cd",
    "\u05D0\u05D1",
    "\u05D0.1",
    "a\uFF0Fb",
    "\u2100",
    "%C2%AD",
    "[::1:]",
    "[1::]",
    "[::ffff:0.0.0.0]",
    "[0::0]",
    "[1:2:3:4:5:6:7:8]",
    "[1:2:3:4:5:6:1.2.3.4]",
    "[::1.2.3.4]",
    "[FFFF::]",
    "[::1%25eth0]",
    "[::01.2.3.4]",
    "[1:0:0:1:0:0:0:0]",
    "[::1]:",
    "0x7f.1.",
    "1.2.3.4.",
    "0.0.0.0",
    "00",
    "0x.0x",
    "1.0x100",
    "1.65536",
    "1.2.65536",
    "1.2.3.256",
    "0x7fffffff",
    "999999999999999999",
    "08",
    "0x7f.%31",
    "\u0130.example",
    "\u1E9E.example",
    "a\u2024b",
    "\u00E0.\u05D0",
    "\u0661.\u06F1",
    "a\u200Cb",
    "\u0915\u094D\u200C",
    "\u3002",
    "a\u3002",
    "\uFF0E\uFF0E",
    "A\u030A.example",
    "\u00C5.example",
    "app.talvo.example%E3%80%82",
    "%EF%BC%8E",
    "\u2488.example",
    "\uFE0F",
    "\u00A0",
    "a%7Cb",
    "a^b",
    "a%5Eb",
    "a<b",
    "a%3Eb",
    "a\"b",
    "a'b",
    "a`b",
    "a{b",
    "a%25b",
    "a\x7F"
    "b",
    "%7F",
};
// ":65535" is the largest valid port and ":65536" the first invalid one; ":00443" tests leading
// zeros.
constexpr std::string_view kPorts[] = {
    "", "", "", ":443", ":80", ":0", ":65535", ":65536", ":", ":00443", ":1a", ":8080", ":-1", ":21",
};
// Dot segments appear plain, percent-encoded and next to backslashes, and drive letters with both
// ':' and '|'.
constexpr std::string_view kPaths[] = {
    "",         "/",       "/",      "/a/../b",  "/%2e%2E/x", "/.%2e/y", "\\x\\y", "/./",
    "/C|/x",    "/\u00E4", "/a b",   "/..",      "//x",       "/a/b/..", "/%2f",   "/{}^`",
    "/a/..\\b", "/.\\",    "\\..",   "/a/%2e\\", "/%2E./",    "//",      "/./..",  "/a/./../b/",
    "/C:",      "/C|",     "/c:/..", "/C|/..",   "/..\\..",   "/%00",    "/\x01",  "/a\x7F",
};
constexpr std::string_view kQueries[] = {"", "", "?q=1", "?'x'", "?a b", "?", "?#"};
constexpr std::string_view kFragments[] = {"", "", "#f", "#a b", "#`", "#", "#%"};
constexpr std::string_view kNoise[] = {
    "\t", "\n", "\r", " ", "\\", "@", ".", "%2e", "\u3002", "#", "?", ":", "/", "[", "]", "\x01", "\u00AD", "%",
};

// Raises about a third of the lower-case ASCII letters. Bytes of longer UTF-8 sequences lie
// outside 'a' to 'z' and stay intact; "%2e" may become "%2E".
std::string ascii_case_flips(std::string s, Rng& rng) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z' && rng.one_in(3)) c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// The host is drawn first although it stands in the middle; moving that draw would change the
// list.
std::string one_input(Rng& rng) {
    std::string host(rng.pick(kHosts));
    if (rng.one_in(4)) host = ascii_case_flips(std::move(host), rng);
    std::string s;
    s += rng.pick(kSchemes);
    s += ':';
    s += rng.pick(kSlashes);
    s += rng.pick(kUserinfo);
    s += host;
    s += rng.pick(kPorts);
    s += rng.pick(kPaths);
    s += rng.pick(kQueries);
    s += rng.pick(kFragments);
    // Now and then a stray delimiter, tab or newline at a random byte
    // boundary that does not split a UTF-8 sequence.
    if (rng.one_in(3)) {
        std::size_t at = rng.below(s.size() + 1);
        while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
        s.insert(at, rng.pick(kNoise));
    }
    // Surrounding blanks and control characters are stripped by URL parsers, so this should not
    // alter the reading.
    if (rng.one_in(10)) s = " \t" + s + "\n ";
    return s;
}

}  // namespace

// A duplicate is dropped but has used up its draws. A smaller count gives the beginning of the
// list for a larger one, and 0 gives an empty list.
std::vector<std::string> generated_inputs(std::size_t count) {
    Rng rng(0x7A1B0C0FFEEULL);
    std::set<std::string> seen;
    std::vector<std::string> out;
    while (out.size() < count) {
        auto s = one_input(rng);
        if (seen.insert(s).second) out.push_back(std::move(s));
    }
    return out;
}

}  // namespace url_diff
