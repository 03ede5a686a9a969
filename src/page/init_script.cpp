#include "page/init_script.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "page_scripts.hpp"

namespace shell {
namespace {

// Characters a reader of the script could not see or that the script engine
// could take for line ends; they are written as code-point escapes.
bool needs_code_point_escape(UChar32 c) {
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:         // Cc
        case U_FORMAT_CHAR:          // Cf
        case U_SURROGATE:            // Cs
        case U_PRIVATE_USE_CHAR:     // Co
        case U_UNASSIGNED:           // Cn
        case U_LINE_SEPARATOR:       // Zl
        case U_PARAGRAPH_SEPARATOR:  // Zp
            return true;
        case U_SPACE_SEPARATOR:  // Zs
            return c != U' ';
        default:
            return u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) != 0;
    }
}

void append_utf8(std::string& out, UChar32 c) {
    // c is always a scalar value here (decoding errors became U+FFFD).
    char buffer[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, c);
    out.append(buffer, static_cast<std::size_t>(length));
}

}  // namespace

std::string quote_page_value(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // One code point at a time, so ICU's 32-bit indices never see the
        // whole text, however long.
        const auto window = static_cast<std::int32_t>(std::min<std::size_t>(text.size() - pos, U8_MAX_LENGTH));
        std::int32_t used = 0;
        UChar32 c;
        U8_NEXT(bytes + pos, used, window, c);
        pos += static_cast<std::size_t>(used);
        // Every value quoted here was accepted as UTF-8 upstream; should a
        // stray byte ever arrive, it is shown as the replacement character
        // rather than passed on as text the script engine cannot read.
        if (c < 0) c = 0xFFFD;
        switch (c) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case 0:
                // "\0" before a digit would read as a legacy octal escape,
                // which strict-mode code refuses.
                out += (pos < text.size() && bytes[pos] >= '0' && bytes[pos] <= '9') ? "\\u{0}" : "\\0";
                continue;
            default:
                break;
        }
        if (needs_code_point_escape(c)) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(c));
            out += hex;
        } else {
            append_utf8(out, c);
        }
    }
    out += '"';
    return out;
}

std::string init_script(std::string_view start_address, std::optional<std::string_view> boot_language) {
    const auto scripts = page_scripts();
    std::string script;
    script.reserve(start_address.size() + scripts.size() + 64);
    script += "window.__TV_PANEL_URL=";
    script += quote_page_value(start_address);
    script += ";\n";
    if (boot_language) {
        script += "window.__TV_BOOT_LANG=";
        script += quote_page_value(*boot_language);
        script += ";\n";
    }
    script += scripts;
    return script;
}

}  // namespace shell
