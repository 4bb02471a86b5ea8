// What a fatal signal may do while a document is being replaced.
//
// The covered signals are every signal whose default action ends the
// process and that a process can catch: SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGUSR1, SIGALRM, SIGPIPE, SIGXFSZ, the faults (SIGSEGV, SIGABRT, ...) and
// the real-time signals among them. SIGKILL cannot be caught; what it leaves
// is said where each writer is described.
//
// Two tools, for the two ways a document is written:
//   FileCover     while a temporary file exists, a covered signal at its
//                 default action removes that file and then ends the process
//                 as it would have. A signal the process ignores or handles
//                 itself is left as it is.
//   SignalsHeld   covered signals wait (blocked) until the holder lets them
//                 go: a document written in place is never left half old and
//                 half new by one of them. SIGXFSZ is ignored instead of held
//                 (a held one would still end the process once let go).
// FileSizeSignalIgnored turns the file size limit into a failed write
// (EFBIG), which can be reported, instead of the end of the process.
#ifndef PREPIS_SIGNALCOVER_H
#define PREPIS_SIGNALCOVER_H

#include <signal.h>

#include <string>

// The covered signals, as a set.
const sigset_t& coveredSignals();

// Blocks the covered signals (all but SIGXFSZ with `exceptFileSize`) for its
// lifetime, or until release(); then they arrive as they would have.
class SignalsHeld {
public:
    explicit SignalsHeld(bool exceptFileSize = false);
    ~SignalsHeld() { release(); }
    void release();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
    bool held_ = true;
};

// The one temporary file that a covered signal removes: the name `name` in
// the directory `dir` (a descriptor that stays open while covered). Only one
// file at a time is covered; call both with the signals held, so that the
// file and the record of it appear and vanish together.
class FileCover {
public:
    // False when another file is covered or the name is too long to record.
    static bool cover(int dir, const std::string& name);
    // Puts back the actions from before cover(), if `dir` is the one covered.
    static void uncover(int dir);
};

// SIGXFSZ ignored for its lifetime, then its action from before put back.
// A SIGXFSZ that another process sends meanwhile is lost.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored();
    ~FileSizeSignalIgnored();
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction saved_;
};

#endif
