/*
 * Checks percent-encoding, the session URL built from a ticket and a next path, and the cutting of
 * that path out of a start address. Each function is called alone and compared with a whole
 * expected string, so a change in parameter order, escaping or trimming shows as a text
 * difference.
 */
#include <gtest/gtest.h>

#include <string>

#include "signin/handoff.hpp"
#include "signin/origin.hpp"

namespace {

const std::string kOrigin(signin::kAppOrigin);

TEST(PercentEncode, KeepsUnreservedBytesOnly) {
    // The last case passes its length, since a plain literal would end at the NUL byte and lose
    // the \xff.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a b", "a%20b"},
        {"~._-", "~._-"},
        {"+", "%2B"},
        {"/", "%2F"},
        {"?=&", "%3F%3D%26"},
        {"\xc3\xa9", "%C3%A9"},
        {"AZaz09", "AZaz09"},
        {std::string("\0\xff", 2), "%00%FF"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(signin::percent_encode(in), out) << in;
}

TEST(HandoffUrl, CarriesTicketAndNextInOrder) {
    EXPECT_EQ(signin::handoff_url("", "/"), kOrigin + "/api/sso/session?ticket=&next=%2F");
    const std::string ticket = "Az09-._~Az09-._~";
    const std::string url = signin::handoff_url(ticket, "/app/brenvale?standalone=1&sv=1.3.0.12");
    EXPECT_EQ(url, kOrigin + "/api/sso/session?ticket=" + ticket +
                       "&next=%2Fapp%2Fbrenvale%3Fstandalone%3D1%26sv%3D1.3.0.12");
    // The & and = in the ticket become %26 and %3D, so they cannot start another query parameter.
    EXPECT_EQ(signin::handoff_url("a&b=c", "/"), kOrigin + "/api/sso/session?ticket=a%26b%3Dc&next=%2F");
}

TEST(HandoffNextPath, WorkedExamples) {
    // An address without :// is cut too: app/brenvale gives /brenvale. Slashes that lead the path
    // collapse to one, while a later pair stays, as in /a//b.
    const std::pair<std::string, std::string> cases[] = {
        {kOrigin + "/app/brenvale?standalone=1&sv=1.3.0.12", "/app/brenvale?standalone=1&sv=1.3.0.12"},
        {kOrigin, "/"},
        {kOrigin + "/", "/"},
        {kOrigin + "?q=1", "/?q=1"},
        {kOrigin + "#top", "/#top"},
        {kOrigin + "//a//b", "/a//b"},
        {kOrigin + ":8443/p", "/p"},
        {"  " + kOrigin + "/p  ", "/p"},
        {kOrigin + "/x://y/z", "/x://y/z"},
        {"app/brenvale", "/brenvale"},
        {"/x/y", "/x/y"},
        {"", "/"},
        {" \t\n", "/"},
        {"\xe3\x80\x80" + kOrigin + "/p\xc2\xa0", "/p"},
        {kOrigin + "///", "/"},
        {"https://user:pw@host:1/a%2Fb?x=%20#f", "/a%2Fb?x=%20#f"},
        {"//host/path", "/host/path"},
        {"https://host?#", "/?#"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(signin::handoff_next_path(in), out) << in;
}

}  // namespace
