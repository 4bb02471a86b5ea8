// The Unicode properties a pattern may name in \p{…} and \P{…}, as
// ECMAScript names them, and the sets behind \w and \s in Unicode mode; read
// from the generated tables (tables.h).
//
// Names are compared exactly, as ECMAScript compares them: case matters and
// no space, dash or underscore is dropped (`\p{Lu}`, `\p{Uppercase_Letter}`
// and `\p{gc=Lu}` are one set; `\p{lu}` is an unknown name).
#ifndef RX_UNICODE_PROPERTIES_H
#define RX_UNICODE_PROPERTIES_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex/unicode/code_point_set.h"

namespace rx::unicode {

// The version of the Unicode Character Database the tables come from.
const char* version();

// The code points of `\p{text}`, `text` being what stands between the
// braces: `General_Category=V` or `gc=V`, `Script=V` or `sc=V`,
// `Script_Extensions=V` or `scx=V`, a general category V alone (a value
// such as `Lu` or a group such as `L`), or a binary property (`Alphabetic`,
// `White_Space`, `Any`, `ASCII`, `Assigned`, …). An unknown name or value
// gives false, and `reason` says which, in Czech.
bool property(std::string_view text, CodePointSet& out, std::string& reason);

// The parts of property(), each by value or property name.
std::optional<CodePointSet> generalCategory(std::string_view value);
std::optional<CodePointSet> script(std::string_view value, bool extensions);
std::optional<CodePointSet> binaryProperty(std::string_view name);

// \w in Unicode mode: the word characters of Unicode Technical Standard
// #18 (Alphabetic, Mn, Mc, Me, Nd, Pc, Join_Control), which are the
// letters, marks, decimal numbers and connector punctuation.
const CodePointSet& wordCharacters();
// wordCharacters() as blocks of 256 code points: block[c >> 8] names the
// bitmap of its block among the distinct ones (most blocks are all in or
// all out, so there are few). Built once, on first use.
struct WordTable {
    using Bits = std::array<std::uint64_t, 4>;
    WordTable();
    std::vector<std::uint16_t> block;
    std::vector<Bits> bitmaps;
};
inline const WordTable& wordTable() {
    static const WordTable table;
    return table;
}

// Whether c is one of wordCharacters(), by two table loads: for the
// Unicode \b, asked at every character boundary a search passes.
inline bool isWordCharacter(char32_t c) {
    const WordTable& t = wordTable();
    if (c > kMaxCodePoint) return false;
    const WordTable::Bits& bits = t.bitmaps[t.block[c >> 8]];
    return (bits[(c >> 6) & 3] >> (c & 63)) & 1;
}
// \s in Unicode mode: White_Space.
const CodePointSet& whiteSpace();

}  // namespace rx::unicode

#endif
