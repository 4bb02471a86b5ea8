#include "Encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

bool inRange(unsigned char c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; }

// The path for the shell, inside single quotes.
std::string quoted(const std::string& path) {
    std::string out = "'";
    for (char c : path) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// "dir/name.ext" -> "dir/name-utf8.ext"; a leading dot of the name is no
// extension.
std::string convertedName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= nameStart) return path + "-utf8";
    return path.substr(0, dot) + "-utf8" + path.substr(dot);
}

// UTF-16 without a byte-order mark: text in the Latin scripts has a zero (or
// a one, for the letters of Latin Extended-A) as the high byte of most code
// units, so one of the two byte positions is mostly 0x00 and the other is not.
const char* utf16WithoutMark(std::string_view bytes) {
    const std::size_t n = std::min<std::size_t>(bytes.size(), 4096) & ~std::size_t{1};
    if (n < 4) return nullptr;
    std::size_t zeroEven = 0;
    std::size_t zeroOdd = 0;
    for (std::size_t i = 0; i < n; i += 2) {
        zeroEven += bytes[i] == '\0';
        zeroOdd += bytes[i + 1] == '\0';
    }
    const std::size_t units = n / 2;
    if (zeroOdd * 5 >= units * 2 && zeroEven * 20 < units) return "UTF-16LE";
    if (zeroEven * 5 >= units * 2 && zeroOdd * 20 < units) return "UTF-16BE";
    return nullptr;
}

}  // namespace

std::size_t wellFormedLength(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    if (c < 0x80) return 1;
    std::size_t length = 0;
    unsigned lo = 0x80;
    unsigned hi = 0xBF;  // the second byte's range
    if (inRange(c, 0xC2, 0xDF)) {
        length = 2;
    } else if (inRange(c, 0xE0, 0xEF)) {
        length = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (inRange(c, 0xF0, 0xF4)) {
        length = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + length > s.size() || !inRange(at(i + 1), lo, hi)) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (!inRange(at(i + k), 0x80, 0xBF)) return 0;
    }
    return length;
}

std::size_t firstInvalidUtf8(std::string_view s, std::size_t from, std::size_t to) {
    to = std::min(to, s.size());
    std::size_t i = from;
    while (i < to) {
        // Eight ASCII bytes at a time.
        if (i + 8 <= to) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const std::size_t length = wellFormedLength(s, i);
        if (length == 0) return i;
        i += length;
    }
    return std::string_view::npos;
}

EncodingGuess guessEncoding(std::string_view bytes) {
    EncodingGuess guess;
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        guess.kind = EncodingGuess::Kind::Utf16;
        guess.iconvName = "UTF-16";
        guess.description = bytes[0] == '\xFF' ? "UTF-16LE (začíná BOM FF FE)" : "UTF-16BE (začíná BOM FE FF)";
        return guess;
    }
    if (const char* name = utf16WithoutMark(bytes)) {
        guess.kind = EncodingGuess::Kind::Utf16;
        guess.iconvName = name;
        guess.description = std::string(name) + " (bez BOM: každý druhý bajt je nula)";
        return guess;
    }
    guess.firstInvalid = firstInvalidUtf8(bytes);
    if (guess.firstInvalid == std::string_view::npos) return guess;
    guess.kind = EncodingGuess::Kind::SingleByte;
    // Both put á é í ó ú ý č ď ě ň ř ů at the same bytes; they differ in
    // š ť ž Š Ť Ž. cp1250 has them in 0x80-0x9F, where ISO-8859-2 has only
    // control codes that no text holds; ISO-8859-2 has them at bytes that
    // are © « ® ą » ľ in cp1250.
    bool windows = false;
    bool iso = false;
    for (char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (inRange(c, 0x80, 0x9F)) windows = true;
        if (c == 0xA9 || c == 0xAB || c == 0xAE || c == 0xB9 || c == 0xBB || c == 0xBE) iso = true;
    }
    if (!windows && iso) {
        guess.iconvName = "ISO-8859-2";
        guess.description = "ISO-8859-2 (latin2)";
    } else {
        guess.iconvName = "CP1250";
        guess.description = windows ? "windows-1250 (cp1250)"
                                    : "windows-1250 (cp1250), nebo ISO-8859-2, v němž jsou česká "
                                      "písmena tohoto souboru na stejných bajtech";
    }
    return guess;
}

std::string iconvCommand(const std::string& iconvName, const std::string& path) {
    const std::string command = "iconv -f " + iconvName + " -t UTF-8";
    if (path == "-") return command + " (standardní vstup na standardní výstup)";
    return command + " -- " + quoted(path) + " > " + quoted(convertedName(path));
}
