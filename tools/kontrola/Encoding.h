// Which encoding a rules file is in, as far as its bytes tell: UTF-8 is what
// the rules mean (a Czech letter in a pattern is its UTF-8 bytes), and a file
// saved as cp1250, ISO-8859-2 or UTF-16 runs without an error but matches
// nothing it should. Also the strict UTF-8 test the preview uses to see a
// rule cut a character in two.
#ifndef PREPIS_KONTROLA_ENCODING_H
#define PREPIS_KONTROLA_ENCODING_H

#include <cstddef>
#include <string>
#include <string_view>

// The length of the well-formed UTF-8 character at s[i] (1 to 4; overlong
// forms, surrogates and code points above U+10FFFF are not well formed), or 0.
std::size_t wellFormedLength(std::string_view s, std::size_t i);

// The first byte of s[from, to) that starts no well-formed character, or
// npos. A character may run past `to` (it is read whole).
std::size_t firstInvalidUtf8(std::string_view s, std::size_t from = 0,
                             std::size_t to = std::string_view::npos);

struct EncodingGuess {
    enum class Kind { Utf8, Utf16, SingleByte };
    Kind kind = Kind::Utf8;
    std::string iconvName;    // CP1250, ISO-8859-2, UTF-16, UTF-16LE, UTF-16BE
    std::string description;  // Czech: "windows-1250 (cp1250)", "UTF-16LE (začíná BOM FF FE)"
    std::size_t firstInvalid = std::string::npos;  // SingleByte: the first byte no UTF-8 has
};

// What `bytes` (a whole rules file) is most likely in.
EncodingGuess guessEncoding(std::string_view bytes);

// The command that converts the file at `path` to UTF-8 without touching
// it: "iconv -f NAME -t UTF-8 -- 'path' > 'path-utf8'", the paths quoted for
// the shell. For "-" (standard input) the command reads and writes the
// standard streams.
std::string iconvCommand(const std::string& iconvName, const std::string& path);

#endif
