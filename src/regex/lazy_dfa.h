// A lazy DFA over the program, built state by state as the text asks for
// them and kept, bounded, in the text's Cache.
//
// Forward, it finds where the first match ends: a state is the ordered list
// of byte instructions the Pike VM would hold at that position (built with
// the same epsilon walk, so preference and empty iterations come out the
// same), plus whether a new match may still start, plus whether a match
// ended on entering it. Once a match has ended no new start is added, and
// whatever ranked below the match is gone, so scanning on until the state
// dies leaves the end of the first match.
//
// Reverse, over the program compiled with every sequence reversed, it finds
// where that match starts: the leftmost offset from which the pattern
// reaches the end found forward. Any way counts there, so its states are
// plain sets.
//
// Assertions look at the byte after a position, which a DFA has not read
// yet: each transition is keyed by the byte's class (byte_classes.h)
// and by the kind of the byte after it (word, other, or the edge of the
// text), as far as the program's assertions care; look.h decides them.
// Programs with lookaheads or backreferences are not for this automaton.
#ifndef RX_LAZY_DFA_H
#define RX_LAZY_DFA_H

#include <cstdint>
#include <string_view>

#include "regex/matcher.h"
#include "regex/program.h"

namespace rx {

class LazyDfa {
public:
    enum class Direction { Forward, Reverse };

    LazyDfa(const Program& prog, Direction direction);

    static bool supports(const Program& prog) { return !prog.hasBackrefs && prog.lookaheads == 0; }

    // Forward: sets `end` to where the first match that `input` allows ends,
    // or npos. Returns false when the cache thrashes: states are made
    // faster than they are used, and another engine should take over.
    // `read`, when given, is set to how many bytes the scan read.
    bool findEnd(const Input& input, Cache& cache, std::size_t& end, std::size_t* read = nullptr) const;

    // Reverse: sets `start` to the smallest offset in [low, end] from which
    // the pattern matches exactly up to `end`, or npos. False as above.
    bool findStart(std::string_view text, std::size_t end, std::size_t low, Cache& cache,
                   std::size_t& start) const;

    struct Scratch;

private:
    friend struct Scratch;

    const Program& prog_;
    const bool forward_;
    std::uint16_t column_[256];  // class of byte b times numKinds_: where b's entries start in a row
    std::uint8_t kindOf_[256];   // the kind of byte b as the byte after a position
    bool needWord_ = false;      // \b or \B: kinds are other byte, word byte, edge
    bool needEdge_ = false;      // only the edge matters: kinds are byte, edge
    unsigned numKinds_ = 1;
    std::size_t stride_ = 0;     // entries in a row
    std::size_t maxStates_ = 0;
};

}  // namespace rx

#endif
