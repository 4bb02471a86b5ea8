#include "SignalCover.h"

#include <limits.h>
#include <unistd.h>

#include <cstring>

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

// What the handler needs to remove the covered file: plain data, readable
// from a handler.
volatile sig_atomic_t pendingDir = -1;
char pendingName[NAME_MAX + 1];
struct sigaction previousActions[_NSIG];
bool installed[_NSIG];
bool coverHeld = false;

void removePendingAndDie(int signal) {
    const int dir = pendingDir;
    if (dir >= 0) ::unlinkat(dir, pendingName, 0);
    // SA_RESETHAND has put back the default action: the signal, delivered
    // again once this handler returns (a fault: its instruction run again),
    // ends the process as it would have.
    ::raise(signal);
}

}  // namespace

const sigset_t& coveredSignals() {
    static const sigset_t set = makeCovered();
    return set;
}

SignalsHeld::SignalsHeld(bool exceptFileSize) {
    sigset_t set = coveredSignals();
    if (exceptFileSize) sigdelset(&set, SIGXFSZ);
    ::sigprocmask(SIG_BLOCK, &set, &saved_);
}

void SignalsHeld::release() {
    if (!held_) return;
    held_ = false;
    ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

bool FileCover::cover(int dir, const std::string& name) {
    if (coverHeld || name.size() > NAME_MAX) return false;
    coverHeld = true;
    std::memcpy(pendingName, name.c_str(), name.size() + 1);
    pendingDir = dir;
    struct sigaction action {};
    action.sa_handler = removePendingAndDie;
    action.sa_flags = SA_RESETHAND;
    action.sa_mask = coveredSignals();
    for (int s = 1; s < _NSIG; ++s) {
        installed[s] = false;
        if (!sigismember(&coveredSignals(), s) || ::sigaction(s, nullptr, &previousActions[s]) != 0) continue;
        // An ignored signal (nohup) stays ignored, and a handler of the
        // program's own stays its own: only the default action, which would
        // leave the file behind, is replaced.
        if ((previousActions[s].sa_flags & SA_SIGINFO) || previousActions[s].sa_handler != SIG_DFL) continue;
        installed[s] = ::sigaction(s, &action, nullptr) == 0;
    }
    return true;
}

void FileCover::uncover(int dir) {
    if (!coverHeld || pendingDir != dir) return;
    pendingDir = -1;
    for (int s = 1; s < _NSIG; ++s) {
        if (installed[s]) ::sigaction(s, &previousActions[s], nullptr);
        installed[s] = false;
    }
    coverHeld = false;
}

FileSizeSignalIgnored::FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &saved_);
}

FileSizeSignalIgnored::~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &saved_, nullptr); }
