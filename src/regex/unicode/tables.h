// The Unicode Character Database as the generated tables.cpp holds it
// (tools/ucd/generate.py writes that file from Debian's unicode-data; it is
// never edited by hand). Only properties.cpp and case_fold.cpp read these
// arrays; everything else asks them.
//
// A set of code points is a Slice of kRangeBytes: `count` ranges, sorted,
// disjoint and never adjacent, each stored as two unsigned LEB128 numbers
// (seven bits a byte, low bits first, the high bit set on every byte but the
// last): how far its first code point lies past the previous range's last
// (past -1 for the first range), and its length less one. Most ranges of
// the database then take two or three bytes instead of eight.
#ifndef RX_UNICODE_TABLES_H
#define RX_UNICODE_TABLES_H

#include <cstddef>
#include <cstdint>

namespace rx::unicode::tables {

struct Slice {
    std::uint32_t offset;  // into kRangeBytes
    std::uint32_t count;   // ranges
};

// Names are the value's aliases separated by single spaces, as
// PropertyValueAliases.txt and PropertyAliases.txt give them: for general
// categories and scripts the short name first, for binary properties the
// long name first.
struct Category {
    const char* names;
    Slice ranges;
};

// A group of general categories (L, LC, M, N, P, S, Z, C): the short names
// of its members, separated by spaces.
struct CategoryGroup {
    const char* names;
    const char* members;
};

struct Script {
    const char* names;
    Slice script;      // Script=
    Slice extensions;  // Script_Extensions=
};

struct BinaryProperty {
    const char* names;
    Slice ranges;
};

// One step along a class of simple case folding (CaseFolding.txt, statuses
// C and S): the classes are cycles in increasing order, the largest member
// leading back to the smallest. Sorted by `from`.
struct FoldLink {
    std::uint32_t from;
    std::uint32_t next;
};

extern const char kUnicodeVersion[];
extern const unsigned char kRangeBytes[];
extern const Category kCategories[];
extern const std::size_t kCategoryCount;
extern const CategoryGroup kCategoryGroups[];
extern const std::size_t kCategoryGroupCount;
extern const Script kScripts[];
extern const std::size_t kScriptCount;
extern const BinaryProperty kBinaryProperties[];
extern const std::size_t kBinaryPropertyCount;
// The word characters of Unicode Technical Standard #18, Annex C:
// Alphabetic, the marks (Mn Mc Me), Nd, Pc and Join_Control.
extern const Slice kWord;
extern const FoldLink kFoldLinks[];
extern const std::size_t kFoldLinkCount;

}  // namespace rx::unicode::tables

#endif
