// The sign-out stamp this process has last acted on.
#pragma once

#include <atomic>
#include <cstdint>

namespace shell {

// The highest "signed-out-at" stamp that this process has acted on; 0 at
// start. Start-up and talvo_signin_forget_here swap a value in; the sign-out
// check only ever raises it.
extern std::atomic<std::int64_t> SEEN_SIGNED_OUT_AT;

// Raises `seen` to `stamp` when the stamp is greater, in one atomic step:
// true only for the one caller whose store raised it, so that a stamp seen by
// the watcher and the focus hook at the same moment is acted on once.
bool raise_seen_signed_out_at(std::atomic<std::int64_t>& seen, std::int64_t stamp);

}  // namespace shell
