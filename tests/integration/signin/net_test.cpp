// The sign-on calls against the sandbox's fake platform: real TLS to the
// real host name on port 443, verified with the system's default trust.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <variant>

#include <talvo/build_settings.hpp>

#include "platform_control.hpp"
#include "signin/net.hpp"

namespace {

using json = nlohmann::json;
using signin::NetFailure;
using Clock = std::chrono::steady_clock;

// The assertions stream this text after a failed call. The return after the switch covers a value
// outside the three cases, so the function returns a string whatever it is given.
const char* name(NetFailure f) {
    switch (f) {
        case NetFailure::Refused:
            return "Refused";
        case NetFailure::Unavailable:
            return "Unavailable";
        case NetFailure::BadReply:
            return "BadReply";
    }
    return "?";
}

// A skip in SetUp also keeps the test body from running, so no test reaches the network without
// the sandbox. The control handle and the client are members and are therefore built before SetUp,
// even for a skipped test.
class Net : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PlatformControl::base_url()) GTEST_SKIP() << "needs the e2e sandbox's fake platform (E2E_CONTROL_URL)";
        // The tests count recorded requests exactly, so the reset has to come before the first
        // call.
        control.reset();
    }
    PlatformControl control;
    signin::HttpClient client = signin::http_client();

    static double seconds_since(Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};

TEST_F(Net, RefreshSendsTheTokenAndReadsBothTokens) {
    auto tokens = signin::refresh_tokens(client, "abcdefghijklmnop");
    ASSERT_TRUE(tokens) << name(tokens.error());
    EXPECT_TRUE(tokens->first.starts_with("acc-"));
    EXPECT_TRUE(tokens->second.starts_with("rt-"));
    auto sent = control.requests_to("/api/auth/refresh");
    ASSERT_EQ(sent.size(), 1u);
    const json& r = sent[0];
    EXPECT_EQ(r["method"], "POST");
    EXPECT_EQ(r["scheme"], "https");
    EXPECT_EQ(r["host"], talvo::build::kAppHost);
    // The body is compared as text, not as parsed JSON, so the member's spelling and the absence
    // of spaces are fixed too.
    EXPECT_EQ(r["body"], "{\"refreshToken\":\"abcdefghijklmnop\"}");
    EXPECT_EQ(r["headers"].value("User-Agent", ""), "TalvoDesktop-Signin/0.1.0");
    EXPECT_EQ(r["headers"].value("Content-Type", ""), "application/json");
    EXPECT_EQ(r["headers"].value("Accept", ""), "*/*");
    // The refresh token travels in the body alone, and no bearer header goes with it.
    EXPECT_FALSE(r["headers"].contains("Authorization"));
    EXPECT_FALSE(r["headers"].contains("Expect"));
}

TEST_F(Net, TicketIsAskedForWithTheBearerToken) {
    // The characters / + = occur in base64 text. The header checked below must carry them
    // unescaped.
    auto ticket = signin::request_ticket(client, "acc-token/+=");
    ASSERT_TRUE(ticket) << name(ticket.error());
    // 16 is the shortest ticket that request_ticket accepts, as MembersEachCallNeeds shows with 15
    // and 16 characters.
    EXPECT_GE(ticket->size(), 16u);
    auto sent = control.requests_to("/api/sso/ticket");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["body"], "{\"panel\":\"bexa-desktop\"}");
    EXPECT_EQ(sent[0]["headers"].value("Authorization", ""), "Bearer acc-token/+=");
}

TEST_F(Net, ClientSessionReadsUserAndTokens) {
    auto session = signin::client_session(client, "tk-abcdefghijklmnop");
    ASSERT_TRUE(session) << name(session.error());
    EXPECT_EQ(session->user_id, "user-1");
    EXPECT_TRUE(session->token.starts_with("acc-"));
    EXPECT_TRUE(session->refresh_token.starts_with("rt-"));
    auto sent = control.requests_to("/api/sso/client-session");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["body"], "{\"ticket\":\"tk-abcdefghijklmnop\"}");
}

TEST_F(Net, LogoutWritesEverywhereFirst) {
    // The call hands back no result to check, so the recorded request is the only evidence that it
    // did its work.
    signin::logout_everywhere(client, "abcdefghijklmnop");
    auto sent = control.requests_to("/api/auth/logout");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["body"], "{\"everywhere\":true,\"refreshToken\":\"abcdefghijklmnop\"}");
}

// Each call, reduced to success or its failure.
struct Call {
    const char* name;
    // Must be the path that run requests: the failure table uses it both to plant the fault and to
    // count the requests.
    const char* path;
    std::function<std::optional<NetFailure>(signin::HttpClient&)> run;
};

