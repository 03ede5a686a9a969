// The argument readers of a page call and the framework's argument errors.
#include <gtest/gtest.h>

#include <loom/invoke.hpp>

namespace loom {
namespace {

using nlohmann::json;

// Builds an Invocation by hand, with null window and app handles and a default Reply, and checks
// what its argument readers return. The tests pass a JSON value through call_with and compare the
// value read or the exact error text. The readers return an expected value, and the optional ones
// put an optional inside it, so one star opens the result and a second star opens the optional.
// The command name is fixed here because the messages quote it.
Invocation call_with(json args) {
    return Invocation{"tts_speak", std::move(args), Window{nullptr}, App{nullptr}, Reply{}};
}

TEST(Arguments, RequiredString) {
    EXPECT_EQ(*call_with({{"text", "hi"}}).required_string("text"), "hi");
    // Empty text is a given value, not a missing one.
    EXPECT_EQ(*call_with({{"text", ""}}).required_string("text"), "");

    auto missing = call_with(json::object()).required_string("text");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "argument `text` of command `tts_speak`: missing required key");
    // Null counts as absent for a required key too, so the message is the missing-key one and not
    // the one about the type.
    auto null = call_with({{"text", nullptr}}).required_string("text");
    EXPECT_EQ(null.error().message, "argument `text` of command `tts_speak`: missing required key");
    // Nothing is converted: 5 does not become the text 5, and an array holding one string is not
    // unwrapped.
    for (const json& wrong : {json(5), json(true), json::array({"a"}), json::object()}) {
        auto r = call_with({{"text", wrong}}).required_string("text");
        ASSERT_FALSE(r.has_value()) << wrong;
        EXPECT_EQ(r.error().message, "argument `text` of command `tts_speak`: expected a string");
    }
}

TEST(Arguments, TakeStringMovesTheTextOutWithTheSameErrors) {
    auto call = call_with({{"data", std::string(1 << 16, 'Q')}});
    auto taken = call.take_string("data");
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->size(), 1u << 16);
    // The key stays in the arguments with an empty string behind it. Had take_string erased it,
    // this read would fail as a missing key; as it is, a later reader of the same key succeeds but
    // sees no text.
    EXPECT_EQ(*call.required_string("data"), "");
    EXPECT_EQ(call_with(json::object()).take_string("data").error().message,
              "argument `data` of command `tts_speak`: missing required key");
    EXPECT_EQ(call_with({{"data", 7}}).take_string("data").error().message,
              "argument `data` of command `tts_speak`: expected a string");
}

TEST(Arguments, OptionalsTreatAbsentAndNullAsNotGiven) {
    auto call = call_with({{"lang", nullptr}, {"rate", nullptr}, {"total", nullptr}});
    // A success that holds an empty optional: null and absence are no errors here, unlike in
    // required_string.
    EXPECT_EQ(*call.optional_string("lang"), std::nullopt);
    EXPECT_EQ(*call.optional_number("rate"), std::nullopt);
    EXPECT_EQ(*call.optional_unsigned("total"), std::nullopt);
    EXPECT_EQ(*call.optional_string("absent"), std::nullopt);
    EXPECT_EQ(*call.optional_number("absent"), std::nullopt);
    EXPECT_EQ(*call.optional_unsigned("absent"), std::nullopt);
    EXPECT_EQ(**call_with({{"lang", "fa"}}).optional_string("lang"), "fa");
    // A value of the wrong type is still an error and is not passed off as not given.
    EXPECT_EQ(call_with({{"lang", 1}}).optional_string("lang").error().message,
              "argument `lang` of command `tts_speak`: expected a string");
}

