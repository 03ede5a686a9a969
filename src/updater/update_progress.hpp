// The payload of the page event "talvo://update-progress".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

inline constexpr std::string_view kUpdateProgressEvent = "talvo://update-progress";

struct UpdateProgress {
    std::uint64_t received = 0;
    std::uint64_t total = 0;
    std::int32_t percent = -1;  // -1 while no total was announced

    friend bool operator==(const UpdateProgress&, const UpdateProgress&) = default;
};

// -1 for total 0, else received / total * 100 rounded half away from zero,
// at most 100.
std::int32_t progress_percent(std::uint64_t received, std::uint64_t total);

UpdateProgress make_update_progress(std::uint64_t received, std::uint64_t total);

// Compact JSON with the members in the order the pages read them:
// {"received":R,"total":T,"percent":P}.
std::string update_progress_json(const UpdateProgress& progress);

}  // namespace shell
