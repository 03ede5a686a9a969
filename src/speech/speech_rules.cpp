#include "speech/speech_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <support/unicode_text.hpp>

#include "locale/env_reader.hpp"

namespace shell {

loom::Result<SpeakArgs> read_speak_args(const loom::Invocation& call) {
    SpeakArgs out;
    auto text = call.required_string("text");
    if (!text) return support::Unexpected(text.error());
    out.text = std::move(*text);

    auto lang = call.optional_string("lang");
    if (!lang) return support::Unexpected(lang.error());
    out.lang = std::move(*lang);

    auto rate = call.member("rate");
    if (!rate) return support::Unexpected(rate.error());
    const nlohmann::json* value = *rate;
    if (value == nullptr || value->is_null()) {
        out.rate = 1.0f;
    } else if (value->is_number()) {
        out.rate = nearest_float(*value);
    } else {
        return support::Unexpected(call.argument_error("rate", "expected a number"));
    }
    return out;
}

float nearest_float(double value) {
    constexpr double kLargest = std::numeric_limits<float>::max();
    // Half a unit in the last place above the largest float: from here on,
    // rounding to nearest gives infinity.
    constexpr double kOverflow = 0x1.ffffffp+127;
    // Casting a double outside float's range is undefined, so both sides of
    // the range are settled here.
    double magnitude = std::fabs(value);
    if (magnitude > kLargest) {
        float edge =
            magnitude >= kOverflow ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::max();
        return std::signbit(value) ? -edge : edge;
    }
    return static_cast<float>(value);
}

float nearest_float(const nlohmann::json& number) {
    if (number.is_number_unsigned()) return static_cast<float>(number.get<std::uint64_t>());
    if (number.is_number_integer()) return static_cast<float>(number.get<std::int64_t>());
    return nearest_float(number.get<double>());
}

std::string_view first_scalar_values(std::string_view utf8, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        bool lead = (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
        if (lead && seen++ == count) return utf8.substr(0, i);
    }
    return utf8;
}

bool is_blank(std::string_view utf8) { return support::trim_unicode_space(utf8).empty(); }

std::int32_t speech_rate_number(float rate) {
    if (rate < 0.1f) rate = 0.1f;
    if (rate > 2.0f) rate = 2.0f;
    float n = std::round((rate - 1.0f) * 100.0f);
    // Saturating conversion, total also for NaN, which no JSON number gives.
    std::int32_t whole = 0;
    if (std::isnan(n)) {
        whole = 0;
    } else if (n >= 2147483648.0f) {
        whole = std::numeric_limits<std::int32_t>::max();
    } else if (n < -2147483648.0f) {
        whole = std::numeric_limits<std::int32_t>::min();
    } else {
        whole = static_cast<std::int32_t>(n);
    }
    return std::clamp(whole, -100, 100);
}

std::string_view speech_language(std::string_view lang) { return lang.substr(0, lang.find_first_of("-_")); }

std::vector<std::string> speak_argv(std::string_view text, const std::optional<std::string>& lang, float rate) {
    std::vector<std::string> argv{std::string(kSpeechProgram), "-r", std::to_string(speech_rate_number(rate))};
    if (lang) {
        argv.emplace_back("-l");
        argv.emplace_back(speech_language(*lang));
    }
    // Ends the options, so that a text beginning with "-" is never read as one.
    argv.emplace_back("--");
    argv.emplace_back(text);
    return argv;
}

}  // namespace shell
