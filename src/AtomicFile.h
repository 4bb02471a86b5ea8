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
// symbolic link, the file the link leads to is replaced and the link stays. Anything that is not a regular
// file (a terminal, a pipe, /dev/null, /dev/full, /dev/stdout) cannot be
// replaced that way and is opened and written directly.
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

    // Makes the temporary file (or opens a non-regular target). False when it
    // cannot be made; nothing has then been created.
    bool create();
    // Writes all of `bytes`. False on any failure, after which the temporary
    // file is already gone.
    bool write(std::string_view bytes);
    // Gives the temporary file the document's mode, flushes the text to
    // disk, closes the file and puts it in the document's place. False on
    // any failure, after which the temporary file is gone and the document is
    // as it was.
    bool commit();

private:
    void discard();

    std::string path_;
    int fd_ = -1;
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
};

#endif
