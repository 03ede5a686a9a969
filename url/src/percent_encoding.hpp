// The percent-encode sets of the URL Standard and percent-decoding.
#pragma once

#include <string>
#include <string_view>

namespace url::detail {

// Every set holds the C0 controls and all bytes above '~' (so every non-ASCII
// code point); the comments say what else each one holds.
enum class EncodeSet {
    c0_control,     // nothing else
    fragment,       // space " < > `
    query,          // space " # < >
    special_query,  // query + '
    path,           // query + ? ^ ` { }
    userinfo,       // path + / : ; = @ [ \ ] |
};

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `byte`, percent-encoded (upper-case hex) when it is in `set`.
void percent_encode_append(std::string& out, unsigned char byte, EncodeSet set);
void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set);

// "%XY" with two hex digits becomes the byte 0xXY; any other '%' stays.
std::string percent_decode(std::string_view bytes);

}  // namespace url::detail