TEST(Arguments, NumbersInEveryJsonForm) {
    // Parsed from text, as the page sends them.
    auto call = call_with(json::parse(R"({"i": 3, "f": 1000.5, "e": 1.5e3, "n": -2, "big": 18446744073709551615,
                                           "s": "1", "b": true, "o": {}})"));
    // The parser stores these in different kinds: 3 and the big value as unsigned, -2 as signed,
    // 1000.5 and 1.5e3 as floating point. The reader has to take all three kinds and give a
    // double.
    EXPECT_EQ(**call.optional_number("i"), 3.0);
    EXPECT_EQ(**call.optional_number("f"), 1000.5);
    EXPECT_EQ(**call.optional_number("e"), 1500.0);
    EXPECT_EQ(**call.optional_number("n"), -2.0);
    // 2^64 - 1 has no exact double. The stored integer and the literal both round to 2^64, so the
    // two sides are equal.
    EXPECT_EQ(**call.optional_number("big"), 18446744073709551615.0);
    for (const char* key : {"s", "b", "o"}) {
        auto r = call.optional_number(key);
        ASSERT_FALSE(r.has_value()) << key;
        EXPECT_EQ(r.error().message, std::string("argument `") + key + "` of command `tts_speak`: expected a number");
    }
}

TEST(Arguments, UnsignedTakesNonNegativeIntegersOnly) {
    auto call = call_with(json::parse(R"({"zero": 0, "n": 4096, "max": 18446744073709551615, "neg": -1,
                                           "frac": 1.5, "whole_float": 1.0, "exp": 1e3, "s": "5"})"));
    EXPECT_EQ(**call.optional_unsigned("zero"), 0u);
    EXPECT_EQ(**call.optional_unsigned("n"), 4096u);
    // Exact to the last unit, which a detour through a double would lose.
    EXPECT_EQ(**call.optional_unsigned("max"), 18446744073709551615u);
    // The stored kind decides, not the numeric value: 1.0 and 1e3 parse as floating point and are
    // refused although they are whole.
    for (const char* key : {"neg", "frac", "whole_float", "exp", "s"}) {
        auto r = call.optional_unsigned(key);
        ASSERT_FALSE(r.has_value()) << key;
        EXPECT_EQ(r.error().message,
                  std::string("argument `") + key + "` of command `tts_speak`: expected a non-negative integer");
    }
    // A signed integer that is not negative counts (built in code, not parsed).
    EXPECT_EQ(**call_with({{"n", std::int64_t{7}}}).optional_unsigned("n"), 7u);
}

TEST(Arguments, ArgumentsThatAreNotAnObjectFailEveryReader) {
    // Null in place of the whole arguments is not read as an empty object, so even the optional
    // readers fail here instead of answering that nothing was given.
    for (const json& args : {json("text"), json::array({"text"}), json(nullptr), json(3)}) {
        auto call = call_with(args);
        const std::string why = "argument `text` of command `tts_speak`: arguments must be a JSON object";
        EXPECT_EQ(call.required_string("text").error().message, why) << args;
        EXPECT_EQ(call.optional_string("text").error().message, why);
        EXPECT_EQ(call.optional_number("text").error().message, why);
        EXPECT_EQ(call.optional_unsigned("text").error().message, why);
        EXPECT_EQ(call.member("text").error().message, why);
    }
}

TEST(Arguments, MemberGivesTheRawValue) {
    auto call = call_with({{"k", {1, 2}}});
    EXPECT_EQ(**call.member("k"), json({1, 2}));
    // An absent key is a success with a null pointer, so a caller has to test the pointer before
    // following it.
    EXPECT_EQ(*call.member("absent"), nullptr);
}

TEST(Arguments, ACallWithoutApplicationOrWindowBehindIt) {
    // A type local to this test, so no other code can have registered state for it.
    struct Nothing {};
    auto call = call_with(json::object());
    auto state = call.state<Nothing>();
    ASSERT_FALSE(state.has_value());
    EXPECT_EQ(state.error().message, "no state of that type is registered (command `tts_speak`)");
    // A handle comes back even with no window behind it; it reports itself dead and has an empty
    // label.
    EXPECT_FALSE(call.calling_window()->alive());
    EXPECT_EQ(call.calling_window()->label(), "");
    EXPECT_EQ(call.window.show().error().message, "window not found");
    EXPECT_EQ(call.window.url().error().message, "window not found");
    EXPECT_EQ(call.window.navigate("https://x.example/").error().message, "window not found");
    // With no event loop behind the app, exit returns an error and the test process goes on.
    EXPECT_EQ(call.app.exit(0).error().message, "event loop is gone");
    EXPECT_EQ(call.app.emit("talvo://update-progress", "{}").error().message, "event loop is gone");
}

}  // namespace
}  // namespace loom
