// Addresses that decide host checks of the shell: (input, href or failure,
// host or none). The unit tests check the parser against the third column;
// the engine comparison feeds the same inputs to the web engine.
#pragma once

namespace url_test {

struct HostCheckCase {
    const char* input;
    const char* href;  // nullptr: the parser refuses the input
    const char* host;  // nullptr: the URL has no host
};

inline constexpr const char* kFails = nullptr;
inline constexpr const char* kNoHost = nullptr;

// clang-format off
inline constexpr HostCheckCase kHostCheckCases[] = {
    // Capital letters in scheme and host.
    {"HTTPS://APP.TALVO.EXAMPLE/Path", "https://app.talvo.example/Path", "app.talvo.example"},
    {"HtTpS://App.Talvo.Example", "https://app.talvo.example/", "app.talvo.example"},
    {"https://XN--NXASMQ6B.example/", "https://xn--nxasmq6b.example/", "xn--nxasmq6b.example"},

    // User information: the host is what follows the last '@' of the authority.
    {"https://user:pass@app.talvo.example/", "https://user:pass@app.talvo.example/", "app.talvo.example"},
    {"https://app.talvo.example@evil.example/", "https://app.talvo.example@evil.example/", "evil.example"},
    {"https://app.talvo.example:443@evil.example/", "https://app.talvo.example:443@evil.example/", "evil.example"},
    {"https://a@b@evil.example/", "https://a%40b@evil.example/", "evil.example"},
    {"https://u:p:q@evil.example/", "https://u:p%3Aq@evil.example/", "evil.example"},
    {"https://@app.talvo.example/", "https://app.talvo.example/", "app.talvo.example"},
    {"https://@/", kFails, kNoHost},
    {"https://user@/", kFails, kNoHost},
    // A backslash ends the authority of a special URL before the '@'...
    {"https://app.talvo.example\\@evil.example/", "https://app.talvo.example/@evil.example/", "app.talvo.example"},
    {"https://evil.example\\.app.talvo.example/", "https://evil.example/.app.talvo.example/", "evil.example"},
    {"https://app.talvo.example\\\\evil.example", "https://app.talvo.example//evil.example", "app.talvo.example"},
    // ...but not of a non-special one.
    {"sc://app.talvo.example\\@evil.example/", "sc://app.talvo.example%5C@evil.example/", "evil.example"},

    // Slashes after the scheme of a special URL: any number, either kind.
    {"https:\\\\evil.example", "https://evil.example/", "evil.example"},
    {"https:/\\evil.example/", "https://evil.example/", "evil.example"},
    {"https:evil.example", "https://evil.example/", "evil.example"},
    {"https:///\\//evil.example", "https://evil.example/", "evil.example"},

    // Tabs and newlines are dropped anywhere; other controls and spaces only at the ends.
    {"https://app.talvo\t.example/", "https://app.talvo.example/", "app.talvo.example"},
    {"https://app.\ntalvo.exa\rmple/", "https://app.talvo.example/", "app.talvo.example"},
    {"https://app.talvo.example\t:\n443/", "https://app.talvo.example/", "app.talvo.example"},
    {"ht\ttps://app.talvo.example/", "https://app.talvo.example/", "app.talvo.example"},
    {" \t\x01https://app.talvo.example/\x1f \n", "https://app.talvo.example/", "app.talvo.example"},
    {"https://app talvo.example/", kFails, kNoHost},
    {"https://app.talvo.example\x01/", kFails, kNoHost},

    // Percent-encoding in the host is decoded once, before anything else.
    {"https://app%2etalvo%2Eexample/", "https://app.talvo.example/", "app.talvo.example"},
    {"https://%61pp.talvo.example/", "https://app.talvo.example/", "app.talvo.example"},
    {"https://app.talvo.example%2e/", "https://app.talvo.example./", "app.talvo.example."},
    {"https://app%252etalvo.example/", kFails, kNoHost},
    {"https://app.talvo.example%00/", kFails, kNoHost},
    {"https://evil.example%2f.app.talvo.example/", kFails, kNoHost},
    {"https://evil.example%40app.talvo.example/", kFails, kNoHost},
    {"https://evil.example%3a443/", kFails, kNoHost},
    {"https://%e2%98%83/", "https://xn--n3h/", "xn--n3h"},
    {"https://app.talvo.example%/", kFails, kNoHost},

    // Trailing and empty labels are kept: they make a different host.
    {"https://app.talvo.example./", "https://app.talvo.example./", "app.talvo.example."},
    {"https://app..talvo.example/", "https://app..talvo.example/", "app..talvo.example"},

    // IPv4 in every number form; a domain whose last label is a number must be one.
    {"http://0x7f.1/", "http://127.0.0.1/", "127.0.0.1"},
    {"http://0X7F000001/", "http://127.0.0.1/", "127.0.0.1"},
    {"http://2130706433/", "http://127.0.0.1/", "127.0.0.1"},
    {"http://017700000001/", "http://127.0.0.1/", "127.0.0.1"},
    {"http://0177.0.0.1/", "http://127.0.0.1/", "127.0.0.1"},
    {"http://127.1/", "http://127.0.0.1/", "127.0.0.1"},
    {"http://127.0.1/", "http://127.0.0.1/", "127.0.0.1"},
    {"http://127.0.0.1./", "http://127.0.0.1/", "127.0.0.1"},
    {"http://0x/", "http://0.0.0.0/", "0.0.0.0"},
    {"http://0x7f.0x0.0x0.0x1/", "http://127.0.0.1/", "127.0.0.1"},
    {"http://%30x7f.1/", "http://127.0.0.1/", "127.0.0.1"},
    {"http://0x7f%2e1/", "http://127.0.0.1/", "127.0.0.1"},
    {"http://4294967295/", "http://255.255.255.255/", "255.255.255.255"},
    {"http://4294967296/", kFails, kNoHost},
    {"http://0x100000000/", kFails, kNoHost},
    {"http://256.0.0.1/", kFails, kNoHost},
    {"http://1.2.3.4.5/", kFails, kNoHost},
    {"http://09.1/", kFails, kNoHost},
    {"http://1.2.3.09/", kFails, kNoHost},
    {"http://app.talvo.0x7f/", kFails, kNoHost},
    {"http://app.talvo.example.123/", kFails, kNoHost},
    {"http://123.app.talvo.example/", "http://123.app.talvo.example/", "123.app.talvo.example"},
    {"http://0x7g.1/", kFails, kNoHost},
    {"http://1.0x7g/", "http://1.0x7g/", "1.0x7g"},
    {"http://１２７.0.0.1/", "http://127.0.0.1/", "127.0.0.1"},

    // IPv6, serialised compressed.
    {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/", "[::1]"},
    {"http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]/", "[::ffff:7f00:1]"},
    {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/", "[1:0:0:2::3]"},
    {"http://[1:0:0:2:0:0:3:4]/", "http://[1::2:0:0:3:4]/", "[1::2:0:0:3:4]"},
    {"https://[::1]:443/", "https://[::1]/", "[::1]"},
    {"http://[::1/", kFails, kNoHost},
    {"http://[::1]x/", kFails, kNoHost},
    {"http://[app.talvo.example]/", kFails, kNoHost},
    {"http://[::1]@evil.example/", "http://%5B:%3A1%5D@evil.example/", "evil.example"},
    {"http://[1:2:3:4:5:6:7:8:9]/", kFails, kNoHost},
    {"http://[::1.2.3]/", kFails, kNoHost},

    // Domains through UTS #46: full-width and ideographic dots, width and
    // case folding, soft hyphens dropped, joiners checked, and code points
    // that map to URL delimiters refused.
    {"https://app\u3002talvo\u3002example/", "https://app.talvo.example/", "app.talvo.example"},
    {"https://app\uFF0Etalvo\uFF0Eexample/", "https://app.talvo.example/", "app.talvo.example"},
    {"https://app\uFF61talvo\uFF61example/", "https://app.talvo.example/", "app.talvo.example"},
    {"https://app%E3%80%82talvo.example/", "https://app.talvo.example/", "app.talvo.example"},
    {"https://\uFF41\uFF50\uFF50.talvo.example/", "https://app.talvo.example/", "app.talvo.example"},
    {"https://\u24B6PP.talvo.example/", "https://app.talvo.example/", "app.talvo.example"},
    {"https://ap\u00ADp.talvo.example/", "https://app.talvo.example/", "app.talvo.example"},
    {"https://app.talvo.example\u00AD/", "https://app.talvo.example/", "app.talvo.example"},
    {"https://a%C2%ADpp.talvo.example/", "https://app.talvo.example/", "app.talvo.example"},
    {"https://\u00AD/", kFails, kNoHost},
    {"https://app.talvo.exampl\u0065\u0301/", "https://app.talvo.xn--exampl-gva/", "app.talvo.xn--exampl-gva"},
    {"https://\u03B2\u03CC\u03BB\u03BF\u03C2.example/", "https://xn--nxasmm1c.example/", "xn--nxasmm1c.example"},
    {"https://fa\u00DF.example/", "https://xn--fa-hia.example/", "xn--fa-hia.example"},
    {"https://xn--nxasmq6b.example/", "https://xn--nxasmq6b.example/", "xn--nxasmq6b.example"},
    // An all-ASCII domain is only lower-cased, even with an "xn--" label that
    // is not valid Punycode.
    {"https://xn--pokxncvks.app.talvo.example/", "https://xn--pokxncvks.app.talvo.example/",
     "xn--pokxncvks.app.talvo.example"},
    {"https://xn--nxasmq6b.\u00E9.example/", "https://xn--nxasmq6b.xn--9ca.example/", "xn--nxasmq6b.xn--9ca.example"},
    {"https://xn--ls8h.\u00E9/", "https://xn--ls8h.xn--9ca/", "xn--ls8h.xn--9ca"},
    {"https://xn--a.\u00E9/", kFails, kNoHost},
    {"https://xn--app-.talvo.\u00E9/", kFails, kNoHost},
    {"https://-app.talvo.example/", "https://-app.talvo.example/", "-app.talvo.example"},
    {"https://ab--c.example/", "https://ab--c.example/", "ab--c.example"},
    {"https://app.talvo.example\u200D/", kFails, kNoHost},
    {"https://evil.example\uFF0Fapp.talvo.example/", kFails, kNoHost},
    {"https://evil.example\uFF20app.talvo.example/", kFails, kNoHost},
    {"https://app.talvo.example\uFF1A443/", kFails, kNoHost},
    {"https://evil\u2100.example/", kFails, kNoHost},
    {"https://app.talvo.example\uFFFD/", kFails, kNoHost},
    {"https://app.talvo.example%FF/", kFails, kNoHost},
    {"https://\u05D0\u05D1.1example/", kFails, kNoHost},

    // Ports: the default is dropped, the rest kept, 0 included.
    {"https://app.talvo.example:443/", "https://app.talvo.example/", "app.talvo.example"},
    {"https://app.talvo.example:00443/", "https://app.talvo.example/", "app.talvo.example"},
    {"http://app.talvo.example:443/", "http://app.talvo.example:443/", "app.talvo.example"},
    {"https://app.talvo.example:80/", "https://app.talvo.example:80/", "app.talvo.example"},
    {"https://app.talvo.example:0/", "https://app.talvo.example:0/", "app.talvo.example"},
    {"https://app.talvo.example:65535/", "https://app.talvo.example:65535/", "app.talvo.example"},
    {"https://app.talvo.example:65536/", kFails, kNoHost},
    {"https://app.talvo.example:99999999999999999999/", kFails, kNoHost},
    {"https://app.talvo.example:/", "https://app.talvo.example/", "app.talvo.example"},
    {"https://app.talvo.example:44a/", kFails, kNoHost},
    {"https://app.talvo.example:-1/", kFails, kNoHost},
    {"https://app.talvo.example:443:443/", kFails, kNoHost},
    {"wss://app.talvo.example:443/", "wss://app.talvo.example/", "app.talvo.example"},
    {"ftp://app.talvo.example:21/", "ftp://app.talvo.example/", "app.talvo.example"},

    // No host.
    {"https://", kFails, kNoHost},
    {"https:///", kFails, kNoHost},
    {"https:", kFails, kNoHost},
    {"https:?x", kFails, kNoHost},
    {"https://:443/", kFails, kNoHost},
    {"https://?x", kFails, kNoHost},
    {"https://#x", kFails, kNoHost},
    {"app.talvo.example/app", kFails, kNoHost},
    {"//app.talvo.example/", kFails, kNoHost},
    {"", kFails, kNoHost},
    {"file:///etc/hosts", "file:///etc/hosts", ""},
    {"file://localhost/etc/hosts", "file:///etc/hosts", ""},
    {"file://LOCALHOST/etc", "file:///etc", ""},
    {"file://app.talvo.example/x", "file://app.talvo.example/x", "app.talvo.example"},
    {"file://C:/x", "file:///C:/x", ""},
    {"file://C:?x", "file:///C:?x", ""},
    {"sc://", "sc://", ""},
    {"sc:app.talvo.example", "sc:app.talvo.example", kNoHost},
    {"javascript://app.talvo.example/%0Aalert(1)", "javascript://app.talvo.example/%0Aalert(1)", "app.talvo.example"},
    {"javascript:alert(1)//app.talvo.example", "javascript:alert(1)//app.talvo.example", kNoHost},
    {"blob:https://app.talvo.example/1234", "blob:https://app.talvo.example/1234", kNoHost},
    {"about:blank", "about:blank", kNoHost},

    // Where this engine version reads otherwise than the Standard: none of
    // them moves the host (the engine comparison names each kind).
    {"http://[::1:]/", kFails, kNoHost},
    {"file://h/C|/x", "file://h/C:/x", "h"},
    {"sc://u@h?x", "sc://u@h?x", "h"},
    {"sc:/a/..\\b", "sc:/a/..\\b", kNoHost},
    {"sc://h/a/.\\/b", "sc://h/a/.\\/b", "h"},

    // Paths, queries and fragments do not move the host.
    {"https://app.talvo.example/app/brenvale?standalone=1&sv=1.3.0.12",
     "https://app.talvo.example/app/brenvale?standalone=1&sv=1.3.0.12", "app.talvo.example"},
    {"https://app.talvo.example/a/../../b/./c/%2e%2E/d", "https://app.talvo.example/b/d", "app.talvo.example"},
    {"https://app.talvo.example/..//evil.example", "https://app.talvo.example//evil.example", "app.talvo.example"},
    {"https://app.talvo.example?@evil.example/", "https://app.talvo.example/?@evil.example/", "app.talvo.example"},
    {"https://app.talvo.example#@evil.example/", "https://app.talvo.example/#@evil.example/", "app.talvo.example"},
    {"https://app.talvo.example/?q='x' y#f g`", "https://app.talvo.example/?q=%27x%27%20y#f%20g%60", "app.talvo.example"},
    {"sc://h/?q='x'", "sc://h/?q='x'", "h"},
};
// clang-format on

}  // namespace url_test
