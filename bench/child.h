// Runs one measurement in a forked child, so that a matcher which overflows
// its stack, loops for ever or runs out of memory costs one result instead of
// the whole benchmark run.
#ifndef PREPIS_BENCH_CHILD_H
#define PREPIS_BENCH_CHILD_H

#include <functional>
#include <string>

namespace bench {

struct ChildResult {
    enum class Outcome { Ok, Timeout, Crash, Error };
    Outcome outcome = Outcome::Error;
    // Seconds the child measured itself (Ok only): process start-up and the
    // parent's polling are not in it.
    double seconds = 0;
    int signal = 0;     // Crash: the signal that ended the child
    int exitCode = 0;   // Error: the child's exit status
    std::string what;   // Error: the exception text the child reported

    bool ok() const { return outcome == Outcome::Ok; }
    // "ok", "timeout", "crash (SIGSEGV)", "error (...)".
    std::string describe() const;
};

// Forks; the child runs `work` and reports the seconds it returns. The parent
// kills the child (SIGKILL) once `timeoutSeconds` of wall time have passed.
// The child never writes a core file. Call it only while the process has a
// single thread.
ChildResult runInChild(const std::function<double()>& work, double timeoutSeconds);

}  // namespace bench

#endif
