#include "AtomicFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>

namespace {

// Where a document's bytes are to go.
struct Target {
    bool replaceable = false;  // false: open the path as given and write to it
    bool exists = false;       // replaceable only: a regular file stands there
    struct stat st {};         // ... and this is it
    std::string path;          // replaceable only: the path with links followed
    std::string dir;
    std::string name;
};

void split(const std::string& path, std::string& dir, std::string& name) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        dir.assign(1, '.');
        name = path;
    } else {
        dir = path.substr(0, slash == 0 ? 1 : slash);
        name = path.substr(slash + 1);
    }
}

// The kernel's own file systems hold no documents, only windows on the
// system: a link in /proc (/dev/stdout leads to /proc/self/fd/1) stands for
// an open file, whose link text may be "pipe:[…]" or a deleted file's old
// name, and a "regular" file in /proc or /sys takes writes but no new
// files beside it. Both are written through.
bool onKernelFileSystem(const std::string& dir) {
    struct statfs fs;
    return ::statfs(dir.c_str(), &fs) == 0 &&
           (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC);
}

// Follows the symbolic links of the last path component (the directories on
// the way are followed by the kernel anyway) to the name that is to be
// replaced. Loops, unreadable links and odd names give a direct target,
// whose open then reports the trouble.
Target locate(const std::string& path) {
    constexpr int maxLinks = 40;  // as the kernel's own limit
    Target t;
    std::string current = path;
    for (int link = 0; link <= maxLinks; ++link) {
        split(current, t.dir, t.name);
        if (t.name.empty() || t.name == "." || t.name == "..") return Target{};
        if (::lstat(current.c_str(), &t.st) != 0) {
            if (errno != ENOENT) return Target{};
            t.replaceable = true;  // a new document
            t.path = current;
            return t;
        }
        if (onKernelFileSystem(t.dir)) return Target{};
        if (S_ISREG(t.st.st_mode)) {
            t.replaceable = true;
            t.exists = true;
            t.path = current;
            return t;
        }
        if (!S_ISLNK(t.st.st_mode)) return Target{};
        char text[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), text, sizeof text);
        if (length <= 0 || length == static_cast<ssize_t>(sizeof text)) return Target{};
        std::string next(text, static_cast<std::size_t>(length));
        current = next[0] == '/' ? next : t.dir + "/" + next;
    }
    return Target{};
}

// `.NAME.XXXXXX` with six random letters or digits. The name part is cut
// short so the whole stays within NAME_MAX even for the longest NAME.
std::string temporaryName(const std::string& name) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6];
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        // Unpredictability only guards against guessing; O_EXCL keeps the
        // name unique either way.
        struct timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                            (static_cast<unsigned long>(::getpid()) << 20) ^
                            static_cast<unsigned long>(now.tv_sec);
        for (unsigned char& r : random) {
            mix = mix * 6364136223846793005ul + 1442695040888963407ul;
            r = static_cast<unsigned char>(mix >> 56);
        }
    }
    std::string temp(1, '.');
    temp.append(name, 0, NAME_MAX - 8).push_back('.');
    for (unsigned char r : random) temp.push_back(alphabet[r % (sizeof alphabet - 1)]);
    return temp;
}

// The signals that end the process while a temporary file may exist, and what
// the handler needs to remove it: plain data, readable from a handler.
constexpr int coveredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
volatile sig_atomic_t pendingDir = -1;
char pendingName[NAME_MAX + 1];
struct sigaction previousActions[std::size(coveredSignals)];
bool coverHeld = false;

void removePendingAndDie(int signal) {
    const int dir = pendingDir;
    if (dir >= 0) ::unlinkat(dir, pendingName, 0);
    // SA_RESETHAND has put back the default action: the signal, delivered
    // again once this handler returns, ends the process as it would have.
    ::raise(signal);
}

// Holds the covered signals back for its lifetime, so that a temporary file
// and the handler's record of it appear and vanish together.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : coveredSignals) sigaddset(&set, s);
        ::sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
};

// Call with the signals held.
void cover(int dir, const std::string& name) {
    if (coverHeld || name.size() > NAME_MAX) return;
    coverHeld = true;
    std::memcpy(pendingName, name.c_str(), name.size() + 1);
    pendingDir = dir;
    struct sigaction action {};
    action.sa_handler = removePendingAndDie;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int s : coveredSignals) sigaddset(&action.sa_mask, s);
    for (std::size_t i = 0; i < std::size(coveredSignals); ++i) {
        ::sigaction(coveredSignals[i], nullptr, &previousActions[i]);
        // An ignored signal (nohup) must stay ignored.
        if (previousActions[i].sa_handler != SIG_IGN) ::sigaction(coveredSignals[i], &action, nullptr);
    }
}

// Call with the signals held.
void uncover(int dir) {
    if (!coverHeld || pendingDir != dir) return;
    pendingDir = -1;
    for (std::size_t i = 0; i < std::size(coveredSignals); ++i) {
        ::sigaction(coveredSignals[i], &previousActions[i], nullptr);
    }
    coverHeld = false;
}

// A write past the file size limit raises SIGXFSZ, whose default action ends
// the process before it could report anything. Ignored for the length of a
// write, the limit makes the write fail with EFBIG like a full disk. (A
// SIGXFSZ that another process sends meanwhile is lost with it.)
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &saved_);
    }
    ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &saved_, nullptr); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction saved_;
};

