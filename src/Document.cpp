#include "Document.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AtomicFile.h"
#include "Global.h"
#include "SignalCover.h"
#include "TextBuffer.h"
#include "regex/replace.h"

namespace {

constexpr std::size_t readChunk = 1 << 20;
// A file's blocks: small enough that the buffer they pass through stays in
// the cache, large enough that the calls are few.
constexpr std::size_t fileBlock = 1 << 17;

// Appends block[0, size) to outDoc, without its line feeds when `drop`.
void appendBlock(std::string& outDoc, const char* block, std::size_t size, bool drop) {
    if (drop) {
        Document::appendJoined(outDoc, std::string_view(block, size));
    } else {
        outDoc.append(block, size);
    }
}

const std::string standardStream = "-";

// A descriptor closed on every way out.
struct Descriptor {
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // Linux releases the descriptor even when close() reports EINTR.
    bool close() {
        const int f = fd;
        fd = -1;
        return ::close(f) == 0 || errno == EINTR;
    }
    int fd;
};

}  // namespace

void Document::appendJoined(std::string& outDoc, std::string_view text) {
    const char* const end = text.data() + text.size();
    for (const char* p = text.data(); p < end;) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* stop = lf ? lf : end;
        outDoc.append(p, static_cast<std::size_t>(stop - p));
        p = stop + 1;
    }
}

bool Document::read(const std::string& inDocPath, std::string& outDoc, LineFeeds lineFeeds, Wording wording) {
    FileFailure failure;
    if (load(inDocPath, outDoc, lineFeeds, failure)) return true;
    reportFileFailure(wording, failure.step, inDocPath, failure.error);
    return false;
}

bool Document::load(const std::string& inDocPath, std::string& outDoc, LineFeeds lineFeeds, FileFailure& failure,
                    struct stat* opened) {
    outDoc.clear();
    Descriptor file(::open(inDocPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) {
        failure = {FileStep::Open, errno};
        return false;
    }
    // One allocation for the whole text when its size is known. The file
    // is read a block at a time into a small buffer that stays in the cache,
    // and each block is appended to the text without its line feeds (the
    // same bytes as joining the lines, without a second copy of a long
    // line): the text's bytes are written once, with no zero fill before the
    // read and no second pass to close the gaps. A block is no larger than
    // the text, so that a small document costs no large buffer.
    std::size_t block = fileBlock;
    struct stat info;
    const bool known = ::fstat(file.fd, &info) == 0;
    if (!known) info.st_mode = 0;
    if (opened) *opened = info;
    if (known && S_ISREG(info.st_mode)) {
        const std::size_t size = static_cast<std::size_t>(info.st_size);
        block = std::min(fileBlock, size + 1);
        // Room for a rule's output, unused for now: once the first rule
        // has rewritten the text, this buffer takes the next rule's. Up
        // to a megabyte more, so that a text that grows a little over
        // the rules still finds room in it (a fresh buffer of megabytes
        // costs a fault per page, here a tenth of a 20 MB run).
        reserveText(outDoc, rx::outputRoom(size) + std::min(readChunk, size + 1), size);
    }
    const bool drop = lineFeeds == LineFeeds::Dropped;
    // A small document's block stands on the stack.
    char small[4096];
    const std::unique_ptr<char[]> large(block > sizeof small ? new char[block] : nullptr);
    char* const buffer = large ? large.get() : small;
    if (!large) block = std::min(block, sizeof small);
    // A regular file is read to the size it had when opened: what is
    // appended after that is not waited for (the new text replaces the file
    // either way), and a small document costs one read, not a second one
    // that finds the end. A size of 0 says nothing (the kernel's own files).
    const off_t expected = known && S_ISREG(info.st_mode) && info.st_size > 0 ? info.st_size : -1;
    off_t total = 0;
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer, block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            failure = {FileStep::Read, errno};
            return false;
        }
        if (got == 0) break;
        appendBlock(outDoc, buffer, static_cast<std::size_t>(got), drop);
        total += got;
        if (total == expected) break;
    }
    if (!file.close()) {
        failure = {FileStep::Close, errno};
        return false;
    }
    return true;
}

bool Document::readStandardInput(std::string& outDoc, LineFeeds lineFeeds, Wording wording) {
    outDoc.clear();
    // Through a buffer, as a file is read; its blocks grow to readChunk, so
    // that a short input stays cheap.
    const std::unique_ptr<char[]> buffer(new char[readChunk]);
    std::size_t block = std::size_t{1} << 16;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer.get(), block);
        block = std::min(readChunk, block * 2);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            reportFileFailure(wording, FileStep::Read, standardStream, errno);
            return false;
        }
        appendBlock(outDoc, buffer.get(), static_cast<std::size_t>(got), lineFeeds == LineFeeds::Dropped);
        if (got == 0) return true;
    }
}

bool Document::write(const std::string& outDocPath, const std::string& outDoc, Wording wording) {
    // The text goes to a new file beside the output document and takes the
    // document's place only once it is wholly on disk, so a failure at any
    // step leaves the old document (the input document, when they are one)
    // as it was.
    AtomicFile outFile(outDocPath);
    if (outFile.create() && outFile.write(outDoc) && outFile.commit()) return true;
    // A failure halfway through a write in place whose old text could not
    // be put back: the private copy is the way back.
    const std::string note = outFile.keptCopy().empty()
                                 ? std::string()
                                 : "; původní text je v souboru " + quotedPath(outFile.keptCopy());
    reportFileFailure(wording, outFile.failedStep(), outDocPath, outFile.error(), note);
    return false;
}

bool Document::writeStandardOutput(const std::string& outDoc, Wording wording) {
    // Whatever the program's own stream holds goes first; the text itself
    // bypasses it.
    Output::flushStreams();
    FileSizeSignalIgnored quiet;
    const char* p = outDoc.data();
    std::size_t left = outDoc.size();
    while (left > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, p, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            reportFileFailure(wording, FileStep::Write, standardStream, put == 0 ? EIO : errno);
            return false;
        }
        p += put;
        left -= static_cast<std::size_t>(put);
    }
    return true;
}
