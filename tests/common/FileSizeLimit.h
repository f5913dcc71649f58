#pragma once

#include <csignal>
#include <sys/resource.h>

// While it lives, no file this process writes may grow beyond `bytes` (the soft limit of
// RLIMIT_FSIZE), and the signal a write past it raises is ignored, so the write fails instead:
// a disk that fills up part-way through a save.
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        struct rlimit limited = saved;
        limited.rlim_cur = bytes;
        active = ::setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

    // Whether the limit could be set.
    bool isActive() const noexcept { return active; }

private:
    struct rlimit saved {};
    void (*previousHandler) (int) = nullptr;
    bool active = false;
};
