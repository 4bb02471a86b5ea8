// The compiler's part for classes of code points (NodeKind::Chars): each
// class's UTF-8 automaton (syntax/utf8_class.h) laid out as instructions,
// built once per compilation and copied to every place the class stands.
//
// A state with one edge is one Byte or Set instruction; a state with n
// edges is a chain of n - 1 Alts, each trying one edge's instruction, the
// last edge's instruction at the chain's end. A byte string has at most one
// way through a class (utf8_class.h), so the order of the Alts never
// decides a match. Edges into the accepting state lead to what follows the
// class.
//
// Building the automaton of a big class takes up to a millisecond (\p{L}),
// and the rules of a file use the same few big classes (\w, \s, `.`) again
// and again, forwards and reversed: the automata of the big classes met
// lately are kept for the whole process (a few dozen, under a lock).
#ifndef RX_UTF8_LAYOUT_H
#define RX_UTF8_LAYOUT_H

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "regex/program.h"
#include "regex/syntax/utf8_class.h"
#include "regex/unicode/code_point_set.h"

namespace rx {

class Utf8Layout {
public:
    // With `reversed`, the automata read each class's forms backwards.
    Utf8Layout(const std::vector<CodePointSet>& classes, bool reversed);

    // Instructions one copy of class `c` takes.
    std::size_t size(std::uint32_t c) const { return sizes_[c]; }
    // Appends a copy of class `c` to `prog`, leading on to `next`; returns
    // the instruction where it begins. Byte sets go to prog.sets, each
    // once however often it is used.
    std::uint32_t emit(std::uint32_t c, Program& prog, std::uint32_t next);

private:
    std::uint32_t setIndex(const ByteSet& s, Program& prog);

    std::vector<std::shared_ptr<const utf8::Automaton>> automata_;
    std::vector<std::size_t> sizes_;
    std::map<std::array<std::uint64_t, 4>, std::uint32_t> sets_;
};

}  // namespace rx

#endif
