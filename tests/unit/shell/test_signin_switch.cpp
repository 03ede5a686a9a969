// TALVO_SHARED_SIGNIN: off only for "0" after Unicode trimming.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "signin/shared_signin_switch.hpp"

namespace shell {
namespace {

// A disengaged value is a variable that is not set, kept apart from one set to empty text; both
// count as enabled.
struct SwitchCase {
    const char* name;
    std::optional<std::string> value;
    bool enabled;
};

TEST(SharedSigninSwitch, OffOnlyForATrimmedZero) {
    const SwitchCase cases[] = {
        {"zero", "0", false},
        {"leading space", " 0", false},
        {"trailing line feed", "0\n", false},
        {"tab before, space after", "\t0 ", false},
        {"no-break and ideographic spaces", "\u00A00\u3000", false},
        {"empty", "", true},
        {"double zero", "00", true},
        {"zero space zero", "0 0", true},
        {"false", "false", true},
        {"off", "off", true},
        {"one", "1", true},
        {"not UTF-8", std::string("0\xFF"), true},
        {"unset", std::nullopt, true},
    };
    // Trimming works on the two ends only: "\t0 " becomes "0" and switches off, while "0 0" keeps
    // its inner space, is not "0" and stays enabled. Bytes that are not UTF-8 also leave it
    // enabled.
    for (const auto& c : cases) {
        EnvValue raw = c.value ? EnvValue(std::string_view(*c.value)) : std::nullopt;
        EXPECT_EQ(shared_signin_enabled_for(raw), c.enabled) << c.name;
    }
}

}  // namespace
}  // namespace shell
