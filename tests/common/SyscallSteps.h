#pragma once

#include <functional>
#include <vector>

// Work run in a forked child under a seccomp filter of the test's choosing: chosen system calls
// fail with an error (a file system that refuses a call), and others count as steps, before
// any one of which the child can end at once, as a kill -9 would end it. The test then looks at
// what the work left on disk after each step. A counted call is made by the filter's SIGSYS
// handler itself, under a mark in an argument the call does not use, which the filter lets
// through. Linux on x86-64 only (isAvailable). [test thread]
class SyscallSteps
{
public:
    // Calls of `number` fail with `error`; with `flagsArgument` >= 0, only the calls whose
    // argument of that index (from 0) has one of `flags` set.
    SyscallSteps& failing (long number, int error, int flagsArgument = -1, unsigned flags = 0);

    // Every call of `number` is a step.
    SyscallSteps& counting (long number);

    enum class Ended
    {
        atStep,     // before the step asked for
        finished,   // the work ran to its end and returned true
        failed,     // the work returned false, the filter could not be installed, or the child
                    // ended otherwise (or ran past a time-out of 60 s and was killed)
    };

    // Runs `work` in a forked child that ends just before step `endBefore` (1: the first; 0: at
    // none). `work` returns whether the child's own checks held.
    Ended run (int endBefore, const std::function<bool()>& work) const;

    static bool isAvailable();

    // For work's own checks, whose failures the test's assertions cannot see: says on standard
    // error which one failed. Returns held. [the child]
    static bool check (bool held, const char* what);

private:
    struct Rule
    {
        long number;
        int error;            // 0: a step
        int flagsArgument;
        unsigned flags;
    };
    std::vector<Rule> rules;
};
