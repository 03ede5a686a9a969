// The answer channel of a page call: answered once, as JSON texts, and
// never left hanging.
#include <gtest/gtest.h>

#include <loom/invoke.hpp>

namespace loom {
namespace {

struct Answer {
    bool ok;
    std::string text;
};

// The handler captures this recorder's address, so a recorder has to outlive every Reply taken
// from it. Tests that use one declare it first, which makes it the last to be destroyed.
struct Recorder {
    std::vector<Answer> answers;
    Reply reply() {
        return Reply([this](bool ok, std::string text) { answers.push_back({ok, std::move(text)}); });
    }
};

TEST(Reply, ResolveRejectAndRawAreJsonTexts) {
    Recorder r;
    // Each temporary Reply dies at the end of its statement, already answered, so its destructor
    // adds no entry and four calls leave four answers.
    r.reply().resolve(nlohmann::json{{"a", 1}});
    r.reply().reject("no \"tts\" backend");
    r.reply().resolve_raw(R"({"received":1,"total":0})");
    r.reply().resolve(nullptr);
    ASSERT_EQ(r.answers.size(), 4u);
    EXPECT_TRUE(r.answers[0].ok);
    EXPECT_EQ(r.answers[0].text, R"({"a":1})");
    EXPECT_FALSE(r.answers[1].ok);
    EXPECT_EQ(r.answers[1].text, R"("no \"tts\" backend")");
    EXPECT_EQ(r.answers[2].text, R"({"received":1,"total":0})");
    EXPECT_EQ(r.answers[3].text, "null");
}

TEST(Reply, AnsweredOnceAndDroppedOnesReject) {
    Recorder r;
    {
        Reply reply = r.reply();
        EXPECT_FALSE(reply.answered());
        reply.resolve(1);
        EXPECT_TRUE(reply.answered());
        // Neither later call reaches the handler, nor does the destructor at the closing brace, so
        // the second recorded answer can only come from the dropped reply below.
        reply.resolve(2);
        reply.reject("late");
    }
    { Reply dropped = r.reply(); }
    ASSERT_EQ(r.answers.size(), 2u);
    EXPECT_EQ(r.answers[0].text, "1");
    EXPECT_FALSE(r.answers[1].ok);
    EXPECT_EQ(r.answers[1].text, R"("command dropped without reply")");
}

TEST(Reply, MovesCarryTheChannel) {
    Recorder r;
    Reply first = r.reply();
    Reply second = std::move(first);
    EXPECT_TRUE(first.answered());  // NOLINT(bugprone-use-after-move): the moved-from state is the contract
    first.resolve("ignored");
    EXPECT_TRUE(r.answers.empty());

    // Assigning over an unanswered reply drops (rejects) the old one.
    Reply third = r.reply();
    // The channel held by third is still open here, so the one new answer is its rejection. The
    // channel that began in first moves in unanswered and delivers the true below.
    third = std::move(second);
    ASSERT_EQ(r.answers.size(), 1u);
    EXPECT_EQ(r.answers[0].text, R"("command dropped without reply")");
    third.resolve(true);
    ASSERT_EQ(r.answers.size(), 2u);
    EXPECT_EQ(r.answers[1].text, "true");
}

TEST(Reply, SendTakesAResult) {
    Recorder r;
    r.reply().send(Result<int>(5));
    r.reply().send(Result<int>(fail("size mismatch")));
    ASSERT_EQ(r.answers.size(), 2u);
    EXPECT_EQ(r.answers[0].text, "5");
    EXPECT_EQ(r.answers[1].text, R"("size mismatch")");
}

TEST(Reply, TextThatIsNotUtf8NeverThrows) {
    Recorder r;
    // The literal is split because b is a hex digit and would otherwise join the \xff escape. 0xff
    // cannot occur in UTF-8 and comes out as U+FFFD, the bytes EF BF BD.
    r.reply().resolve(
        nlohmann::json(std::string("a\xff"
                                   "b")));
    // 0xc3 opens a two-byte sequence that the text ends before completing.
    r.reply().reject(std::string("bad \xc3"));
    ASSERT_EQ(r.answers.size(), 2u);
    EXPECT_EQ(r.answers[0].text,
              "\"a\xEF\xBF\xBD"
              "b\"");
    EXPECT_EQ(r.answers[1].text, "\"bad \xEF\xBF\xBD\"");
}

TEST(Reply, AnEmptyReplyIsInert) {
    Reply none;
    EXPECT_TRUE(none.answered());
    none.resolve(1);
    none.reject("x");
}

}  // namespace
}  // namespace loom
