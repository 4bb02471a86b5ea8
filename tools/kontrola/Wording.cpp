/*
 * Turns bytes and counts into the text the checker prints. utf8Length recognises one well-formed
 * multibyte UTF-8 character, and shown uses it to pass whole characters through while writing
 * control bytes and stray bytes as escapes. The remaining functions build Czech count phrases and
 * a duration with a decimal comma.
 */
#include "Wording.h"

#include <cstdio>

std::size_t utf8Length(std::string_view s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Lead bytes C2–DF, E0–EF and F0–F4 give 2, 3 and 4; any other byte, ASCII and continuation
    // bytes included, gives 0.
    const std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                               : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // A character cut off by the end of s counts as no character.
    if (length == 0 || i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    }
    return length;
}

namespace {

void hex(std::string& out, unsigned char c) {
    char buf[8];
    // Two upper-case hex digits: 0x1B becomes \x1B.
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    out += buf;
}

}  // namespace

std::string shown(std::string_view bytes, bool markNoBreakSpace, bool doubleBackslash) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            // Line feed, CR and tab get C-style escapes; other C0 bytes and DEL become \xNN.
            if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else if (c == '\t') out += "\\t";
            else if (c == '\\' && doubleBackslash) out += "\\\\";
            else if (c < 0x20 || c == 0x7F) hex(out, c);
            else out += static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t length = utf8Length(bytes, i);
        if (length == 0) {
            hex(out, c);
            ++i;
            continue;
        }
        // U+0080 to U+009F are the C1 controls: U+009B alone starts a
        // terminal's control sequence, as ESC [ does.
        if (c == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0) {
            hex(out, c);
            hex(out, static_cast<unsigned char>(bytes[i + 1]));
            i += 2;
            continue;
        }
        // Only U+00A0 (C2 A0) is replaced; every other character passes unchanged.
        if (markNoBreakSpace && bytes.substr(i, 2) == "\xC2\xA0") {
            out += "\xE2\x8D\xBD";  // ⍽
        } else {
            out.append(bytes.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::string counted(std::size_t n, const char* one, const char* few, const char* many) {
    // One takes `one`, 2 to 4 take `few`, and 0 and 5 upwards take `many`, so 22 gives `many`.
    const char* noun = n == 1 ? one : (n >= 2 && n <= 4) ? few : many;
    return std::to_string(n) + " " + noun;
}

std::string groupsPhrase(std::size_t groups) {
    if (groups == 0) return "nemá žádnou skupinu";
    return "má jen " + counted(groups, "skupinu", "skupiny", "skupin");
}

std::string milliseconds(double ms) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.1f ms", ms);
    std::string s = buf;
    for (char& ch : s) {
        // snprintf's point becomes a comma: 0.4 gives "0,4 ms".
        if (ch == '.') ch = ',';
    }
    return s;
}
