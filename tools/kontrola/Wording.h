// How prepis-kontrola writes bytes and numbers for a reader on a terminal.
#ifndef PREPIS_KONTROLA_WORDING_H
#define PREPIS_KONTROLA_WORDING_H

#include <cstddef>
#include <string>
#include <string_view>

// The length of the UTF-8 character starting at s[i] (2 to 4 bytes), or 0
// when the bytes there are not one (an ASCII byte included).
std::size_t utf8Length(std::string_view s, std::size_t i);

// `bytes` made safe to print: whole UTF-8 characters as they are, control
// bytes (C0, DEL and the C1 range U+0080 to U+009F) as \n \r \t or \xNN,
// bytes that are no UTF-8 as \xNN. Everything the checker prints passes
// through it. With
// markNoBreakSpace, U+00A0 (invisible, and what typography rules insert)
// shows as ⍽; with doubleBackslash, a backslash shows as \\, so that a text's
// own "\n" is told from a line feed.
std::string shown(std::string_view bytes, bool markNoBreakSpace = false, bool doubleBackslash = false);

// The Czech form of a noun after a count: 1 pravidlo, 2 pravidla, 5 pravidel.
std::string counted(std::size_t n, const char* one, const char* few, const char* many);

// "nemá žádnou skupinu", "má jen 1 skupinu", "má jen 2 skupiny", ...
std::string groupsPhrase(std::size_t groups);

// Milliseconds with one decimal and a decimal comma: "0,4 ms".
std::string milliseconds(double ms);

#endif
