// Writes a whole document so that the file standing at its path holds either
// its old text or the complete new one, never a mix, never an empty or cut
// file in place of a whole one.
//
// Replacing (a regular file, or a path where nothing stands yet): the text
// goes to a new file `.NAME.XXXXXX` in the document's folder, which is its
// owner's alone (0600) while the text is written: anyone who opened it then
// would keep a handle to the finished document. finish() gives it the old
// document's owner and group (as far as fchown allows: at least the group),
// extended attributes, access ACL and permission bits, or what a new file
// gets there (the folder's default ACL, else 0666 less the umask), and
// flushes it to disk; commit() renames it over NAME. The folder is not
// flushed: a crash after the rename may bring the old document back, whole.
//
// Symbolic links are followed as the kernel follows them for this process:
// the path is opened as the kernel resolves it (fs.protected_symlinks
// included) and the file reached must be the file to be replaced, or, for a
// dangling link or a new document, nothing. The file a link leads to is
// replaced and the link stays.
//
// In place: where the folder refuses a new file, or refuses the rename (a
// sticky folder, a document that is a mount point), but the document may be
// written, the text is written into the document itself. A private copy of
// the old text (mode 0600, flushed to disk) is made first in the temporary
// folder ($TMPDIR, else /tmp) as `prepis-puvodni-NAME.XXXXXX`; room for the
// whole new text is reserved without changing the size (a full disk or the
// file size limit refuses it while the document is whole); every signal
// that would end the process waits until the new text is written, cut to
// length and flushed; then the copy goes. A failure halfway puts the copy
// back. Only what nothing can catch (SIGKILL, a power loss) can leave the
// document half new; the copy then stays as the way back. Where no copy can
// be made (the document cannot be read, or the temporary folder is full),
// the write goes on without one, and only that risk remains.
//
// Anything that is not a regular file (a terminal, a pipe, /dev/null) is
// opened and written directly, and a path that leads to the file open as
// descriptor 1 (/dev/stdout, /dev/fd/1, /proc/self/fd/1) is written through
// that descriptor as the shell set it up: `>>` keeps appending.
//
// While the temporary file exists, every signal that would end the process
// at its default action removes it first (SignalCover.h); only one AtomicFile
// can hold that cover at a time. During writes, the file size limit is a
// failed write (EFBIG), not the end of the process.
//
// The steps are separate so that a writer of many documents can write and
// finish each, make them all durable at once (finish(Flush::ByCaller), then
// one syncfs), and only then commit them. Such a writer also hands each of
// its threads' files the same Folders: the folder of the last file is kept
// open with what was learned of it (its file system, what a new file gets
// there), and the next file in it is checked to be in that very folder
// instead of opening it again.
#ifndef PREPIS_ATOMICFILE_H
#define PREPIS_ATOMICFILE_H

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "FileAttributes.h"
#include "FileMessages.h"
#include "SignalCover.h"

class AtomicFile {
public:
    enum class Flush { Now, ByCaller };

    struct Folder;
    // The folder of the last file one thread wrote, kept for its next
    // files (see above). Used by one thread at a time; the files it served
    // may be committed on another.
    class Folders {
    private:
        friend class AtomicFile;
        std::string path_;  // as the file's path named it
        std::shared_ptr<Folder> last_;
    };

    // `folders`, where given, must outlive create().
    explicit AtomicFile(std::string path, Folders* folders = nullptr);
    // Whatever is not committed is undone: a temporary file is removed, a
    // document written in place gets its old text back.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Makes the temporary file (or opens a non-regular target, or a document
    // to be written in place). False when it cannot; nothing has then been
    // created or changed.
    bool create();
    // Writes all of `bytes` after what was written before. False on any
    // failure, after which nothing of the new text is left.
    bool write(std::string_view bytes);
    // The text is complete: the new file takes the document's attributes
    // and, with Flush::Now, is flushed to disk. False on failure, after
    // which nothing is left.
    bool finish(Flush flush = Flush::Now);
    // Puts the text in the document's place (finishing it first, if that
    // has not been done). False on failure, after which the document is as
    // it was.
    bool commit();

    // The file being written, for a caller that flushes it itself after
    // finish(Flush::ByCaller) (fdatasync, or syncfs of its file system);
    // -1 when there is none.
    int descriptor() const { return fd_; }
    // Whether the text still has to be flushed by the caller: finished with
    // Flush::ByCaller into a new file (a document written in place, or a
    // target that is not a regular file, is flushed, or not, by commit()).
    bool callerFlushes() const { return mode_ == Mode::Rename && finished_; }
    // The file system of that new file, where its folder came from Folders
    // (else unknown: fstat its descriptor).
    std::optional<dev_t> fileSystem() const;

    // Reads, once for the rest of the process, what its threads must not
    // race for (the umask, which can only be read by setting it). A writer
    // that runs AtomicFiles on several threads calls it before they start.
    static void beforeThreads();

    // After a failure: the step that failed and its errno (0 when unknown).
    FileStep failedStep() const { return failedStep_; }
    int error() const { return error_; }
    // The private copy of the old text, where a failed write in place could
    // not put it back; empty otherwise.
    const std::string& keptCopy() const { return keptCopy_; }

private:
    enum class Mode { None, Direct, Rename, InPlace };

    bool fail(FileStep step, int error);
    bool openInPlace(int fd);
    bool placeBytes(std::string_view bytes);
    bool reserve(std::size_t size);
    void beginInPlace();
    void makeCopy();
    bool endInPlace();
    void undoInPlace();
    void dropCopy();
    bool replaceInPlace(int renameError);
    void discard();
    bool openFolder(const std::string& dir, const struct stat* target);
    void closeFolder();

    std::string path_;
    Mode mode_ = Mode::None;
    int fd_ = -1;
    off_t written_ = 0;  // bytes written so far
    bool finished_ = false;
    FileStep failedStep_ = FileStep::Create;
    int error_ = 0;

    // Replacing: the target's folder (an O_PATH handle, so that a rename of
    // the folder meanwhile cannot misdirect the rename), the target's and
    // the temporary file's names in it, and what the file gets at finish().
    int dirFd_ = -1;
    Folders* folders_ = nullptr;
    std::shared_ptr<Folder> folder_;  // where dirFd_ is a kept folder's
    std::string targetName_;
    std::string tempName_;
    bool exists_ = false;
    mode_t finalMode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    FileAttributes attributes_;

    // In place: the document's size before, the private copy of its old
    // text (descriptor, folder and name), and the signals held meanwhile.
    off_t oldSize_ = 0;
    bool started_ = false;
    int copyFd_ = -1;
    int copyDir_ = -1;
    std::string copyName_;
    std::string copyPath_;
    std::string keptCopy_;
    std::optional<SignalsHeld> held_;
    std::optional<FileSizeSignalIgnored> sizeSignalIgnored_;
};

#endif
