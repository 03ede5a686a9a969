#include "signin/seen_stamp.hpp"

namespace shell {

std::atomic<std::int64_t> SEEN_SIGNED_OUT_AT{0};

bool raise_seen_signed_out_at(std::atomic<std::int64_t>& seen, std::int64_t stamp) {
    std::int64_t current = seen.load();
    while (stamp > current) {
        // On failure `current` holds the value another caller stored; the
        // loop ends once that is already at least `stamp`.
        if (seen.compare_exchange_weak(current, stamp)) return true;
    }
    return false;
}

}  // namespace shell
