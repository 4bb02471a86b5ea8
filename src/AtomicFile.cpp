#include "AtomicFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <memory>

namespace {

// Where a document's bytes are to go.
struct Target {
    bool replaceable = false;  // false: open the path as given and write to it
    bool exists = false;       // replaceable only: a regular file stands there
    bool linked = false;       // a symbolic link in the last component was followed to it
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
bool isKernelFileSystem(const struct statfs& fs) {
    return fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC;
}

bool onKernelFileSystem(const std::string& dir) {
    struct statfs fs;
    return ::statfs(dir.c_str(), &fs) == 0 && isKernelFileSystem(fs);
}

// Follows the symbolic links of the last path component (the folders on the
// way are followed by the kernel anyway) to the name that is to be
// replaced. Loops, unreadable links and odd names give a direct target,
// whose open then reports the trouble. Whether the kernel would follow each
// link for this process is checked afterwards, by the kernel itself.
// `knownDevice` is a file system known to be no kernel's (the kept folder's):
// an entry on it needs no statfs to say so.
Target locate(const std::string& path, std::optional<dev_t> knownDevice) {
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
        if (t.st.st_dev != knownDevice && onKernelFileSystem(t.dir)) return Target{};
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
        t.linked = true;
    }
    return Target{};
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Descriptor 1, when `path` leads to the file open there for writing.
bool isStandardOutput(const std::string& path) {
    struct stat out, named;
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(STDOUT_FILENO, &out) == 0 &&
           ::stat(path.c_str(), &named) == 0 && sameFile(out, named);
}

// A path that reaches the open file `fd` (an O_PATH handle included), for
// the calls that take only paths; `fallback` where /proc is not mounted.
std::string procPath(int fd, const std::string& fallback = {}) {
    static const bool mounted = ::access("/proc/self/fd", X_OK) == 0;
    return mounted || fallback.empty() ? "/proc/self/fd/" + std::to_string(fd) : fallback;
}

// Six random bytes from the kernel, drawn a few hundred at a time per
// thread, so that a writer of many documents does not ask once per name.
// False when the kernel has none to give yet.
bool randomBytes(unsigned char (&out)[6]) {
    thread_local unsigned char pool[252];
    thread_local std::size_t left = 0;
    if (left < sizeof out) {
        if (::getrandom(pool, sizeof pool, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof pool)) return false;
        left = sizeof pool;
    }
    left -= sizeof out;
    std::memcpy(out, pool + left, sizeof out);
    return true;
}

// `.NAME.XXXXXX` with six random letters or digits. The name part is cut
// short so the whole stays within NAME_MAX even for the longest NAME.
std::string randomName(const std::string& prefix, const std::string& name) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6];
    if (!randomBytes(random)) {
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
    std::string made = prefix;
    made.append(name, 0, NAME_MAX - 7 - prefix.size()).push_back('.');
    for (unsigned char r : random) made.push_back(alphabet[r % (sizeof alphabet - 1)]);
    return made;
}

// A new file `prefix` NAME `.XXXXXX` in `dir`, O_EXCL, mode 0600.
int makeUnique(int dir, const std::string& prefix, const std::string& name, int access, std::string& made) {
    int fd = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        made = randomName(prefix, name);
        fd = ::openat(dir, made.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) made.clear();
    return fd;
}

// The umask can only be read by setting it, which is safe only while no
// other thread makes files: a program with one thread reads it afresh, and
// one that runs AtomicFiles on several threads has it read once before they
// start (AtomicFile::beforeThreads) and changes it no more.
std::atomic<int> pinnedUmask{-1};

mode_t currentUmask() {
    const int pinned = pinnedUmask.load();
    if (pinned >= 0) return static_cast<mode_t>(pinned);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

template <class Call>
int retried(Call call) {
    int result;
    while ((result = call()) != 0 && errno == EINTR) {
    }
    return result;
}

// Writes all of [data, data + size) at `offset`.
bool writeAt(int fd, const char* data, std::size_t size, off_t offset) {
    // One write() moves at most about 2 GB on Linux; a file size limit or a
    // full disk may also accept part of a block before refusing the rest.
    constexpr std::size_t maxBlock = std::size_t{1} << 30;
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, data, std::min(size, maxBlock), offset);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
        offset += done;
    }
    return true;
}

