// Preloaded into a lock worker: every flock() fails as it does on a file
// system without that lock (ENOLCK, unless FLOCK_FAILS_ERRNO names another).
#include <errno.h>
#include <stdlib.h>
#include <sys/file.h>

int flock(int fd, int operation) {
    (void)fd;
    (void)operation;
    const char* chosen = getenv("FLOCK_FAILS_ERRNO");
    errno = chosen != NULL && *chosen != '\0' ? atoi(chosen) : ENOLCK;
    return -1;
}
