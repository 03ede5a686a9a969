// The pure rules of the speech commands: reading tts_speak's arguments, cutting
// and testing the text, mapping the rate, and the speaking run's argument list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <loom/invoke.hpp>

namespace shell {

inline constexpr std::string_view kSpeechProgram = "spd-say";
inline constexpr std::size_t kMaxSpokenScalars = 400;

struct SpeakArgs {
    std::string text;
    std::optional<std::string> lang;
    float rate = 1.0f;
};

// text (required), lang (optional), rate (absent or null: 1.0; any JSON number
// to its nearest float); anything else is the framework's argument error.
loom::Result<SpeakArgs> read_speak_args(const loom::Invocation& call);

// The float nearest to `value`, infinite with its sign beyond float's range.
float nearest_float(double value);
// Same rule for any JSON number.
float nearest_float(const nlohmann::json& number);

// The first `count` Unicode scalar values of a UTF-8 text.
std::string_view first_scalar_values(std::string_view utf8, std::size_t count);

// True when every character is Unicode White_Space (the empty text too).
bool is_blank(std::string_view utf8);

// The program's rate number for a rate: bounded to 0.1..2.0, then
// (rate - 1) * 100 rounded half away from zero, held within -100..100.
std::int32_t speech_rate_number(float rate);

// The language argument: the part of `lang` before its first "-" or "_".
std::string_view speech_language(std::string_view lang);

// The speaking run: "spd-say" "-r" <n> ["-l" <language>] "--" <text>.
std::vector<std::string> speak_argv(std::string_view text, const std::optional<std::string>& lang, float rate);

}  // namespace shell
