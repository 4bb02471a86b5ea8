/*
 * Turns one failed step on a file into one line on the error channel at priority 1. The Prepis
 * wording prints a fixed literal per step with the path unchanged and ignores the errno and note.
 * The Explained wording builds its line in explainedFailure from whatFailed, czechReason and the
 * caller's note. Its path goes through quotedPath, which escapes control bytes and bytes that
 * begin no accepted UTF-8 character.
 */
#include "FileMessages.h"

#include <cerrno>
#include <cstdio>
#include <ostream>

#include "Global.h"

namespace {

// prepis's literals; the close message also serves a refused flush or rename.
void reportAsPrepis(FileStep step, const std::string& path) {
    switch (step) {
        case FileStep::Open:
            Global::err(1) << "Chyba při otevírání souboru " << path << ". Soubor pravděpodobně neexistuje."
                           << std::endl;
            return;
        case FileStep::Read:
            Global::err(1) << "Chyba při čtení souboru " << path << std::endl;
            return;
        case FileStep::Create:
            Global::err(1) << "Chyba při vytváření souboru " << path << std::endl;
            return;
        case FileStep::Write:
            Global::err(1) << "Chyba při zápisu do souboru " << path << std::endl;
            return;
        // Close, Flush and Replace share the one close literal, so prepis cannot tell a refused
        // flush or rename from a refused close.
        case FileStep::Close:
        case FileStep::Flush:
        case FileStep::Replace:
            Global::err(1) << "Chyba při zavírání souboru " << path << std::endl;
            return;
    }
}

// Open, Read and Close are the steps on a file being read: they make "-" standard input and ENOENT
// a missing file.
bool reading(FileStep step) { return step == FileStep::Open || step == FileStep::Read || step == FileStep::Close; }

// What failed, before the reason: "Soubor „x“ nelze přečíst".
std::string whatFailed(FileStep step, const std::string& path) {
    // "-" names the stream rather than a file: Read at "-" gives the standard input wording, Write
    // at "-" the standard output one.
    if (path == "-") {
        if (reading(step)) return "Standardní vstup nelze přečíst";
        return "Na standardní výstup nelze zapsat";
    }
    const std::string file = quotedPath(path);
    switch (step) {
        case FileStep::Open: return "Soubor " + file + " nelze otevřít";
        case FileStep::Read: return "Soubor " + file + " nelze přečíst";
        case FileStep::Close: return "Soubor " + file + " nelze zavřít";
        case FileStep::Create: return "Soubor " + file + " nelze vytvořit ani přepsat";
        case FileStep::Write: return "Do souboru " + file + " nelze zapsat";
        case FileStep::Flush: return "Soubor " + file + " nelze uložit na disk";
        case FileStep::Replace: return "Soubor " + file + " nelze nahradit novým textem";
    }
    // Reached only for a value outside the listed steps; the line still names the file.
    return "Soubor " + file;
}

void hex(std::string& out, unsigned char c) {
    char buf[8];
    // A byte becomes four characters, so 0x1B gives \x1B; with the terminator that fits in buf.
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    out += buf;
}

// The length of the UTF-8 character at s[i] (2 to 4 bytes), 0 where there
// is none.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Only C2 to DF, E0 to EF and F0 to F4 begin a character here; C0, C1, F5 and up, and a lone
    // continuation byte give 0.
    const std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                               : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // A character cut off by the end of the path gives 0, so its bytes are escaped one by one.
    if (length == 0 || i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    }
    return length;
}

}  // namespace

std::string czechReason(int error, FileStep step) {
    switch (error) {
        case EACCES:
        case EPERM: return "přístup odepřen";
        // On a write step the output is being made, so a missing entry points at its folder.
        case ENOENT: return reading(step) ? "soubor neexistuje" : "složka neexistuje";
        case ENOTDIR: return "část cesty není složka";
        case EISDIR: return "je to složka";
        case EROFS: return "systém souborů je jen pro čtení";
        case ENOSPC: return "na disku není místo";
        case EDQUOT: return "vyčerpaná kvóta disku";
        case EFBIG: return "soubor by přesáhl největší dovolenou velikost (ulimit -f)";
        case EIO: return "chyba vstupu a výstupu zařízení";
        case ELOOP: return "příliš mnoho symbolických odkazů za sebou";
        case ENAMETOOLONG: return "příliš dlouhé jméno";
        case EBUSY: return "soubor je právě používán (například jako přípojný bod)";
        case ETXTBSY: return "soubor je právě spuštěný program";
        case EMFILE:
        case ENFILE: return "příliš mnoho otevřených souborů";
        case ENOMEM: return "nedostatek paměti";
        case ENXIO:
        case ENODEV: return "zařízení neexistuje";
        case EPIPE: return "čtenář na druhém konci roury skončil";
        case ESTALE: return "soubor se mezitím změnil";
        case EEXIST: return "soubor mezitím vznikl";
        // Any other errno is shown by its number.
        default: return "systémová chyba " + std::to_string(error);
    }
}

std::string quotedPath(std::string_view path) {
    std::string out = "„";
    for (std::size_t i = 0; i < path.size();) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c < 0x80) {
            // ASCII controls and DEL are escaped, so a tab becomes \x09.
            if (c < 0x20 || c == 0x7F) hex(out, c);
            else out += static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t length = utf8Length(path, i);
        // U+0080 to U+009F, the C1 controls (C2 80 to C2 9F), are escaped too.
        if (length == 0 || (c == 0xC2 && static_cast<unsigned char>(path[i + 1]) < 0xA0)) {
            // A byte that begins no character is escaped alone, and scanning resumes at the next
            // byte, so stray continuation bytes after it are escaped too.
            const std::size_t n = length == 0 ? 1 : length;
            for (std::size_t k = 0; k < n; ++k) hex(out, static_cast<unsigned char>(path[i + k]));
            i += n;
            continue;
        }
        out.append(path.substr(i, length));
        i += length;
    }
    return out + "“";
}

std::string explainedFailure(FileStep step, const std::string& path, int error, const std::string& note) {
    std::string line = "Chyba: " + whatFailed(step, path);
    // With errno 0 the note follows what failed directly, with no colon.
    if (error != 0) line += ": " + czechReason(error, step);
    return line + note + ".";
}

void reportFileFailure(Wording wording, FileStep step, const std::string& path, int error,
                       const std::string& note) {
    if (wording == Wording::Prepis) {
        reportAsPrepis(step, path);
        return;
    }
    Global::err(1) << explainedFailure(step, path, error, note) << std::endl;
}
