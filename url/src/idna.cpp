#include "idna.hpp"

#include <cstdint>
#include <memory>
#include <vector>

#include <unicode/uidna.h>
#include <unicode/ustring.h>

#include <support/ascii.hpp>

#include "code_points.hpp"

namespace url::detail {
namespace {

support::Unexpected<ParseError> fail(std::string reason) { return support::Unexpected(ParseError{std::move(reason)}); }

struct UidnaClose {
    void operator()(UIDNA* p) const { uidna_close(p); }
};

// CheckBidi, CheckJoiners and nontransitional processing; UseSTD3ASCIIRules
// and CheckHyphens stay off. ICU allows concurrent use of one UIDNA object for
// conversions, so one instance serves every thread.
const UIDNA* uts46() {
    static const std::unique_ptr<UIDNA, UidnaClose> handle = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* p = uidna_openUTS46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
            &status);
        if (U_FAILURE(status)) {
            if (p != nullptr) uidna_close(p);
            p = nullptr;
        }
        return std::unique_ptr<UIDNA, UidnaClose>(p);
    }();
    return handle.get();
}

// Errors that only CheckHyphens or VerifyDnsLength would report; the
// Standard turns both off for URL hosts.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

support::Expected<std::string, ParseError> run_uts46(std::string_view domain) {
    const UIDNA* idna = uts46();
    if (idna == nullptr) return fail("IDNA is not available");
    if (domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) return fail("host too long");

    UErrorCode status = U_ZERO_ERROR;
    int32_t utf16_length = 0;
    std::vector<UChar> utf16(domain.size() + 1);
    u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16_length, domain.data(),
                         static_cast<int32_t>(domain.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return fail("host is not Unicode text");

    std::vector<UChar> ascii(static_cast<std::size_t>(utf16_length) * 2 + 64);
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t ascii_length = uidna_nameToASCII(idna, utf16.data(), utf16_length, ascii.data(),
                                             static_cast<int32_t>(ascii.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        info = UIDNA_INFO_INITIALIZER;
        ascii.resize(static_cast<std::size_t>(ascii_length));
        ascii_length = uidna_nameToASCII(idna, utf16.data(), utf16_length, ascii.data(),
                                         static_cast<int32_t>(ascii.size()), &info, &status);
    }
    if (U_FAILURE(status)) return fail("domain to ASCII failed");
    if ((info.errors & ~kIgnoredErrors) != 0) return fail("host is not a valid internationalised domain name");

    std::string out;
    out.reserve(static_cast<std::size_t>(ascii_length));
    for (int32_t i = 0; i < ascii_length; ++i) {
        if (ascii[static_cast<std::size_t>(i)] >= 0x80) return fail("domain to ASCII left non-ASCII text");
        out.push_back(static_cast<char>(ascii[static_cast<std::size_t>(i)]));
    }
    return out;
}

}  // namespace

support::Expected<std::string, ParseError> domain_to_ascii(std::string_view domain) {
    // An all-ASCII domain is only lower-cased, even when UTS #46 would refuse
    // one of its labels (an "xn--" label that is not valid Punycode): names
    // like that are in use, and the Standard keeps them loadable.
    std::string result;
    if (support::is_ascii(domain)) {
        result = support::ascii_lowercase(domain);
    } else {
        auto converted = run_uts46(domain);
        if (!converted) return converted;
        result = std::move(*converted);
    }
    if (result.empty()) return fail("empty host");
    for (unsigned char c : result) {
        if (is_forbidden_domain_code_point(c)) return fail("forbidden code point in host");
    }
    return result;
}

}  // namespace url::detail