// Drops the value, so that calls with different result types fit one table. An empty optional
// means success: a ticket gives nullopt, a 401 gives Refused.
template <class T>
std::optional<NetFailure> outcome(const support::Expected<T, NetFailure>& r) {
    return r ? std::nullopt : std::optional<NetFailure>(r.error());
}

const Call kCalls[] = {
    {"refresh", "/api/auth/refresh", [](auto& c) { return outcome(signin::refresh_tokens(c, "abcdefghijklmnop")); }},
    {"ticket", "/api/sso/ticket", [](auto& c) { return outcome(signin::request_ticket(c, "acc-1")); }},
    {"client-session", "/api/sso/client-session",
     [](auto& c) { return outcome(signin::client_session(c, "tk-abcdefghijklmnop")); }},
};

// Holds the members of all three replies, so one body succeeds for every call in kCalls. The
// ticket has exactly 16 characters, the minimum; a shorter one would make the ticket call fail
// with BadReply.
const std::string kEveryMember = R"({"token":"t","refreshToken":"r","ticket":"1234567890123456","user":{"id":"u-1"}})";

struct Row {
    json fault;
    // Empty when the call must succeed.
    std::optional<NetFailure> expected;
};

TEST_F(Net, FailureTableOfEveryCall) {
    // The rows follow one rule: 401 and 403 are Refused, other statuses outside 2xx and a dropped
    // connection are Unavailable, and a 2xx whose body can't be used is BadReply. A 204 belongs to
    // the last group because it has no body. The strings with a NUL give their length (7 is the
    // NUL plus the six characters of <html>), since construction from a plain literal would stop
    // at the NUL.
    const Row rows[] = {
        {{{"status", 401}}, NetFailure::Refused},
        {{{"status", 403}}, NetFailure::Refused},
        {{{"status", 400}}, NetFailure::Unavailable},
        {{{"status", 404}}, NetFailure::Unavailable},
        {{{"status", 429}}, NetFailure::Unavailable},
        {{{"status", 500}}, NetFailure::Unavailable},
        {{{"status", 502}}, NetFailure::Unavailable},
        // Redirects are not followed: the status itself is the answer.
        {{{"status", 302}, {"headers", {{"Location", std::string(talvo::build::kAppOrigin) + "/elsewhere"}}}},
         NetFailure::Unavailable},
        {{{"mode", "drop"}}, NetFailure::Unavailable},
        {{{"status", 204}}, NetFailure::BadReply},
        {{{"status", 200}, {"raw", ""}}, NetFailure::BadReply},
        {{{"status", 200}, {"raw", "OK"}}, NetFailure::BadReply},
        {{{"status", 200}, {"raw", "{} {}"}}, NetFailure::BadReply},
        {{{"status", 200}, {"json", json::array({"token", "refreshToken", "ticket"})}}, NetFailure::BadReply},
        {{{"status", 200}, {"json", "a string"}}, NetFailure::BadReply},
        {{{"status", 200}, {"json", json::object()}}, NetFailure::BadReply},
        // A reply every call takes; after it a NUL and more, it is no JSON.
        {{{"status", 200}, {"raw", kEveryMember}}, std::nullopt},
        {{{"status", 200}, {"raw", kEveryMember + std::string("\0<html>", 7)}}, NetFailure::BadReply},
        {{{"status", 200}, {"raw", kEveryMember + std::string("\0", 1)}}, NetFailure::BadReply},
        // Interim heads come before the reply's own; only the final status counts.
        {{{"interim", {100}}, {"status", 200}, {"raw", kEveryMember}}, std::nullopt},
        {{{"interim", {103, 103}}, {"status", 401}}, NetFailure::Refused},
        {{{"interim", {103}}, {"status", 204}}, NetFailure::BadReply},
    };
    for (const auto& call : kCalls) {
        for (const auto& row : rows) {
            // Without a reset for each row, the count below would include the requests of earlier
            // rows.
            control.reset();
            control.fault(call.path, row.fault);
            const auto got = call.run(client);
            EXPECT_EQ(got, row.expected) << call.name << " " << row.fault.dump() << " gave "
                                         << (got ? name(*got) : "success");
            // Exactly one request, whatever the outcome: a failed call is not retried on its own.
            EXPECT_EQ(control.requests_to(call.path).size(), 1u) << call.name << " " << row.fault.dump();
        }
    }
}