// The first `size` bytes of `from` to the start of `to`, through a buffer
// (the kernel's own copy may not cross file systems or reach every kind).
bool copyBytes(int from, int to, off_t size) {
    constexpr std::size_t block = std::size_t{1} << 20;
    const std::unique_ptr<char[]> buffer(new char[block]);
    for (off_t at = 0; at < size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<off_t>(block, size - at));
        const ssize_t got = ::pread(from, buffer.get(), want, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;  // shorter than it was
            return false;
        }
        if (!writeAt(to, buffer.get(), static_cast<std::size_t>(got), at)) return false;
        at += got;
    }
    return true;
}

// The folder for private copies: $TMPDIR where it names one, else /tmp.
std::string temporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    struct stat st;
    if (dir != nullptr && dir[0] == '/' && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return dir;
    return "/tmp";
}

}  // namespace

// A folder kept open for the files written into it one after another.
struct AtomicFile::Folder {
    int fd = -1;  // O_PATH
    struct stat st {};
    bool kernel = false;  // on /proc or /sys
    // What a new file gets there, once asked.
    bool newFileKnown = false;
    FileAttributes newFile;
    mode_t newFileMode = 0;

    Folder() = default;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
        if (fd >= 0) ::close(fd);
    }
};

AtomicFile::AtomicFile(std::string path, Folders* folders) : path_(std::move(path)), folders_(folders) {}

std::optional<dev_t> AtomicFile::fileSystem() const {
    if (!folder_) return std::nullopt;
    return folder_->st.st_dev;
}

// dirFd_ for the folder `dir`: the kept one where `dir` still names it (for
// a document, where the folder's entry of its name is still `target`), else
// the folder opened now, and kept for the next file. With `target`, the
// folder's entry of the document's name must be that file (ESTALE
// otherwise): the folder reached is the one the path named.
bool AtomicFile::openFolder(const std::string& dir, const struct stat* target) {
    const auto holdsTarget = [&](int fd) {
        struct stat named;
        return ::fstatat(fd, targetName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, *target);
    };
    if (folders_ && folders_->last_ && folders_->path_ == dir) {
        const std::shared_ptr<Folder> kept = folders_->last_;
        struct stat now;
        if (target ? holdsTarget(kept->fd) : ::stat(dir.c_str(), &now) == 0 && sameFile(now, kept->st)) {
            folder_ = kept;
            dirFd_ = kept->fd;
            return true;
        }
        folders_->last_.reset();  // renamed or replaced meanwhile
    }
    dirFd_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) return fail(FileStep::Create, errno);
    if (folders_) {
        auto made = std::make_shared<Folder>();
        made->fd = dirFd_;
        folder_ = made;
        struct statfs fs;
        if (::fstat(dirFd_, &made->st) != 0) return fail(FileStep::Create, errno);
        made->kernel = ::fstatfs(dirFd_, &fs) == 0 && isKernelFileSystem(fs);
        if (!made->kernel) {
            folders_->path_ = dir;
            folders_->last_ = made;
        }
    }
    if (target && !holdsTarget(dirFd_)) return fail(FileStep::Create, ESTALE);
    return true;
}

void AtomicFile::closeFolder() {
    if (!folder_ && dirFd_ >= 0) ::close(dirFd_);
    folder_.reset();
    dirFd_ = -1;
}

void AtomicFile::beforeThreads() { pinnedUmask.store(static_cast<int>(currentUmask())); }

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::fail(FileStep step, int error) {
    failedStep_ = step;
    error_ = error;
    discard();
    return false;
}

