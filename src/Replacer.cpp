#include "Replacer.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <new>

#include <sys/stat.h>

#include "AtomicFile.h"
#include "Global.h"
#include "RulesReader.h"
#include "regex/regex.h"

namespace {

// Removes the line feeds from outDoc[from, end) in place.
void dropLineFeeds(std::string& outDoc, std::size_t from) {
    char* const base = outDoc.data();
    char* const end = base + outDoc.size();
    char* lf = static_cast<char*>(std::memchr(base + from, '\n', end - (base + from)));
    if (lf == nullptr) return;
    char* write = lf;
    char* read = lf + 1;
    while (read < end) {
        char* next = static_cast<char*>(std::memchr(read, '\n', end - read));
        char* stop = next ? next : end;
        std::memmove(write, read, stop - read);
        write += stop - read;
        read = stop + 1;
    }
    outDoc.resize(write - base);
}

constexpr std::size_t readChunk = 1 << 20;

}  // namespace

Replacer::Replacer() {}

Replacer::Replacer(const Replacer&) {}

Replacer::~Replacer() {}

Replacer& Replacer::operator=(const Replacer& rhs) {
    if (this == &rhs) return *this;
    return *this;
}

bool Replacer::replace(std::string inDocPath, std::string outDocPath, std::string replacementsPath) {
    // The file whose phase is running: an out-of-memory report names it.
    const std::string* inHand = &inDocPath;
    try {
        std::ifstream inFile;
        inFile.exceptions(std::ios::eofbit | std::ios::failbit | std::ios::badbit);
        std::string outDoc;

        // Document phase. The text is read in large blocks and its line feeds
        // are dropped as it arrives: the same bytes as joining getline's lines,
        // without holding a second copy of a long line.
        try {
            inFile.open(inDocPath);
        } catch (const std::ios_base::failure&) {
            Global::err(1) << "Chyba při otevírání souboru " << inDocPath
                           << ". Soubor pravděpodobně neexistuje." << std::endl;
            return false;
        }
        {
            // One allocation for the whole text when its size is known.
            struct stat info;
            if (::stat(inDocPath.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                outDoc.reserve(static_cast<std::size_t>(info.st_size) + readChunk);
            }
        }
        std::size_t have = 0;
        try {
            for (;;) {
                outDoc.resize(have + readChunk);
                inFile.read(outDoc.data() + have, readChunk);
                dropLineFeeds(outDoc, have);
                have = outDoc.size();
            }
        } catch (const std::ios_base::failure&) {
            if (!inFile.eof()) {
                Global::err(1) << "Chyba při čtení souboru " << inDocPath << std::endl;
                return false;
            }
            outDoc.resize(have + static_cast<std::size_t>(inFile.gcount()));
            dropLineFeeds(outDoc, have);
        }
        try {
            inFile.close();
        } catch (const std::ios_base::failure&) {
            Global::err(1) << "Chyba při zavírání souboru " << inDocPath << std::endl;
            return false;
        }

        // Rule phase: each rule is applied as soon as its replacement line is read.
        inHand = &replacementsPath;
        try {
            inFile.open(replacementsPath);
        } catch (const std::ios_base::failure&) {
            Global::err(1) << "Chyba při otevírání souboru " << replacementsPath
                           << ". Soubor pravděpodobně neexistuje." << std::endl;
            return false;
        }
        RulesReader rules(inFile);
        Rule rule;
        std::string rewritten;
        for (;;) {
            try {
                if (!rules.next(rule)) break;
            } catch (const std::ios_base::failure&) {
                Global::err(1) << "Chyba při čtení souboru " << replacementsPath << std::endl;
                return false;
            }

            std::unique_ptr<rx::Matcher> re;
            try {
                re = rx::compile(rule.pattern);
            } catch (const rx::PatternError& error) {
                Global::err(1) << "Neplatný regulární výraz na řádku "
                               << std::to_string(rule.patternLine) << " souboru " << replacementsPath
                               << ": " << std::string(error.what()) << std::endl;
                return false;
            }
            const rx::Format format(rule.replacement, re->groupCount());
            // The two texts trade places, and each keeps its storage for the
            // next rule: at most two copies of the document are ever held.
            if (rx::replaceAll(outDoc, *re, format, rewritten)) {
                outDoc.swap(rewritten);
            }
            Global::out(4) << "Výraz: " << rule.pattern << std::endl;
            Global::out(4) << "Nahrazení: " << rule.replacement << std::endl;
        }
        try {
            inFile.close();
        } catch (const std::ios_base::failure&) {
            Global::err(1) << "Chyba při zavírání souboru " << replacementsPath << std::endl;
            return false;
        }

        // Output phase. The text goes to a new file beside the output document
        // and takes the document's place only once it is wholly on disk, so a
        // failure at any step leaves the old document (the input document,
        // when they are one) as it was.
        inHand = &outDocPath;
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

        Global::out(7) << outDoc << std::endl;
        return true;
    } catch (const std::bad_alloc&) {
        Global::err(1) << "Nedostatek paměti při zpracování souboru " << *inHand << std::endl;
        return false;
    }
}
