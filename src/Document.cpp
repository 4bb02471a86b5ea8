#include "Document.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "AtomicFile.h"
#include "Global.h"
#include "TextBuffer.h"
#include "regex/replace.h"

namespace {

constexpr std::size_t readChunk = 1 << 20;
// A file's blocks: small enough that the buffer they pass through stays in
// the cache, large enough that the calls are few.
constexpr std::size_t fileBlock = 1 << 17;

// Appends block[0, size) to outDoc, without its line feeds when `drop`.
void appendBlock(std::string& outDoc, const char* block, std::size_t size, bool drop) {
    if (!drop) {
        outDoc.append(block, size);
        return;
    }
    const char* const end = block + size;
    for (const char* p = block; p < end;) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* stop = lf ? lf : end;
        outDoc.append(p, static_cast<std::size_t>(stop - p));
        p = stop + 1;
    }
}

const std::string standardStream = "-";

}  // namespace

bool Document::read(const std::string& inDocPath, std::string& outDoc, LineFeeds lineFeeds) {
    std::ifstream inFile;
    inFile.exceptions(std::ios::eofbit | std::ios::failbit | std::ios::badbit);
    outDoc.clear();

    // The text is read in large blocks and its line feeds are dropped as it
    // arrives: the same bytes as joining getline's lines, without holding a
    // second copy of a long line.
    try {
        inFile.open(inDocPath);
    } catch (const std::ios_base::failure&) {
        Global::err(1) << "Chyba při otevírání souboru " << inDocPath
                       << ". Soubor pravděpodobně neexistuje." << std::endl;
        return false;
    }
    // One allocation for the whole text when its size is known. The file
    // is read a block at a time into a small buffer that stays in the cache,
    // and each block is appended to the text without its line feeds: the
    // text's bytes are written once, with no zero fill before the read and
    // no second pass to close the gaps. A block is no larger than the text,
    // so that a small document costs no large buffer.
    std::size_t block = fileBlock;
    {
        struct stat info;
        if (::stat(inDocPath.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            const std::size_t size = static_cast<std::size_t>(info.st_size);
            block = std::min(fileBlock, size + 1);
            // Room for a rule's output, unused for now: once the first rule
            // has rewritten the text, this buffer takes the next rule's. Up
            // to a megabyte more, so that a text that grows a little over
            // the rules still finds room in it (a fresh buffer of megabytes
            // costs a fault per page, here a tenth of a 20 MB run).
            reserveText(outDoc, rx::outputRoom(size) + std::min(readChunk, size + 1), size);
        }
    }
    const bool drop = lineFeeds == LineFeeds::Dropped;
    // The end of the file is told by the stream's state, not by an
    // exception: the first exception a process throws costs a fraction of a
    // millisecond, as much as rewriting a small document. A read error
    // still throws (badbit).
    inFile.exceptions(std::ios::badbit);
    try {
        const std::unique_ptr<char[]> buffer(new char[block]);
        for (;;) {
            inFile.read(buffer.get(), static_cast<std::streamsize>(block));
            appendBlock(outDoc, buffer.get(), static_cast<std::size_t>(inFile.gcount()), drop);
            if (!inFile) {
                if (!inFile.eof()) throw std::ios_base::failure("read");
                break;
            }
        }
    } catch (const std::ios_base::failure&) {
        Global::err(1) << "Chyba při čtení souboru " << inDocPath << std::endl;
        return false;
    }
    try {
        inFile.clear();
        inFile.exceptions(std::ios::failbit | std::ios::badbit);
        inFile.close();
    } catch (const std::ios_base::failure&) {
        Global::err(1) << "Chyba při zavírání souboru " << inDocPath << std::endl;
        return false;
    }
    return true;
}

bool Document::readStandardInput(std::string& outDoc, LineFeeds lineFeeds) {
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
            Global::err(1) << "Chyba při čtení souboru " << standardStream << std::endl;
            return false;
        }
        appendBlock(outDoc, buffer.get(), static_cast<std::size_t>(got), lineFeeds == LineFeeds::Dropped);
        if (got == 0) return true;
    }
}

bool Document::write(const std::string& outDocPath, const std::string& outDoc) {
    // The text goes to a new file beside the output document and takes the
    // document's place only once it is wholly on disk, so a failure at any
    // step leaves the old document (the input document, when they are one)
    // as it was.
    AtomicFile outFile(outDocPath);
    if (!outFile.create()) {
        Global::err(1) << "Chyba při vytváření souboru " << outDocPath << std::endl;
        return false;
    }
    if (!outFile.write(outDoc)) {
        Global::err(1) << "Chyba při zápisu do souboru " << outDocPath << std::endl;
        return false;
    }
    if (!outFile.commit()) {
        Global::err(1) << "Chyba při zavírání souboru " << outDocPath << std::endl;
        return false;
    }
    return true;
}

bool Document::writeStandardOutput(const std::string& outDoc) {
    // Whatever std::cout holds goes first; the text itself bypasses it.
    std::cout.flush();
    const char* p = outDoc.data();
    std::size_t left = outDoc.size();
    while (left > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, p, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            Global::err(1) << "Chyba při zápisu do souboru " << standardStream << std::endl;
            return false;
        }
        p += put;
        left -= static_cast<std::size_t>(put);
    }
    return true;
}
