// Byte-level character classes of the URL Standard. The parser runs on the
// UTF-8 bytes of the input: every delimiter is ASCII and every percent-encode
// set contains all non-ASCII code points, so encoding a code point and
// encoding its UTF-8 bytes one by one give the same text. The ASCII classes
// are support/ascii.hpp's.
#pragma once

namespace url::detail {

// Code points a host may not contain (NUL, tab, LF, CR, space and
// # / : < > ? @ [ \ ] ^ |), and the wider set for domains, which adds the
// other C0 controls, '%' and DEL.
bool is_forbidden_host_code_point(unsigned char c);
bool is_forbidden_domain_code_point(unsigned char c);

}  // namespace url::detail
