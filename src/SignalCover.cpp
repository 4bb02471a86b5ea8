#include "SignalCover.h"

#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Signals whose default action is not to end the process, and the two that
// cannot be caught.
bool notCovered(int s) {
    switch (s) {
        case SIGKILL: case SIGSTOP: case SIGCHLD: case SIGCONT: case SIGTSTP:
        case SIGTTIN: case SIGTTOU: case SIGURG: case SIGWINCH:
            return true;
        default:
            return false;
    }
}

sigset_t makeCovered() {
    sigset_t set;
    sigemptyset(&set);
    // The classic signals, then the real-time ones the C library leaves to
    // programs (it keeps a few below SIGRTMIN for itself).
    for (int s = 1; s < 32; ++s) {
        if (!notCovered(s)) sigaddset(&set, s);
    }
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
    return set;
}

// Signals that come to the thread whose instruction caused them (abort()
// too): that thread may be a holder, so their handler does not wait.
bool isFault(int s) {
    switch (s) {
        case SIGSEGV: case SIGBUS: case SIGILL: case SIGFPE: case SIGTRAP: case SIGSYS: case SIGABRT:
            return true;
        default:
            return false;
    }
}

// What the handler reads: plain data and lock-free atomics, all zero at
// start (no code runs to set them up). A slot is in use while its
// dirPlusOne is not 0 (the directory descriptor plus one); its name is
// written before that and changes only under a hold, which the handler
// waits out.
constexpr std::size_t slotCount = 4096;
struct Slot {
    int dirPlusOne;  // read and written through dirOf()
    char name[NAME_MAX + 1];
};
Slot slots[slotCount];

// A plain int, so that the table is zero without a constructor touching
// its pages at start-up; every access is atomic.
std::atomic_ref<int> dirOf(std::size_t i) { return std::atomic_ref<int>(slots[i].dirPlusOne); }
std::atomic<std::size_t> slotsUsed{0};  // no slot at or past it is in use
std::atomic<int> holders{0};            // threads inside a SignalsHeld
std::atomic<bool> dying{false};         // the handler has begun
// This thread blocks every covered signal for as long as it lives
// (CoveredSignalsBlocked).
thread_local bool threadBlocksCovered = false;

// Installing and removing the handler, and the slots' bookkeeping: normal
// code only, under the lock.
std::mutex coverLock;
std::size_t coverUsers = 0;  // covered files and sessions
std::size_t firstFree = 0;   // no slot below it is free (a batch covers a thousand files at once)
struct sigaction previousActions[_NSIG];
bool installed[_NSIG];

void removeCoveredAndDie(int signal) {
    dying.store(true);
    if (!isFault(signal)) {
        const struct timespec pause {0, 1000000};
        while (holders.load() > 0) ::nanosleep(&pause, nullptr);
    }
    const std::size_t used = slotsUsed.load();
    for (std::size_t i = 0; i < used; ++i) {
        const int dir = dirOf(i).load() - 1;
        if (dir >= 0) ::unlinkat(dir, slots[i].name, 0);
    }
    // SA_RESETHAND has put back the default action: the signal, delivered
    // again once this handler returns (a fault: its instruction run again),
    // ends the process as it would have.
    ::raise(signal);
}

void install() {
    struct sigaction action {};
    action.sa_handler = removeCoveredAndDie;
    action.sa_flags = SA_RESETHAND;
    action.sa_mask = coveredSignals();
    // Set and read back in one call each (a run of prepis makes a hundred
    // of these calls): the signals are held while a file is covered, so
    // the moment a signal the program ignores or handles itself spends
    // with this handler cannot be the moment it arrives.
    for (int s = 1; s < _NSIG; ++s) {
        installed[s] = false;
        if (!sigismember(&coveredSignals(), s) || ::sigaction(s, &action, &previousActions[s]) != 0) continue;
        installed[s] = true;
        // An ignored signal (nohup) stays ignored, and a handler of the
        // program's own stays its own: only the default action, which would
        // leave the files behind, is replaced.
        if ((previousActions[s].sa_flags & SA_SIGINFO) || previousActions[s].sa_handler != SIG_DFL) {
            ::sigaction(s, &previousActions[s], nullptr);
            installed[s] = false;
        }
    }
}