TEST_F(Net, MembersEachCallNeeds) {
    // Plants the fault again before each call, so no check depends on how long a planted fault
    // lasts.
    auto refresh = [&](const json& reply) {
        control.fault("/api/auth/refresh", {{"status", 200}, {"json", reply}});
        return signin::refresh_tokens(client, "abcdefghijklmnop");
    };
    // Refresh tokens have no minimum length beyond one character, unlike tickets, and an unknown
    // member is ignored.
    auto one_letter = refresh({{"token", "a"}, {"refreshToken", "b"}, {"extra", 1}});
    ASSERT_TRUE(one_letter);
    EXPECT_EQ(*one_letter, std::make_pair(std::string("a"), std::string("b")));
    // A number is not converted to a string, and a missing or null member fails in the same way.
    EXPECT_EQ(outcome(refresh({{"token", 1}, {"refreshToken", "b"}})), NetFailure::BadReply);
    EXPECT_EQ(outcome(refresh({{"token", "a"}})), NetFailure::BadReply);
    EXPECT_EQ(outcome(refresh({{"token", "a"}, {"refreshToken", nullptr}})), NetFailure::BadReply);
    // Any 2xx is a reply.
    control.fault("/api/auth/refresh", {{"status", 201}, {"json", {{"token", "t"}, {"refreshToken", "r"}}}});
    EXPECT_TRUE(signin::refresh_tokens(client, "abcdefghijklmnop"));

    auto ticket = [&](const json& reply) {
        control.fault("/api/sso/ticket", {{"status", 200}, {"json", reply}});
        return signin::request_ticket(client, "acc-1");
    };
    EXPECT_EQ(outcome(ticket({{"ticket", std::string(15, 't')}})), NetFailure::BadReply);
    EXPECT_EQ(ticket({{"ticket", std::string(16, 't')}}).value(), std::string(16, 't'));
    // Nineteen digits would be long enough as text, so it is the type that fails here, not the
    // length.
    EXPECT_EQ(outcome(ticket({{"ticket", 1234567890123456789}})), NetFailure::BadReply);
    // The JSON takes 29 bytes, the NUL one and <html> six; the literal's own terminating NUL makes
    // 37. The ticket itself is valid, so only the bytes after the object can cause the BadReply.
    control.fault("/api/sso/ticket",
                  {{"status", 200}, {"raw", std::string("{\"ticket\":\"1234567890123456\"}\0<html>", 37)}});
    EXPECT_EQ(outcome(signin::request_ticket(client, "acc-1")), NetFailure::BadReply);

    auto session = [&](const json& reply) {
        control.fault("/api/sso/client-session", {{"status", 200}, {"json", reply}});
        return signin::client_session(client, "tk-abcdefghijklmnop");
    };
    // The user id must be a non-empty string inside an object. This row and the next three break
    // that with an empty id, a numeric id, no user and a user that is a plain string.
    EXPECT_EQ(outcome(session({{"user", {{"id", ""}}}, {"token", "t"}, {"refreshToken", "r"}})), NetFailure::BadReply);
    EXPECT_EQ(outcome(session({{"user", {{"id", 7}}}, {"token", "t"}, {"refreshToken", "r"}})), NetFailure::BadReply);
    EXPECT_EQ(outcome(session({{"token", "t"}, {"refreshToken", "r"}})), NetFailure::BadReply);
    EXPECT_EQ(outcome(session({{"user", "u"}, {"token", "t"}, {"refreshToken", "r"}})), NetFailure::BadReply);
    // Empty tokens are accepted here and handed on as they are; only the user id has to be
    // non-empty.
    auto empty_tokens = session({{"user", {{"id", "u-9"}}}, {"token", ""}, {"refreshToken", ""}});
    ASSERT_TRUE(empty_tokens);
    EXPECT_EQ(empty_tokens->user_id, "u-9");
    EXPECT_EQ(empty_tokens->token, "");
    EXPECT_EQ(empty_tokens->refresh_token, "");
}

// A token that would break the header is never sent; a tab is fine.
TEST_F(Net, InvalidHeaderValueSendsNothing) {
    // Covers a line feed, CR LF, DEL and NUL. The last needs its length of 5, or the string would
    // end at "acc" and be a valid token.
    for (std::string token :
         {std::string("acc-1\n"), std::string("acc\r\n1"), std::string("acc\x7f"), std::string("acc\0x", 5)}) {
        auto ticket = signin::request_ticket(client, token);
        ASSERT_FALSE(ticket);
        // The same failure as for an unreachable platform, so a caller can't tell the two apart by
        // the error.
        EXPECT_EQ(ticket.error(), NetFailure::Unavailable);
    }
    // Counts requests to every path, not just the ticket's.
    EXPECT_EQ(control.requests().size(), 0u) << control.requests().dump();

    auto tabbed = signin::request_ticket(client, "acc\t1");
    ASSERT_TRUE(tabbed) << name(tabbed.error());
    auto sent = control.requests_to("/api/sso/ticket");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["headers"].value("Authorization", ""), "Bearer acc\t1");
}

