#include "updater/update_progress.hpp"

#include <cmath>

namespace shell {

std::int32_t progress_percent(std::uint64_t received, std::uint64_t total) {
    if (total == 0) return -1;
    double percent = std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
    // Also bounds the conversion: received above total would not fit otherwise.
    if (!(percent < 100.0)) return 100;
    return static_cast<std::int32_t>(percent);
}

UpdateProgress make_update_progress(std::uint64_t received, std::uint64_t total) {
    return UpdateProgress{received, total, progress_percent(received, total)};
}

std::string update_progress_json(const UpdateProgress& progress) {
    std::string out;
    out.reserve(64);
    out += "{\"received\":";
    out += std::to_string(progress.received);
    out += ",\"total\":";
    out += std::to_string(progress.total);
    out += ",\"percent\":";
    out += std::to_string(progress.percent);
    out += '}';
    return out;
}

}  // namespace shell
