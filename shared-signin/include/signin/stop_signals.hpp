// Lock files of a process that is stopped by a signal. A holder ended by
// SIGTERM, SIGINT or SIGHUP would leave "device.lock" behind, and every
// sibling would wait for it and answer busy until it turned stale. The
// library notes the lock files this process holds; whether its stop signals
// clear them is the application's choice, since handlers are process-wide:
// the library installs none by itself.
#pragma once

namespace signin {

// Deletes each lock file this process holds where its name still holds the
// very file this process created (same device and inode, this process's id
// inside). Async-signal-safe, for an application's own stop-signal handler.
void remove_held_lock_files() noexcept;

// For SIGTERM, SIGINT and SIGHUP, while their disposition is the default one,
// installs a handler that calls remove_held_lock_files and then ends the
// process as the signal would have. A signal that is ignored (as under nohup)
// or already handled is left as it is. Call once at start-up.
void remove_lock_files_on_stop_signals();

}  // namespace signin