void uninstall() {
    for (int s = 1; s < _NSIG; ++s) {
        if (installed[s]) ::sigaction(s, &previousActions[s], nullptr);
        installed[s] = false;
    }
}

void addUser() {
    if (coverUsers++ == 0) install();
}

void dropUser() {
    if (--coverUsers == 0) uninstall();
}

}  // namespace

const sigset_t& coveredSignals() {
    static const sigset_t set = makeCovered();
    return set;
}

SignalsHeld::SignalsHeld(bool exceptFileSize) {
    if (threadBlocksCovered) {
        // Already blocked (SIGXFSZ too, which a batch writer ignores
        // meanwhile): nothing to set, nothing to put back.
        held_ = false;
    } else {
        sigset_t set = coveredSignals();
        if (exceptFileSize) sigdelset(&set, SIGXFSZ);
        ::sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    holders.fetch_add(1);
    if (dying.load()) {
        // Another thread's handler is removing the files: this thread starts
        // nothing more, and the process ends.
        holders.fetch_sub(1);
        for (;;) ::pause();
    }
}

void SignalsHeld::release() {
    if (counted_) {
        counted_ = false;
        // Counted out before a pending signal can arrive here, where the
        // handler would otherwise wait for this very thread.
        holders.fetch_sub(1);
    }
    if (!held_) return;
    held_ = false;
    ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

bool FileCover::cover(int dir, const std::string& name) {
    if (name.size() > NAME_MAX) return false;
    const std::lock_guard<std::mutex> lock(coverLock);
    const std::size_t used = slotsUsed.load();
    std::size_t i = firstFree;
    while (i < used && dirOf(i).load() != 0) ++i;
    if (i == slotCount) return false;
    firstFree = i + 1;
    std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
    dirOf(i).store(dir + 1);
    if (i == used) slotsUsed.store(used + 1);
    addUser();
    return true;
}

void FileCover::uncover(int dir, const std::string& name) {
    const std::lock_guard<std::mutex> lock(coverLock);
    std::size_t used = slotsUsed.load();
    for (std::size_t i = 0; i < used; ++i) {
        if (dirOf(i).load() != dir + 1 || name != slots[i].name) continue;
        dirOf(i).store(0);
        firstFree = std::min(firstFree, i);
        while (used > 0 && dirOf(used - 1).load() == 0) --used;
        slotsUsed.store(used);
        firstFree = std::min(firstFree, used);
        dropUser();
        return;
    }
}

FileCover::Session::Session() {
    const SignalsHeld held;  // see install()
    const std::lock_guard<std::mutex> lock(coverLock);
    addUser();
}

FileCover::Session::~Session() {
    const std::lock_guard<std::mutex> lock(coverLock);
    dropUser();
}

namespace {
std::mutex fileSizeLock;
unsigned fileSizeDepth = 0;  // FileSizeSignalIgnored alive, under the lock
struct sigaction fileSizeSaved;
}  // namespace

FileSizeSignalIgnored::FileSizeSignalIgnored() {
    const std::lock_guard<std::mutex> lock(fileSizeLock);
    if (fileSizeDepth++ > 0) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &fileSizeSaved);
}

FileSizeSignalIgnored::~FileSizeSignalIgnored() {
    const std::lock_guard<std::mutex> lock(fileSizeLock);
    if (--fileSizeDepth == 0) ::sigaction(SIGXFSZ, &fileSizeSaved, nullptr);
}

CoveredSignalsBlocked::CoveredSignalsBlocked() {
    ::pthread_sigmask(SIG_BLOCK, &coveredSignals(), &saved_);
    threadBlocksCovered = true;
}

CoveredSignalsBlocked::~CoveredSignalsBlocked() {
    threadBlocksCovered = false;
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}
