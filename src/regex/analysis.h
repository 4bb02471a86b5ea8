// What the engines need to know about a program beyond its instructions,
// found once by one pass at compile time (analyze()) and kept in
// Program::facts: no engine works any of it out again.
//
//   firstBytes, mayBeEmpty   where a match can begin
//   anchoredAtStart          every match starts at offset 0
//   atAnEdge                 every match begins at the text's start or ends
//                            at its end
//   anchoredAtTextEnd        (reversed programs) every match ends at the
//                            text's end
//   assertions               which of ^ $ \b \B occur (look.h decides them)
//   classes                  byte classes (byte_classes.h)
//   lookaheadBodies          each lookahead's body as a graph of its own,
//                            and whether it sets a group
//   reach                    for the epsilon walk of programs with loops that
//                            can iterate emptily: what each part can reach
//   prefixes                 byte strings one of which begins every match
//                            (the prefilter's literals)
//   bytesAt                  the bytes a match can have at each of its first
//                            few offsets (the prefilter's byte sets)
#ifndef RX_ANALYSIS_H
#define RX_ANALYSIS_H

#include <cstdint>
#include <string>
#include <vector>

#include "regex/byte_classes.h"
#include "regex/syntax/byteset.h"

namespace rx {

struct Program;

// One lookahead's body, numbered densely from 0 ("local" numbers), as the
// lookahead table walks it backwards. A lookahead nested in the body is one
// member here; its own body is another entry.
struct LookaheadBody {
    std::uint32_t pc = 0;                 // the Lookahead instruction
    std::vector<std::uint32_t> members;   // local number -> instruction
    std::uint32_t start = 0;              // local number of the body's first instruction
    std::uint32_t end = 0;                // local number of its LookEnd
    std::vector<std::uint32_t> consumers; // local numbers of its byte instructions
    std::vector<std::uint32_t> consumerNext;  // for each consumer, the local number it leads to
    // Epsilon predecessors: those of local u are
    // predecessors[predecessorBegin[u] .. predecessorBegin[u + 1]).
    std::vector<std::uint32_t> predecessorBegin;
    std::vector<std::uint32_t> predecessors;
    std::vector<std::uint32_t> nested;    // lookahead indices of the lookaheads among members
    bool setsGroups = false;              // a group is set in it, nested bodies included
    std::vector<std::uint32_t> groups;    // the groups set in it, nested bodies included
};

// For the epsilon walk of a program whose loops can iterate emptily: events
// are the byte instructions (numbered densely) and one more for Accept and
// LookEnd; each strongly connected component of the epsilon graph knows the
// events reachable from it.
struct WalkReach {
    std::size_t words = 0;                // 64-bit words of an event set
    std::vector<std::uint32_t> event;     // per instruction
    std::vector<std::uint32_t> component; // per instruction
    std::vector<std::uint64_t> reach;     // per component, `words` words
};

// A lookahead whose body reads at most two bytes and holds nothing but bytes
// and choices (no assertion, no lookahead, no backreference): whether it
// holds at a position is a function of the next two bytes, and an automaton
// can decide it as it decides \b, from the bytes around a position.
struct ShortLookahead {
    std::uint32_t look = 0;  // its lookahead index
    unsigned width = 0;      // bytes it may read: 0, 1 or 2
    ByteClasses classes;     // of the bytes its body tells apart
    // Whether the body matches before bytes of classes c1, c2:
    // matches[c1 * (n + 1) + c2] with n = classes.count(); class n stands
    // for the end of the text.
    std::vector<bool> matches;

    bool bodyMatches(int b1, int b2) const {  // a byte, or -1 past the end
        const unsigned n = classes.count();
        const unsigned c1 = b1 < 0 ? n : classes.of(static_cast<unsigned char>(b1));
        const unsigned c2 = b2 < 0 ? n : classes.of(static_cast<unsigned char>(b2));
        return matches[c1 * (n + 1) + c2];
    }
};

struct AssertionSet {
    bool textBegin = false;  // ^
    bool textEnd = false;    // $
    bool word = false;       // \b or \B
    bool any() const { return textBegin || textEnd || word; }
};

struct Facts {
    // The bytes a match can begin with, and whether a match can be empty
    // (assertions and lookaheads aside): where no match can be empty, none
    // begins at a byte outside firstBytes.
    ByteSet firstBytes;
    bool mayBeEmpty = true;
    // Every way from the start meets ^ before anything that consumes.
    bool anchoredAtStart = false;
    // Every way from the start meets $ before anything that consumes: in a
    // reversed program, every match of the pattern ends at the text's end.
    bool anchoredAtTextEnd = false;
    // Every way that can match meets ^ before it consumes anything, or $
    // after it has consumed its last byte (`()(?:^ | $)`): a match begins
    // at the text's start or ends at its end.
    bool atAnEdge = false;
    AssertionSet assertions;
    ByteClasses classes;
    std::vector<LookaheadBody> lookaheadBodies;  // by lookahead index
    // The lookaheads that are short (see ShortLookahead), and for each
    // lookahead index its place among them or -1.
    std::vector<ShortLookahead> shortLookaheads;
    std::vector<int> shortIndex;
    WalkReach reach;                             // only with empty loops
    // Every match begins with one of these byte strings (none is a prefix
    // of another); empty when no short set says so (a match may be empty,
    // or begin with too many different bytes).
    std::vector<std::string> prefixes;
    // bytesAt[d]: every byte a match that does not begin with ^ can have at
    // offset d; every such match is longer than bytesAt.size() - 1 bytes.
    // beginsWithCaret: some match begins with ^ (and so only at offset 0).
    std::vector<ByteSet> bytesAt;
    bool beginsWithCaret = false;
};

Facts analyze(const Program& prog);

}  // namespace rx

#endif
