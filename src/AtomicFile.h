// Writes a whole document so that the file standing at its path is either left
// exactly as it was or replaced by the complete new text, never truncated or
// half-written.
//
// For a regular file (or a path where nothing stands yet) the text goes to a
// new file `.NAME.XXXXXX` in the same directory, is flushed to disk and then
// renamed over NAME. That file is its owner's alone (0600) while the text is
// written: anyone who opened it then would keep a handle to the finished
// document. Only at the commit, once the text is complete, does it get the
// document's permission bits (and, where the process may set them, its owner
// and group), or 0666 less the umask for a new document. When the path is a
// symbolic link, the file the link leads to is replaced and the link stays.
// Anything that is not a regular file (a terminal, a pipe, /dev/null,
// /dev/full, /dev/stdout) cannot be replaced that way and is opened and
// written directly.
//
// A directory that refuses a new file (no write permission for the process)
// may still hold a document the process may write. That document is written
// in place: the room for the text is claimed before the first byte is
// written, so a file size limit or (where the file system can reserve space)
// a full disk refuses it while the document is whole; a failure halfway
// through, such as an I/O error, can leave it half-written.
//
// While the temporary file exists, SIGINT, SIGTERM, SIGHUP and SIGXFSZ remove
// it before the process dies of the signal (a signal the process ignores stays
// ignored). Only one AtomicFile can hold that cover at a time; the program
// writes a single document, so it never needs more. During write() itself
// SIGXFSZ is ignored, so that the file size limit is a failed write, like a
// full disk, and not the end of the process.
#ifndef PREPIS_ATOMICFILE_H
#define PREPIS_ATOMICFILE_H

#include <sys/types.h>

#include <string>
#include <string_view>

class AtomicFile {
public:
    explicit AtomicFile(std::string path);
    // An uncommitted temporary file is removed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Makes the temporary file (or opens a non-regular target, or a document
    // to be written in place). False when it cannot be made; nothing has then
    // been created or changed.
    bool create();
    // Writes all of `bytes`. False on any failure, after which the temporary
    // file is already gone. In place, a failure of the first write leaves
    // the document as it was unless the file system failed halfway.
    bool write(std::string_view bytes);
    // Gives the temporary file the document's mode, flushes the text to
    // disk, closes the file and puts it in the document's place. False on
    // any failure, after which the temporary file is gone and the document is
    // as it was. In place: cuts off what is left of a longer old text and
    // flushes it to disk.
    bool commit();

private:
    bool openInPlace(const std::string& path);
    bool reserve(std::size_t size);
    void discard();

    std::string path_;
    int fd_ = -1;
    // Bytes written so far.
    off_t written_ = 0;
    // Atomic mode only: the target's directory (an O_PATH handle, so that a
    // rename of the directory meanwhile cannot misdirect the rename), the
    // target's and the temporary file's names in it, and what the file is to
    // get at the commit.
    int dirFd_ = -1;
    std::string targetName_;
    std::string tempName_;
    mode_t finalMode_ = 0;
    bool keepOwner_ = false;  // an existing document's owner and group
    uid_t owner_ = 0;
    gid_t group_ = 0;
    // In-place mode only: the document's size so far, which is its old size
    // until room for more has been claimed.
    bool inPlace_ = false;
    off_t size_ = 0;
};

#endif
