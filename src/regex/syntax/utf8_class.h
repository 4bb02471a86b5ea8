// A class of code points as bytes, so that every engine keeps reading bytes
// in Unicode mode: the UTF-8 forms of the class's members as sequences of
// byte ranges (`[\u0080-\u07FF]` is `[C2-DF][80-BF]`), and as a small
// automaton that reads exactly those forms, forwards or backwards. The
// automaton shares every suffix (forwards, `[80-BF]` at the end of all the
// three-byte forms of a class is one state), which is what keeps `\p{L}` to
// a few hundred states.
//
// Surrogates (D800-DFFF) have no UTF-8 form: a set's surrogates are left out.
#ifndef RX_SYNTAX_UTF8_CLASS_H
#define RX_SYNTAX_UTF8_CLASS_H

#include <cstdint>
#include <vector>

#include "regex/syntax/byteset.h"
#include "regex/unicode/code_point_set.h"

namespace rx::utf8 {

struct ByteRange {
    unsigned char lo;
    unsigned char hi;
    bool operator==(const ByteRange&) const = default;
};

// Bytes that match bytes[0], then bytes[1], … bytes[length - 1].
struct Sequence {
    int length = 0;
    ByteRange bytes[4] = {};
};

// The UTF-8 forms of the set's members as byte-range sequences, in
// increasing order of code point. The form of each member matches exactly
// one sequence, and every byte string that matches a sequence is the form
// of a member. A range of code points gives at most a handful of sequences
// (one per length and per split where its ends leave a byte position
// partly covered).
std::vector<Sequence> sequences(const CodePointSet& set);

// The forms of every character of two to four bytes (U+0080 to U+10FFFF):
// what makes a run of bytes UTF-8 beyond ASCII.
const std::vector<Sequence>& multiByteForms();

// An automaton that reads exactly the UTF-8 forms of the set's members.
// Forwards (first byte first) it is the smallest deterministic one, its
// edges out of a state disjoint. With `reversed` (last byte first) it is
// that automaton with its edges turned round: as small, not deterministic,
// but unambiguous (a byte string has at most one way through it). Either
// way, every way ends in the one accepting state, kAccept, which has no
// edges out, since no form is a prefix (or a suffix) of another; so at
// most one way through a class goes on to what follows it. An empty set
// gives a start state without edges.
struct Automaton {
    static constexpr std::uint32_t kAccept = 0xFFFFFFFFu;
    struct Edge {
        ByteSet bytes;
        std::uint32_t target;  // a state, or kAccept
    };
    // Each state's edges, ordered by their smallest byte; no two edges of a
    // state share a target.
    std::vector<std::vector<Edge>> states;
    std::uint32_t start = 0;
};
Automaton automaton(const CodePointSet& set, bool reversed = false);

}  // namespace rx::utf8

#endif
