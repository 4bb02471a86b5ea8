// The Unicode properties a pattern may name in \p{…} and \P{…}, as
// ECMAScript names them, and the sets behind \w and \s in Unicode mode; read
// from the generated tables (tables.h).
//
// Names are compared exactly, as ECMAScript compares them: case matters and
// no space, dash or underscore is dropped (`\p{Lu}`, `\p{Uppercase_Letter}`
// and `\p{gc=Lu}` are one set; `\p{lu}` is an unknown name).
#ifndef RX_UNICODE_PROPERTIES_H
#define RX_UNICODE_PROPERTIES_H

#include <optional>
#include <string>
#include <string_view>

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
// \s in Unicode mode: White_Space.
const CodePointSet& whiteSpace();

}  // namespace rx::unicode

#endif
