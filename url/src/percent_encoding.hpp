// The percent-encode sets of the URL Standard and percent-decoding.
#pragma once

#include <string>
#include <string_view>

namespace url::detail {

// Each set contains the one before it, except that special_query and path
// both extend query.
enum class EncodeSet {
    c0_control,     // C0 controls and everything above '~'
    fragment,       // + space " < > `
    query,          // C0 control + space " # < >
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
