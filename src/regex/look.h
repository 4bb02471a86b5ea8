// What ^ $ \b \B mean, for every engine: they look at one position between
// bytes of the whole text, never at where a search started.
//   ^   offset 0 of the text
//   $   the end of the text
//   \b  the bytes on either side differ in being word bytes ([A-Za-z0-9_];
//       the text's edges count as non-word), \B they do not
// A short lookahead (analysis.h: a body of at most two bytes and choices)
// is decided here too, from the next two bytes: `peeks` holds one bit per
// short lookahead, set where its body matches.
// An automaton that has not read the bytes after a position yet builds the
// same LookAround from what it knows (lazy_dfa.cpp) and asks holds() as well.
#ifndef RX_LOOK_H
#define RX_LOOK_H

#include <cstdint>
#include <string_view>

#include "regex/program.h"

namespace rx {

struct LookAround {
    bool atStart = false;    // offset 0
    bool atEnd = false;      // end of the text
    bool leftWord = false;   // the byte before is a word byte
    bool rightWord = false;  // the byte after is a word byte
    std::uint32_t peeks = 0; // bit i: the body of short lookahead i matches here
};

// Whether the body of a short lookahead matches at `pos`.
inline bool shortBodyMatches(const ShortLookahead& s, std::string_view text, std::size_t pos) {
    const int b1 = pos < text.size() ? static_cast<unsigned char>(text[pos]) : -1;
    const int b2 = pos + 1 < text.size() ? static_cast<unsigned char>(text[pos + 1]) : -1;
    return s.bodyMatches(b1, b2);
}

// The peeks of all of a program's short lookaheads at `pos`.
inline std::uint32_t peeksAt(const Facts& facts, std::string_view text, std::size_t pos) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < facts.shortLookaheads.size() && i < 32; ++i)
        if (shortBodyMatches(facts.shortLookaheads[i], text, pos)) bits |= std::uint32_t{1} << i;
    return bits;
}

// Whether a short lookahead holds, its sign applied.
inline bool holdsShort(const Inst& look, const LookAround& a, const Facts& facts) {
    const int i = facts.shortIndex[look.arg];
    return (((a.peeks >> i) & 1) != 0) != look.negative;
}

inline LookAround lookAt(std::string_view text, std::size_t pos) {
    LookAround a;
    a.atStart = pos == 0;
    a.atEnd = pos == text.size();
    a.leftWord = pos > 0 && classes::isWord(static_cast<unsigned char>(text[pos - 1]));
    a.rightWord = pos < text.size() && classes::isWord(static_cast<unsigned char>(text[pos]));
    return a;
}

// Whether the assertion `op` holds; false for anything that is not one.
inline bool holds(Op op, const LookAround& a) {
    switch (op) {
        case Op::TextBegin: return a.atStart;
        case Op::TextEnd: return a.atEnd;
        case Op::WordBoundary: return a.leftWord != a.rightWord;
        case Op::NotWordBoundary: return a.leftWord == a.rightWord;
        default: return false;
    }
}

inline bool holdsAt(Op op, std::string_view text, std::size_t pos) { return holds(op, lookAt(text, pos)); }

}  // namespace rx

#endif