bool AtomicFile::create() {
    std::optional<dev_t> knownDevice;
    if (folders_ && folders_->last_) knownDevice = folders_->last_->st.st_dev;
    const Target target = locate(path_, knownDevice);
    if (!target.replaceable) {
        mode_ = Mode::Direct;
        if (isStandardOutput(path_)) {
            fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        } else {
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        }
        return fd_ >= 0 || fail(FileStep::Create, errno);
    }
    // The kernel's own resolution of the path, link by link, with the
    // checks it makes for this process (a link in a sticky world-writable
    // folder that neither this user nor the folder's owner made is not
    // followed under fs.protected_symlinks). It must reach the file found
    // above, or nothing where nothing was found. Where no link of the last
    // component was followed, locate()'s lstat was that resolution already
    // (the folders on the way are followed, and checked, alike).
    if (target.linked) {
        const int reached = ::open(path_.c_str(), O_PATH | O_CLOEXEC);
        const int reachedError = errno;
        struct stat reachedSt {};
        const bool reachedOk = reached >= 0 && ::fstat(reached, &reachedSt) == 0;
        if (reached >= 0) ::close(reached);
        if (target.exists) {
            if (reached < 0) return fail(FileStep::Create, reachedError);
            if (!reachedOk || !sameFile(reachedSt, target.st)) return fail(FileStep::Create, ESTALE);
        } else if (reached >= 0) {
            return fail(FileStep::Create, EEXIST);
        } else if (reachedError != ENOENT) {
            return fail(FileStep::Create, reachedError);
        }
    }
    // Renaming needs only the folder's permission: a document the process
    // may not write to must not be replaced behind its back.
    if (target.exists && ::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
        return fail(FileStep::Create, errno);
    }

    targetName_ = target.name;
    exists_ = target.exists;
    if (!openFolder(target.dir, exists_ ? &target.st : nullptr)) return false;
    {
        SignalsHeld held;
        fd_ = makeUnique(dirFd_, ".", targetName_, O_RDWR, tempName_);
        if (fd_ >= 0) FileCover::cover(dirFd_, tempName_);
    }
    if (fd_ < 0) {
        const int error = errno;
        // The folder refuses a new file, but the document itself was found
        // writable above.
        if (exists_ && (error == EACCES || error == EPERM)) {
            const int doc = ::openat(dirFd_, targetName_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
            if (doc >= 0 && openInPlace(doc)) return true;
            if (doc >= 0) ::close(doc);
        }
        return fail(FileStep::Create, error);
    }
    mode_ = Mode::Rename;
    // What a new file gets in a kept folder, asked once for all its files.
    if (folder_ && !folder_->newFileKnown) {
        folder_->newFile = FileAttributes::forNewFile(procPath(dirFd_, target.dir), currentUmask(),
                                                      folder_->newFileMode);
        folder_->newFileKnown = true;
    }
    if (exists_) {
        finalMode_ = target.st.st_mode & 07777;
        owner_ = target.st.st_uid;
        group_ = target.st.st_gid;
        if (!attributes_.readFrom(procPath(dirFd_, target.dir) + "/" + targetName_)) {
            return fail(FileStep::Create, errno);
        }
        // The temporary file, new in that folder, inherited no ACL to remove.
        if (folder_ && folder_->newFile.folderGivesNoAcl()) attributes_.noInheritedAcl();
    } else if (folder_) {
        attributes_ = folder_->newFile;
        finalMode_ = folder_->newFileMode;
    } else {
        attributes_ = FileAttributes::forNewFile(procPath(dirFd_, target.dir), currentUmask(), finalMode_);
    }
    // Attributes grant no access, so they may go on now; a document whose
    // attributes cannot be kept is not replaced.
    if (!attributes_.applyAttributes(fd_)) return fail(FileStep::Create, errno);
    return true;
}

bool AtomicFile::openInPlace(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    fd_ = fd;
    mode_ = Mode::InPlace;
    oldSize_ = st.st_size;
    written_ = 0;
    return true;
}

bool AtomicFile::write(std::string_view bytes) {
    if (fd_ < 0 || finished_) return false;
    if (mode_ == Mode::InPlace) return placeBytes(bytes) || fail(FileStep::Write, error_);
    // In order, from the descriptor's own offset: standard output may be
    // appending, or stand past what the shell wrote before.
    int error = 0;
    {
        FileSizeSignalIgnored quiet;
        constexpr std::size_t maxBlock = std::size_t{1} << 30;
        while (!bytes.empty()) {
            const ssize_t done = ::write(fd_, bytes.data(), std::min(bytes.size(), maxBlock));
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) {
                error = done == 0 ? EIO : errno;
                break;
            }
            bytes.remove_prefix(static_cast<std::size_t>(done));
            written_ += done;
        }
    }
    // Only once the signal's own action is back: discard() puts back the one
    // from before the cover.
    return error == 0 || fail(FileStep::Write, error);
}