TEST_F(Net, LogoutIgnoresEveryFailure) {
    for (const json& fault : {json{{"status", 500}}, json{{"status", 401}}, json{{"mode", "drop"}},
                              json{{"status", 200}, {"raw", "not json"}}}) {
        control.fault("/api/auth/logout", fault);
        const auto start = Clock::now();
        signin::logout_everywhere(client, "abcdefghijklmnop");
        // Two seconds is well under the default limits, so a failure must end the call at once
        // rather than by running into a deadline.
        EXPECT_LT(seconds_since(start), 2.0) << fault.dump();
    }
    // One request for each of the four faults; there is no reset inside the loop.
    EXPECT_EQ(control.requests_to("/api/auth/logout").size(), 4u);
}

// The deadlines, short: the default ones (4 s and 8 s) are checked in the unit
// tests; here what matters is which limit ends a call, and when.
constexpr auto kRequest = std::chrono::milliseconds(800);
// The same limit as kRequest in seconds; change both together.
constexpr double kRequestSeconds = 0.8;
// Less than one more full limit: a call that waited 0.8 s twice would take 1.6 s and miss the
// bound of 1.2 s.
constexpr double kSlack = 0.4;

class NetSlow : public Net {
protected:
    // Only the second limit is shortened. The first stays at 4 s, so a call that ends near 0.8 s
    // was ended by the second.
    signin::HttpClient quick = signin::http_client({std::chrono::seconds(4), kRequest});
};

TEST_F(NetSlow, HeadThatNeverComesIsUnavailableAtTheDeadline) {
    control.fault("/api/auth/refresh", {{"mode", "no-head"}});
    // Taken after the fault is planted, so the control call's own time isn't measured.
    const auto start = Clock::now();
    auto tokens = signin::refresh_tokens(quick, "abcdefghijklmnop");
    const double took = seconds_since(start);
    ASSERT_FALSE(tokens);
    EXPECT_EQ(tokens.error(), NetFailure::Unavailable);
    EXPECT_GE(took, kRequestSeconds);
    EXPECT_LT(took, kRequestSeconds + kSlack);
}

TEST_F(NetSlow, LogoutWaitsNoLongerThanTheHead) {
    control.fault("/api/auth/logout", {{"mode", "no-head"}});
    const auto start = Clock::now();
    signin::logout_everywhere(quick, "abcdefghijklmnop");
    const double took = seconds_since(start);
    // With no result to look at, the time is the check: the lower bound shows that logout does
    // wait for the head.
    EXPECT_GE(took, kRequestSeconds);
    EXPECT_LT(took, kRequestSeconds + kSlack);
}

// The head comes, the body stalls: the deadline again, from when reading begins.
TEST_F(NetSlow, StalledBodyIsBadReplyAtTheDeadlineOfReading) {
    control.fault("/api/auth/refresh", {{"mode", "stall-body"}});
    const auto start = Clock::now();
    auto tokens = signin::refresh_tokens(quick, "abcdefghijklmnop");
    const double took = seconds_since(start);
    ASSERT_FALSE(tokens);
    // Once the head has arrived, a timeout counts as BadReply; before that it is Unavailable.
    EXPECT_EQ(tokens.error(), NetFailure::BadReply);
    EXPECT_GE(took, kRequestSeconds);
    EXPECT_LT(took, kRequestSeconds + kSlack);
}

TEST_F(NetSlow, BodyTimeCountsFromTheHead) {
    constexpr double kHeadDelay = 0.3;
    control.fault("/api/sso/client-session", {{"mode", "stall-body"}, {"delay", kHeadDelay}});
    const auto start = Clock::now();
    auto session = signin::client_session(quick, "tk-abcdefghijklmnop");
    const double took = seconds_since(start);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error(), NetFailure::BadReply);
    // The head comes after 0.3 s, so the call must last from 1.1 s to under 1.5 s. A limit counted
    // from the start of the call would end it at 0.8 s and fail here.
    EXPECT_GE(took, kHeadDelay + kRequestSeconds);
    EXPECT_LT(took, kHeadDelay + kRequestSeconds + kSlack);
}

}  // namespace