// The umask can only be read by setting it. The program has a single thread,
// so no file is made while it is briefly 0.
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::create() {
    const Target target = locate(path_);
    if (!target.replaceable) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        return fd_ >= 0;
    }
    // Renaming needs only the directory's permission: a document the process
    // may not write to must not be replaced behind its back.
    if (target.exists && ::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
        return false;
    }
    dirFd_ = ::open(target.dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) return false;
    targetName_ = target.name;
    {
        SignalsHeld held;
        for (int attempt = 0; attempt < 100; ++attempt) {
            tempName_ = temporaryName(targetName_);
            fd_ = ::openat(dirFd_, tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd_ >= 0 || errno != EEXIST) break;
        }
        if (fd_ >= 0) cover(dirFd_, tempName_);
    }
    if (fd_ < 0) {
        const int error = errno;
        tempName_.clear();
        discard();
        // The directory refuses a new file, but the document itself was
        // found writable above.
        if (target.exists && (error == EACCES || error == EPERM)) return openInPlace(target.path);
        return false;
    }
    if (target.exists) {
        finalMode_ = target.st.st_mode & 07777;
        keepOwner_ = true;
        owner_ = target.st.st_uid;
        group_ = target.st.st_gid;
    } else {
        finalMode_ = 0666 & ~currentUmask();
    }
    return true;
}

bool AtomicFile::openInPlace(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        discard();
        return false;
    }
    inPlace_ = true;
    size_ = st.st_size;
    return true;
}

// In place, a failure halfway through would leave a document that is neither
// the old text nor the new one. So the room for the text is claimed before a
// byte of it is written: the file size limit is known in advance, and where
// the file system can reserve space, a full disk or quota refuses the
// reservation while the document is still whole.
bool AtomicFile::reserve(std::size_t size) {
    const off_t end = written_ + static_cast<off_t>(size);
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(end) > limit.rlim_cur) {
        return false;
    }
    if (end <= size_) return true;
    int result;
    while ((result = ::fallocate(fd_, 0, size_, end - size_)) != 0 && errno == EINTR) {
    }
    if (result == 0) {
        size_ = end;
        return true;
    }
    // Not every file system can reserve space; the text is written anyway.
    if (errno == EOPNOTSUPP || errno == ENOSYS) return true;
    // A reservation that failed partway may have grown the file.
    while (::ftruncate(fd_, size_) != 0 && errno == EINTR) {
    }
    return false;
}

bool AtomicFile::write(std::string_view bytes) {
    if (fd_ < 0) return false;
    bool written = true;
    {
        FileSizeSignalIgnored quiet;
        if (inPlace_ && !reserve(bytes.size())) written = false;
        // One write() moves at most about 2 GB on Linux; a file size limit
        // or a full disk may also accept part of a block before refusing the
        // rest.
        constexpr std::size_t maxBlock = std::size_t{1} << 30;
        while (written && !bytes.empty()) {
            const ssize_t done = ::write(fd_, bytes.data(), std::min(bytes.size(), maxBlock));
            if (done < 0) {
                if (errno != EINTR) written = false;
                continue;
            }
            bytes.remove_prefix(static_cast<std::size_t>(done));
            written_ += done;
        }
    }
    // Only once the signal's own action is back: discard() puts back the one
    // from before the cover.
    if (!written) discard();
    return written;
}

bool AtomicFile::commit() {
    if (fd_ < 0) return false;
    if (inPlace_) {
        // What is left of a longer old text goes; then the text is made as
        // safe on disk as a replaced document's.
        int result;
        while ((result = ::ftruncate(fd_, written_)) != 0 && errno == EINTR) {
        }
        if (result != 0 || ::fsync(fd_) != 0) {
            discard();
            return false;
        }
    }
    if (dirFd_ < 0) {
        // A terminal, pipe or device, or a document written in place:
        // closing is all there is left to do.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 || errno == EINTR;
    }
    // The text is complete: the file takes the document's owner and group
    // where the process may set them (a failure keeps the process's own, as
    // any newly written file has), then its permission bits, which a change
    // of owner may have cleared.
    struct stat made;
    if (keepOwner_ && ::fstat(fd_, &made) == 0 && (made.st_uid != owner_ || made.st_gid != group_)) {
        (void)!::fchown(fd_, owner_, group_);
    }
    // Then on disk before the rename, so that a crash after it cannot leave
    // an empty document under the old name.
    if (::fchmod(fd_, finalMode_) != 0 || ::fsync(fd_) != 0) {
        discard();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    // Linux releases the descriptor even when close() reports EINTR, and the
    // data is already on disk.
    if (::close(fd) != 0 && errno != EINTR) {
        discard();
        return false;
    }
    {
        SignalsHeld held;
        if (::renameat(dirFd_, tempName_.c_str(), dirFd_, targetName_.c_str()) != 0) {
            discard();
            return false;
        }
        uncover(dirFd_);
        tempName_.clear();
    }
    // The new name reaches the disk with the directory. Both texts are safe
    // whatever happens here, so a failure (a directory the process cannot
    // read) is no reason to report one.
    const int dir = ::openat(dirFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    ::close(dirFd_);
    dirFd_ = -1;
    return true;
}

void AtomicFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (dirFd_ < 0) return;
    {
        SignalsHeld held;
        if (!tempName_.empty()) ::unlinkat(dirFd_, tempName_.c_str(), 0);
        uncover(dirFd_);
        tempName_.clear();
    }
    ::close(dirFd_);
    dirFd_ = -1;
}
