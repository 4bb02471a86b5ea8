// A lazy DFA over the program, built state by state as the text asks for
// them and kept in a bounded cache.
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
// yet: each transition is keyed by the byte consumed and by the kind of the
// byte after it (word, other, or the edge of the text), as far as the
// program's assertions care. Programs with lookaheads or backreferences are
// not for this engine.
#ifndef RX_DFA_H
#define RX_DFA_H

#include <memory>
#include <string_view>

#include "regex/program.h"

namespace rx {

class LazyDfa {
public:
    enum class Direction { Forward, Reverse };

    LazyDfa(const Program& prog, Direction direction);
    ~LazyDfa();

    static bool supports(const Program& prog) { return !prog.hasBackrefs && prog.lookaheads == 0; }

    // Forward: sets `end` to where the first match at or after `from` ends
    // (only at `from` when anchored; with nonEmpty an empty match at `from`
    // does not count), or npos. Returns false when the cache thrashes and
    // the caller should use another engine.
    bool findEnd(std::string_view text, std::size_t from, bool anchored, bool nonEmpty, std::size_t& end);

    // Reverse: sets `start` to the smallest offset in [low, end] from which
    // the pattern matches exactly up to `end`, or npos. False as above.
    bool findStart(std::string_view text, std::size_t end, std::size_t low, std::size_t& start);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rx

#endif
