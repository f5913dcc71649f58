// A file system that keeps no locks, as an NFS server without a lock service is to its clients:
// preloaded into the app (LD_PRELOAD), it refuses every flock with ENOLCK.

#include <sys/file.h>

#include <cerrno>

extern "C" int flock (int, int) noexcept
{
    errno = ENOLCK;
    return -1;
}
