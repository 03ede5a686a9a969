#include <signin/stop_signals.hpp>

#include "startup.hpp"

int main(int argc, char** argv) {
    // A shell stopped while it holds the sign-in lock would otherwise leave its
    // lock file behind for every sibling to wait on. First of all, so that no
    // lock is taken before the handlers are in place.
    signin::remove_lock_files_on_stop_signals();
    shell::app_main(argc, argv);
}
