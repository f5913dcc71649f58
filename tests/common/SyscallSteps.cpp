/*
 * Turns a list of rules on system calls into a seccomp filter, runs a piece of work under it in a
 * forked child, and reads from the child's exit code how the work ended. The rules are collected
 * first; run builds the BPF program from them after the fork, so the filter binds the child and
 * not the test process. A counted call traps into onStep, which counts stepsLeft down and either
 * ends the child or makes the call in the work's place. On other architectures run returns failed,
 * so isAvailable is to be asked first.
 */
#include "tests/common/SyscallSteps.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstddef>
#include <thread>

namespace
{
#if defined(__x86_64__)
// In the sixth argument of a counted call that the handler makes itself (no call counted here
// takes six arguments): the filter lets it through.
constexpr unsigned passMark = 0x5ec0a11du;

// The child's exit codes. None of them is 0, so work that leaves through exit (0) is not taken for
// work that finished.
constexpr int endedAtStep = 90, finished = 91, failed = 92;

volatile sig_atomic_t stepsLeft = 0;

// [the child's SIGSYS handler: async-signal-safe calls only]
void onStep (int, siginfo_t* info, void* context)
{
    // With endBefore 3, the first two counted calls go through; the third finds 1 here, brings it
    // to 0 and ends the child before the call is made. A start value of 0 never ends it.
    if (stepsLeft > 0)
    {
        stepsLeft = stepsLeft - 1;
        if (stepsLeft == 0)
            ::_exit (endedAtStep);
    }
    auto& registers = static_cast<ucontext_t*> (context)->uc_mcontext.gregs;
    const int savedErrno = errno;
    const long result = ::syscall (info->si_syscall, registers[REG_RDI], registers[REG_RSI], registers[REG_RDX],
                                   registers[REG_R10], registers[REG_R8], (long) passMark);
    // The interrupted code expects the kernel's own convention in RAX, a negative error number,
    // whereas syscall() returns -1 and sets errno.
    registers[REG_RAX] = result == -1 ? -errno : result;
    errno = savedErrno;
}

constexpr unsigned argumentOffset (int index)
{
    return (unsigned) (offsetof (struct seccomp_data, args) + 8 * (unsigned) index);   // its low half
}
#endif
} // namespace

SyscallSteps& SyscallSteps::failing (long number, int error, int flagsArgument, unsigned flags)
{
    rules.push_back ({ number, error, flagsArgument, flags });
    return *this;
}

SyscallSteps& SyscallSteps::counting (long number)
{
    rules.push_back ({ number, 0, -1, 0 });
    return *this;
}

bool SyscallSteps::isAvailable()
{
#if defined(__x86_64__)
    return true;
#else
    return false;
#endif
}

bool SyscallSteps::check (bool held, const char* what)
{
    if (! held)
        std::fprintf (stderr, "In the child, this did not hold: %s\n", what);
    return held;
}

SyscallSteps::Ended SyscallSteps::run (int endBefore, const std::function<bool()>& work) const
{
#if defined(__x86_64__)
    const pid_t child = ::fork();
    if (child < 0)
        return Ended::failed;
    if (child == 0)
    {
        const auto nr = (unsigned) offsetof (struct seccomp_data, nr);
        std::vector<sock_filter> program {
            BPF_STMT (BPF_LD | BPF_W | BPF_ABS, (unsigned) offsetof (struct seccomp_data, arch)),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
            BPF_STMT (BPF_LD | BPF_W | BPF_ABS, nr),
        };
        // Each rule's block starts with the call number in the accumulator and jumps past its own
        // end when the number differs. The first block that returns decides, so a failing rule
        // with flags must be added before a counting rule for the same number.
        for (const auto& rule : rules)
        {
            const auto number = (unsigned) rule.number;
            if (rule.error == 0)
                program.insert (program.end(), {
                    BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, number, 0, 4),
                    BPF_STMT (BPF_LD | BPF_W | BPF_ABS, argumentOffset (5)),
                    BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, passMark, 0, 1),
                    BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                    BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_TRAP),
                });
            else if (rule.flagsArgument < 0)
                program.insert (program.end(), {
                    BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1),
                    BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ((unsigned) rule.error & SECCOMP_RET_DATA)),
                });
            else
                program.insert (program.end(), {
                    BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, number, 0, 3),
                    BPF_STMT (BPF_LD | BPF_W | BPF_ABS, argumentOffset (rule.flagsArgument)),
                    BPF_JUMP (BPF_JMP | BPF_JSET | BPF_K, rule.flags, 0, 1),
                    BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ((unsigned) rule.error & SECCOMP_RET_DATA)),
                    BPF_STMT (BPF_LD | BPF_W | BPF_ABS, nr),
                });
        }
        program.push_back (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW));

        struct sigaction action {};
        action.sa_sigaction = onStep;
        action.sa_flags = SA_SIGINFO;
        stepsLeft = endBefore;
        const struct sock_fprog filter = { (unsigned short) program.size(), program.data() };
        // The handler must stand before the filter does, or the first counted call would kill the
        // child. Without no_new_privs the kernel refuses a filter from an unprivileged process.
        if (::sigaction (SIGSYS, &action, nullptr) != 0 || ::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
            || ::prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
            ::_exit (failed);
        ::_exit (work() ? finished : failed);
    }

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (::waitpid (child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, &status, 0);
            return Ended::failed;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    // Should waitpid itself fail, status is still 0, which reads as exit code 0 and falls through
    // to failed.
    if (WIFEXITED (status) && WEXITSTATUS (status) == endedAtStep)
        return Ended::atStep;
    if (WIFEXITED (status) && WEXITSTATUS (status) == finished)
        return Ended::finished;
#else
    (void) endBefore;
    (void) work;
#endif
    return Ended::failed;
}
