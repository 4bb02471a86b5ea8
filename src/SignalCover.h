// What a fatal signal may do while a document is being replaced.
//
// The covered signals are every signal whose default action ends the
// process and that a process can catch: SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGUSR1, SIGALRM, SIGPIPE, SIGXFSZ, the faults (SIGSEGV, SIGABRT, ...) and
// the real-time signals among them. SIGKILL cannot be caught; what it leaves
// is said where each writer is described.
//
// Two tools, for the two ways a document is written:
//   FileCover     while temporary files exist, a covered signal at its
//                 default action removes them and then ends the process as
//                 it would have. A signal the process ignores or handles
//                 itself is left as it is.
//   SignalsHeld   covered signals wait (blocked) until the holder lets them
//                 go: a document written in place is never left half old and
//                 half new by one of them. SIGXFSZ is ignored instead of held
//                 (a held one would still end the process once let go).
// FileSizeSignalIgnored turns the file size limit into a failed write
// (EFBIG), which can be reported, instead of the end of the process.
//
// With threads (a writer of many documents): the signal mask is each
// thread's own, so a signal that one thread holds may still be taken by
// another. The cover's handler therefore also waits, on whatever thread it
// runs, until no thread is inside a SignalsHeld; after it has begun, a new
// SignalsHeld never ends (the process is about to). A fault (SIGSEGV,
// SIGABRT, ...) comes to the thread that caused it, which may be a holder
// itself: its handler does not wait. A batch writer blocks the covered
// signals in its workers, so that they come to one thread, and keeps the
// handler in place for the whole run (FileCover::Session) instead of
// putting it in and taking it out for every file; a worker that says so
// (CoveredSignalsBlocked) holds without a system call.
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
    bool held_ = true;     // the mask is to be put back
    bool counted_ = true;  // counted among the holders
};

// The temporary files that a covered signal removes: each the name `name`
// in the directory `dir` (a descriptor that stays open while covered; the
// files of one folder may share it). Call both with the signals held,
// so that the file and the record of it appear and vanish together. The
// handler is put in with the first file and the actions from before put
// back with the last, unless a Session keeps it.
class FileCover {
public:
    // False when the table of covered files is full (a few thousand) or the
    // name is too long to record.
    static bool cover(int dir, const std::string& name);
    // Forgets the file `name` covered under `dir`, if it is.
    static void uncover(int dir, const std::string& name);

    // The handler stays in place from construction to destruction, however
    // many files come and go meanwhile.
    class Session {
    public:
        Session();
        ~Session();
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;
    };
};

// SIGXFSZ ignored for its lifetime, then its action from before put back.
// A SIGXFSZ that another process sends meanwhile is lost. They nest, on any
// threads: only the outermost changes the action (a writer of many
// documents keeps one for the whole run, and each write's own then costs
// no system call).
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored();
    ~FileSizeSignalIgnored();
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;
};

// The covered signals blocked on the calling thread for its lifetime (a
// worker of a batch writer, whose covered signals go to one other thread):
// a SignalsHeld on this thread then only counts itself as a holder, with no
// change of the mask, which is already what it would set.
class CoveredSignalsBlocked {
public:
    CoveredSignalsBlocked();
    ~CoveredSignalsBlocked();
    CoveredSignalsBlocked(const CoveredSignalsBlocked&) = delete;
    CoveredSignalsBlocked& operator=(const CoveredSignalsBlocked&) = delete;

private:
    sigset_t saved_;
};

#endif