bool AtomicFile::finish(Flush flush) {
    if (fd_ < 0) return false;
    if (finished_ || mode_ != Mode::Rename) {
        finished_ = true;
        return true;
    }
    // The file takes the document's owner and group where the process may
    // set them; a process that may not give it away can still keep the
    // group, where it belongs to it. (A change of owner may clear the
    // set-id bits: the permission bits come after.)
    struct stat made;
    if (exists_ && ::fstat(fd_, &made) == 0 && (made.st_uid != owner_ || made.st_gid != group_)) {
        if (::fchown(fd_, owner_, group_) != 0 && made.st_gid != group_) {
            (void)!::fchown(fd_, static_cast<uid_t>(-1), group_);
        }
    }
    // The ACL before the bits: setting it may clear the set-group-ID bit.
    if (!attributes_.applyAccessAcl(fd_) || ::fchmod(fd_, finalMode_) != 0) return fail(FileStep::Flush, errno);
    // On disk before the rename, so that a crash after it cannot leave an
    // empty document under the old name.
    if (flush == Flush::Now && ::fsync(fd_) != 0) return fail(FileStep::Flush, errno);
    finished_ = true;
    return true;
}

bool AtomicFile::commit() {
    if (fd_ < 0 || (!finished_ && !finish())) return false;
    if (mode_ == Mode::InPlace) {
        if (!endInPlace()) return fail(FileStep::Flush, error_);
    } else if (mode_ == Mode::Rename) {
        SignalsHeld held;
        if (::renameat(dirFd_, tempName_.c_str(), dirFd_, targetName_.c_str()) != 0) {
            const int error = errno;
            held.release();
            // Where the folder lets a file be made but not put over this
            // document (a sticky folder and another user's document; a
            // document that is a mount point), the document may still be
            // written.
            if (!exists_ || (error != EPERM && error != EACCES && error != EBUSY)) {
                return fail(FileStep::Replace, error);
            }
            return replaceInPlace(error);
        }
        FileCover::uncover(dirFd_, tempName_);
        tempName_.clear();
    }
    // Linux releases the descriptor even when close() reports EINTR; where
    // the text was flushed, nothing is lost whatever close() says.
    const int fd = fd_;
    fd_ = -1;
    const bool closed = ::close(fd) == 0 || errno == EINTR;
    const int error = errno;
    closeFolder();
    mode_ = Mode::None;
    if (!closed) {
        failedStep_ = FileStep::Flush;
        error_ = error;
    }
    return closed;
}

// The text of the temporary file into the document itself, then the
// temporary file removed. The rename's own error stands if the document
// cannot be opened.
bool AtomicFile::replaceInPlace(int renameError) {
    const int doc = ::openat(dirFd_, targetName_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (doc < 0) return fail(FileStep::Replace, renameError);
    const int temp = fd_;
    const off_t size = written_;
    fd_ = -1;
    if (!openInPlace(doc)) {
        ::close(doc);
        fd_ = temp;
        mode_ = Mode::Rename;
        return fail(FileStep::Replace, renameError);
    }
    beginInPlace();
    bool placed = true;
    FileStep step = FileStep::Write;
    {
        constexpr std::size_t block = std::size_t{1} << 20;
        const std::unique_ptr<char[]> buffer(new char[block]);
        for (off_t at = 0; placed && at < size;) {
            const std::size_t want = static_cast<std::size_t>(std::min<off_t>(block, size - at));
            const ssize_t got = ::pread(temp, buffer.get(), want, at);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                error_ = got == 0 ? EIO : errno;
                placed = false;
                break;
            }
            placed = placeBytes(std::string_view(buffer.get(), static_cast<std::size_t>(got)));
            at += got;
        }
    }
    if (placed) {
        step = FileStep::Flush;
        placed = endInPlace();
    }
    // The temporary file goes either way.
    ::close(temp);
    {
        SignalsHeld held;
        ::unlinkat(dirFd_, tempName_.c_str(), 0);
        FileCover::uncover(dirFd_, tempName_);
        tempName_.clear();
    }
    if (!placed) return fail(step, error_);
    const int fd = fd_;
    fd_ = -1;
    ::close(fd);
    closeFolder();
    mode_ = Mode::None;
    return true;
}

// --- In place ----------------------------------------------------------------

// Before the document's first byte may change: its old text copied, the
// signals held.
void AtomicFile::beginInPlace() {
    if (started_) return;
    started_ = true;
    held_.emplace(true);
    sizeSignalIgnored_.emplace();
    makeCopy();
}

