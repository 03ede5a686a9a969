// Ending the process from any thread while other threads still run.
#pragma once

namespace shell {

// Flushes every standard stream and ends the process with `code` at once:
// no exit handlers and no static destructors. Two threads may end the
// process at the same moment (the main thread after the event loop, the
// updater's exit thread), and detached workers may still be using statics
// that a normal exit would destroy under them.
[[noreturn]] void end_process(int code);

}  // namespace shell
