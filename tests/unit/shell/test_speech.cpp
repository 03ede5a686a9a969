/*
 * Checks text-to-speech in two layers. The first tests feed tables to the pure rules: rate
 * numbers, argument reading, the argument list, the text cut and the blank test. The fixture tests
 * then call the speak and stop commands against a shell script placed first on a private PATH, and
 * compare the runs it logged. Those runs finish in the background, so the fixture dispatches
 * main-loop events while it waits for log lines. PATH belongs to the whole process, so the fixture
 * saves it before each test and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "../../common/temp_dir.hpp"
#include "command_call.hpp"
#include "speech/speech_commands.hpp"
#include "speech/speech_rules.hpp"

namespace shell {
namespace {

using nlohmann::json;
using Argv = std::vector<std::string>;
using namespace std::chrono_literals;

// The count is in pieces, not bytes: a four-byte character repeated 400 times gives 1600 bytes but
// 400 characters, which the cutting tests rely on.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// The number is (rate - 1) * 100, rounded and held within -90 to 100. Halves round away from zero:
// 0.875 gives -12.5 and so -13, 1.125 gives 12.5 and so 13. Zero, negative and infinite rates end
// at the nearer limit.
TEST(SpeechRate, MapsToTheProgramsRateNumber) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const std::pair<float, int> cases[] = {
        {1.0f, 0},    {0.5f, -50},   {1.25f, 25},  {1.5f, 50},    {2.0f, 100},   {0.1f, -90},
        {0.0f, -90},  {-5.0f, -90},  {0.05f, -90}, {3.0f, 100},   {1e30f, 100},  {kInf, 100},
        {-kInf, -90}, {0.875f, -13}, {1.125f, 13}, {0.105f, -90}, {1.999f, 100},
    };
    for (auto [rate, number] : cases) EXPECT_EQ(speech_rate_number(rate), number) << rate;
}

// Converting a double outside float's range with a plain cast is undefined in C++, so the edge is
// pinned here. The tie at 0x1.ffffffp+127 goes to infinity, the next double below it still gives
// the largest float, and 1e-50 sinks to zero.
TEST(SpeechRate, DoublesBeyondFloatBecomeInfiniteWithTheirSign) {
    constexpr float kLargest = std::numeric_limits<float>::max();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // 0x1.ffffffp+127 is half a unit above the largest float.
    const std::pair<double, float> cases[] = {
        {1.5, 1.5f},
        {static_cast<double>(kLargest), kLargest},
        {0x1.fffffefffffffp+127, kLargest},
        {0x1.ffffffp+127, kInf},
        {-0x1.ffffffp+127, -kInf},
        {1e39, kInf},
        {-1e39, -kInf},
        {std::numeric_limits<double>::max(), kInf},
        {1e-50, 0.0f},
    };
    for (auto [value, expected] : cases) EXPECT_EQ(nearest_float(value), expected) << value;
}

struct ArgsCase {
    const char* name;
    json args;
    std::optional<float> rate;  // nullopt: an argument error naming `key`
    const char* key = "";
};

// Null counts as absent for rate, which then reads as 1.0, but is an error for text, which is
// required. Numbers of any JSON kind serve as a rate; strings and booleans do not. With two bad
// arguments the error names text, as it is read first.
TEST(SpeakArgs, ReadsTextLangAndRateByTheArgumentConventions) {
    const ArgsCase cases[] = {
        {"no rate", {{"text", "hi"}}, 1.0f},
        {"null rate", {{"text", "hi"}, {"rate", nullptr}}, 1.0f},
        {"integer", {{"text", "hi"}, {"rate", 3}}, 3.0f},
        {"negative integer", {{"text", "hi"}, {"rate", -5}}, -5.0f},
        {"fraction", {{"text", "hi"}, {"rate", 1.25}}, 1.25f},
        {"huge unsigned", {{"text", "hi"}, {"rate", 18446744073709551615ull}}, 18446744073709551615.0f},
        {"beyond float", {{"text", "hi"}, {"rate", 1e300}}, std::numeric_limits<float>::infinity()},
        {"rate as text", {{"text", "hi"}, {"rate", "1.5"}}, std::nullopt, "rate"},
        {"rate as boolean", {{"text", "hi"}, {"rate", true}}, std::nullopt, "rate"},
        {"rate as object", {{"text", "hi"}, {"rate", json::object()}}, std::nullopt, "rate"},
        {"no text", {{"rate", 1}}, std::nullopt, "text"},
        {"text as number", {{"text", 5}}, std::nullopt, "text"},
        {"null text", {{"text", nullptr}}, std::nullopt, "text"},
        {"lang as number", {{"text", "hi"}, {"lang", 1}}, std::nullopt, "lang"},
        {"text read before rate", {{"text", 5}, {"rate", "x"}}, std::nullopt, "text"},
        {"arguments not an object", json::array({"hi"}), std::nullopt, "text"},
    };
    for (const auto& c : cases) {
        auto call = testing::command_call("tts_speak", c.args);
        auto read = read_speak_args(call);
        if (c.rate) {
            ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error().message;
            EXPECT_EQ(read->rate, *c.rate) << c.name;
        } else {
            ASSERT_FALSE(read.has_value()) << c.name;
            // Only the argument's name is looked for, so the wording of the message may change
            // freely as long as it still names the argument at fault.
            EXPECT_NE(read.error().message.find(c.key), std::string::npos) << c.name << ": " << read.error().message;
        }
    }
    // Reading changes nothing: spaces around the text stay, an empty language stays an empty
    // string rather than absent, and an unknown key is ignored.
    auto call = testing::command_call("tts_speak", {{"text", " x "}, {"lang", ""}, {"extra", 1}});
    auto read = read_speak_args(call);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->text, " x ");
    EXPECT_EQ(read->lang, std::optional<std::string>(""));
    auto absent = testing::command_call("tts_speak", {{"text", "x"}, {"lang", nullptr}});
    EXPECT_EQ(read_speak_args(absent)->lang, std::nullopt);
}

// The language is cut at its first dash or underscore, so "zh_Hant-TW" gives "zh" and "-IR" gives
// an empty string, which is still passed after -l. Without a language the -l pair is left out. The
// "--" ends the options, so a text that starts with a dash is not taken for one.
TEST(SpeakArgv, LanguageRateAndTextInTheirPlaces) {
    struct Case {
        std::optional<std::string> lang;
        float rate;
        Argv argv;
    };
    const Case cases[] = {
        {std::nullopt, 1.0f, {"spd-say", "-r", "0", "--", " -x "}},
        {"fa-IR", 1.5f, {"spd-say", "-r", "50", "-l", "fa", "--", " -x "}},
        {"en_US", 0.5f, {"spd-say", "-r", "-50", "-l", "en", "--", " -x "}},
        {"en", 0.0f, {"spd-say", "-r", "-90", "-l", "en", "--", " -x "}},
        {"", 1e30f, {"spd-say", "-r", "100", "-l", "", "--", " -x "}},
        {"-IR", 1.0f, {"spd-say", "-r", "0", "-l", "", "--", " -x "}},
        {"zh_Hant-TW", 1.0f, {"spd-say", "-r", "0", "-l", "zh", "--", " -x "}},
    };
    for (const auto& c : cases) EXPECT_EQ(speak_argv(" -x ", c.lang, c.rate), c.argv) << c.lang.value_or("(none)");
}

// The limit counts characters, not bytes or UTF-16 units: 400 clefs are 1600 bytes and 800 UTF-16
// units, yet pass whole. In the mixed case 399 alefs and one clef make exactly 400, so only the
// "z" goes and the clef is not split.
TEST(SpeechText, CutsToFourHundredScalarValues) {
    const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, four bytes
    const std::string alef = "\xD8\xA7";          // two bytes
    struct Case {
        std::string text;
        std::string kept;
    };
    const Case cases[] = {
        {repeat("a", 401), repeat("a", 400)},
        {repeat("a", 400), repeat("a", 400)},
        {repeat(clef, 400), repeat(clef, 400)},
        {repeat(clef, 401), repeat(clef, 400)},
        {repeat(alef, 399) + clef + "z", repeat(alef, 399) + clef},
        {"short", "short"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(first_scalar_values(c.text, kMaxSpokenScalars), c.kept) << c.text.size();
    }
    EXPECT_EQ(first_scalar_values(repeat(clef, 400), kMaxSpokenScalars).size(), 1600u);
}

TEST(SpeechText, BlankMeansUnicodeWhiteSpaceOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"   ", true},
        {" \n\r\t\v\f", true},
        {"\u00A0\u00A0", true},  // no-break space
        {"\u3000\u2028\u2029\u0085", true},
        {" a ", false},
        {"\u200B", false},  // zero-width space is not white space
        {"\u00A0.\u00A0", false},
    };
    for (auto [text, blank] : cases) EXPECT_EQ(is_blank(text), blank) << text;
}

// A stand-in speech program on a private PATH that logs each run's
// arguments as one JSON line, so the tests see exactly what was started.
class SpeechProgramTest : public ::testing::Test {
protected:
    // Two directories are built: one holds the logging script, the other nothing but `which`.
    // Leaving the first off PATH therefore makes the speech program disappear while the lookup for
    // it still works.
    void SetUp() override {
        with_ = dir_ / "with";
        without_ = dir_ / "without";
        log_ = dir_ / "calls.jsonl";
        std::filesystem::create_directories(with_);
        std::filesystem::create_directories(without_);
        // `which` alone, so that the probe works and finds no speech program.
        std::filesystem::create_symlink("/usr/bin/which", without_ / "which");
        hang_ = dir_ / "hang";
        pids_ = dir_ / "hung-pids";
        // The script calls python3 and sleep by full path, as the private PATH has neither. Its
        // log line leaves out the program's own name. `exec` keeps the shell's pid, so the number
        // written by `echo $$` is that of the sleeping process.
        auto standin = with_ / "spd-say";
        // With the hang file present, the stop run hangs as a stuck speech
        // dispatcher would, and leaves its pid to be ended by the test.
        std::ofstream(standin) << "#!/bin/sh\n"
                                  "/usr/bin/python3 -c 'import json,sys; "
                                  "open(sys.argv[1],\"a\").write(json.dumps(sys.argv[2:])+\"\\n\")' '"
                               << log_.string() << "' \"$@\"\n"
                               << "if [ \"$1\" = -C ] && [ -e '" << hang_.string() << "' ]; then echo $$ >> '"
                               << pids_.string() << "'; exec /bin/sleep 15; fi\n";
        // The temporary stream closed at the end of its statement, so the script is complete and
        // no longer open for writing, which would make running it fail. It still needs the execute
        // bit.
        std::filesystem::permissions(standin, std::filesystem::perms::owner_all);
        if (const char* path = std::getenv("PATH")) saved_path_ = path;
        use_path(true);
    }
    void TearDown() override {
        setenv("PATH", saved_path_.c_str(), 1);
        end_hung_runs();
    }

    // Ends the runs that hung and lets the child watch collect them.
    void end_hung_runs() {
        std::vector<pid_t> hung;
        std::ifstream in(pids_);
        for (pid_t pid = 0; in >> pid;) {
            // A pid whose process is already gone makes kill fail and is not waited for. Without a
            // pid file the loop does not run at all.
            if (kill(pid, SIGKILL) == 0) hung.push_back(pid);
        }
        // One deadline covers the whole list, so clean-up takes about five seconds at most,
        // however many runs hung.
        auto deadline = std::chrono::steady_clock::now() + 5s;
        for (pid_t pid : hung) {
            siginfo_t info{};
            // WNOWAIT only looks, leaving the exit status for the child watch to collect. The call
            // returns 0 while the child runs and also while it is dead but uncollected; it fails
            // once the watch has collected it, and that ends the loop.
            while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   std::chrono::steady_clock::now() < deadline) {
                while (g_main_context_iteration(nullptr, FALSE)) {}
                std::this_thread::sleep_for(5ms);
            }
        }
    }

    // The directory with `which` is on PATH either way; only the one with the speech script comes
    // and goes.
    void use_path(bool with_program) {
        std::string path = with_program ? with_.string() + ":" + without_.string() : without_.string();
        setenv("PATH", path.c_str(), 1);
    }

    // The logged runs once `count` of them have arrived (the speaking run is
    // not waited for), then a short grace to catch any unexpected extra run.
    std::vector<Argv> runs(std::size_t count) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        std::vector<Argv> got;
        for (;;) {
            // These tests run no main loop of their own, so waiting events must be dispatched here
            // for background work to go on.
            while (g_main_context_iteration(nullptr, FALSE)) {}
            got = read_log();
            // Running out of time is not reported here: the short list goes back to the caller,
            // whose comparison then fails and shows what did arrive.
            if (got.size() >= count || std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(10ms);
        }
        std::this_thread::sleep_for(150ms);
        // The log is read again after the pause, so the result can hold more than `count` runs.
        // That is how runs(0) shows that nothing was started.
        return read_log();
    }

    // The order is that in which the runs appended their lines. A log that was never created gives
    // an empty list.
    std::vector<Argv> read_log() const {
        std::vector<Argv> out;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) out.push_back(json::parse(line).get<Argv>());
        return out;
    }

    // Members are initialised in this order, and dir_ needs temp_ to exist first.
    test_support::TempDir temp_{"talvo-speech"};
    std::filesystem::path dir_ = temp_.path();
    std::filesystem::path with_, without_, log_, hang_, pids_;
    std::string saved_path_;
};

loom::Result<json> speak_call(json args) {
    auto call = testing::command_call("tts_speak", std::move(args));
    return tts_speak(call);
}

TEST_F(SpeechProgramTest, SpeakStopsThenStartsTheProgramWithTheCutText) {
    auto reply = speak_call({{"text", "  salam  "}, {"lang", "fa-IR"}, {"rate", 1.5}});
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_TRUE(reply->is_null());
    EXPECT_EQ(runs(2), (std::vector<Argv>{{"-C"}, {"-r", "50", "-l", "fa", "--", "  salam  "}}));
}

TEST_F(SpeechProgramTest, SpeakPassesALongTextWithoutItsTail) {
    // The dash, 399 two-byte letters and the "X" are 401 characters, one too many. Only the
    // one-byte "X" may go, so the expected text is all but the last byte.
    std::string text = "-" + repeat("\xD8\xA8", 399) + "X";
    ASSERT_TRUE(speak_call({{"text", text}}).has_value());
    auto got = runs(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], (Argv{"-r", "0", "--", text.substr(0, text.size() - 1)}));
}

TEST_F(SpeechProgramTest, BlankTextRunsNothing) {
    auto reply = speak_call({{"text", " \n\u00A0\t"}, {"lang", "en"}});
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->is_null());
    // Blank within the first 400 characters, whatever follows.
    ASSERT_TRUE(speak_call({{"text", repeat(" ", 400) + "tail"}}).has_value());
    // The cut comes before the blank test: 400 spaces and "tail" shrink to 400 spaces, which are
    // blank. Even the stop run, which otherwise precedes speaking, is not started.
    EXPECT_TRUE(runs(0).empty());
}

// Arguments are checked before the stop run, so a bad call does not cut off speech already
// playing.
TEST_F(SpeechProgramTest, ArgumentErrorsRunNothing) {
    EXPECT_FALSE(speak_call({{"text", 5}}).has_value());
    EXPECT_FALSE(speak_call({{"text", "hi"}, {"rate", "fast"}}).has_value());
    EXPECT_FALSE(speak_call(json::array()).has_value());
    EXPECT_TRUE(runs(0).empty());
}

TEST_F(SpeechProgramTest, StopRunsTheProgramWithC) {
    auto call = testing::command_call("tts_stop", json::object());
    auto reply = tts_stop(call);
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->is_null());
    EXPECT_EQ(runs(1), std::vector<Argv>{{"-C"}});
}

TEST_F(SpeechProgramTest, WithoutTheProgramSpeakFailsAndStopDoesNothing) {
    use_path(false);
    // Blank text fails here too, though it succeeds when the program is present: the program is
    // looked up before the text is judged.
    for (const char* text : {"hi", "   "}) {
        auto reply = speak_call({{"text", text}});
        ASSERT_FALSE(reply.has_value()) << text;
        EXPECT_EQ(reply.error().message, "no tts backend");
    }
    auto call = testing::command_call("tts_stop", json::object());
    auto stopped = tts_stop(call);
    ASSERT_TRUE(stopped.has_value());
    EXPECT_TRUE(stopped->is_null());
    EXPECT_TRUE(runs(0).empty());
}

TEST_F(SpeechProgramTest, AHangingRunHoldsUpACallForAMomentOnly) {
    std::ofstream(hang_).put('\n');
    auto timed = [](auto&& call) {
        auto started_at = std::chrono::steady_clock::now();
        auto reply = call();
        auto took = std::chrono::steady_clock::now() - started_at;
        EXPECT_TRUE(reply.has_value() && reply->is_null());
        // The script sleeps for 15 seconds, so a call that waited for it to end would go well past
        // this limit.
        EXPECT_LT(took, 5s);
    };
    timed([] { return speak_call({{"text", "hi"}}); });
    timed([] {
        auto call = testing::command_call("tts_stop", json::object());
        return tts_stop(call);
    });
    // The speaking run still follows its stop run; it and the second stop
    // run start about a second apart, in no order that matters here.
    auto got = runs(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], Argv{"-C"});
    // The first entry is fixed and the other two may come either way round. Sorting them puts "-C"
    // before "-r", as capitals sort first.
    std::sort(got.begin() + 1, got.end());
    EXPECT_EQ(got, (std::vector<Argv>{{"-C"}, {"-C"}, {"-r", "0", "--", "hi"}}));

    // A probe that never answers finds nothing.
    auto slow = dir_ / "slow";
    std::filesystem::create_directories(slow);
    std::ofstream(slow / "which") << "#!/bin/sh\necho $$ >> '" << pids_.string() << "'\nexec /bin/sleep 15\n";
    std::filesystem::permissions(slow / "which", std::filesystem::perms::owner_all);
    // The slow `which` is found first, while the speech script is still on PATH, so the empty
    // result comes from the probe's time limit and not from a missing program. The probe writes
    // its pid to the shared list, so TearDown ends it.
    setenv("PATH", (slow.string() + ":" + with_.string()).c_str(), 1);
    auto started_at = std::chrono::steady_clock::now();
    EXPECT_EQ(find_speech_program(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started_at, 5s);
}

// A cache keeps its first answer, whether yes or no, even after PATH changes. The uncached
// find_speech_program calls in between prove that the change took effect. Probing does not run the
// speech program itself, hence the empty log.
TEST_F(SpeechProgramTest, AvailabilityIsProbedOncePerCache) {
    SpeechProbeCache found;
    EXPECT_TRUE(speech_available(found));
    use_path(false);
    EXPECT_FALSE(find_speech_program().has_value());
    EXPECT_TRUE(speech_available(found));

    SpeechProbeCache missing;
    EXPECT_FALSE(speech_available(missing));
    use_path(true);
    EXPECT_EQ(find_speech_program(), std::optional<std::string>("spd-say"));
    EXPECT_FALSE(speech_available(missing));
    EXPECT_TRUE(runs(0).empty());
}

}  // namespace
}  // namespace shell