// The private copy of the old text, flushed to disk with its name. Best
// effort: without it the write goes on, as it did before there was one.
void AtomicFile::makeCopy() {
    if (oldSize_ == 0) return;  // nothing to lose
    int from = ::open(procPath(fd_).c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0 && dirFd_ >= 0) from = ::openat(dirFd_, targetName_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat a, b;
    if (from >= 0 && (::fstat(from, &a) != 0 || ::fstat(fd_, &b) != 0 || !sameFile(a, b))) {
        ::close(from);
        from = -1;
    }
    if (from < 0) return;
    const std::string folder = temporaryFolder();
    copyDir_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (copyDir_ >= 0) copyFd_ = makeUnique(copyDir_, "prepis-puvodni-", targetName_, O_RDWR, copyName_);
    if (copyFd_ >= 0) copyPath_ = folder + "/" + copyName_;
    bool made = copyFd_ >= 0 && copyBytes(from, copyFd_, oldSize_) && ::fsync(copyFd_) == 0;
    ::close(from);
    if (made) {
        // The copy's name must outlive a crash as well as its bytes.
        const int folderFd = ::openat(copyDir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        made = folderFd >= 0 && ::fsync(folderFd) == 0;
        if (folderFd >= 0) ::close(folderFd);
    }
    if (!made) dropCopy();
}

void AtomicFile::dropCopy() {
    if (copyFd_ >= 0) ::close(copyFd_);
    copyFd_ = -1;
    if (copyDir_ >= 0) {
        if (!copyName_.empty()) ::unlinkat(copyDir_, copyName_.c_str(), 0);
        ::close(copyDir_);
    }
    copyDir_ = -1;
    copyName_.clear();
    copyPath_.clear();
}

// The room for [written_, written_ + size) is claimed before a byte of it is
// written: the file size limit is known in advance, and where the file
// system can reserve space, a full disk or quota refuses the reservation.
// The size stays as it is, so a refusal leaves the document as it was;
// holes inside the old text are reserved too.
bool AtomicFile::reserve(std::size_t size) {
    const off_t end = written_ + static_cast<off_t>(size);
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(end) > limit.rlim_cur) {
        error_ = EFBIG;
        return false;
    }
    if (size == 0) return true;
    if (retried([&] { return ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, written_, static_cast<off_t>(size)); }) == 0) {
        return true;
    }
    // Not every file system can reserve space; the text is written anyway.
    if (errno == EOPNOTSUPP || errno == ENOSYS) return true;
    error_ = errno;
    return false;
}

bool AtomicFile::placeBytes(std::string_view bytes) {
    beginInPlace();
    if (!reserve(bytes.size())) {
        undoInPlace();
        return false;
    }
    if (!writeAt(fd_, bytes.data(), bytes.size(), written_)) {
        error_ = errno;
        undoInPlace();
        return false;
    }
    written_ += static_cast<off_t>(bytes.size());
    return true;
}

// The new text cut to length and flushed; then the copy goes and the held
// signals arrive.
bool AtomicFile::endInPlace() {
    beginInPlace();
    if (retried([&] { return ::ftruncate(fd_, written_); }) != 0 || ::fdatasync(fd_) != 0) {
        error_ = errno;
        undoInPlace();
        return false;
    }
    dropCopy();
    sizeSignalIgnored_.reset();
    held_.reset();
    started_ = false;
    return true;
}

// After a failure halfway: the old text back from the copy, or, without
// one, nothing to be done. A copy that cannot be put back stays.
void AtomicFile::undoInPlace() {
    if (!started_) return;
    const int error = error_;
    if (written_ > 0 || ::lseek(fd_, 0, SEEK_END) != oldSize_) {
        const bool restored = copyFd_ >= 0 && copyBytes(copyFd_, fd_, oldSize_) &&
                              retried([&] { return ::ftruncate(fd_, oldSize_); }) == 0 && ::fdatasync(fd_) == 0;
        if (!restored && copyFd_ >= 0) {
            keptCopy_ = copyPath_;
            ::close(copyFd_);
            copyFd_ = -1;
            ::close(copyDir_);
            copyDir_ = -1;
            copyName_.clear();
        }
    }
    dropCopy();
    written_ = 0;
    error_ = error;
    sizeSignalIgnored_.reset();
    held_.reset();
    started_ = false;
}

void AtomicFile::discard() {
    if (mode_ == Mode::InPlace) undoInPlace();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (dirFd_ >= 0) {
        {
            SignalsHeld held;
            if (!tempName_.empty()) ::unlinkat(dirFd_, tempName_.c_str(), 0);
            FileCover::uncover(dirFd_, tempName_);
            tempName_.clear();
        }
    }
    closeFolder();
    mode_ = Mode::None;
}
