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
// plain sets. Over the reversed program with a run of any bytes first, one
// pass back from the text's end marks every offset where a match begins.
//
// Assertions look at the bytes after a position, which a DFA has not read
// yet: each transition is keyed by the byte's class (byte_classes.h) and by
// the kind of what comes after it: whether it is the text's edge, a word
// byte, and which short lookaheads (analysis.h) of the two-byte form hold
// there, as far as the program cares; look.h decides them. The kinds a
// program can see are found up front, with tables from the next one or two
// bytes to their kind. Short lookaheads of the wider form read too far for
// a kind, which holds only whether their body may match by the next byte:
// a transition whose walk asks one where it may (most never do: the
// lookahead sits behind a \b, or needs a byte that is rare) is marked, and
// keeps a target for each answer of the wide lookaheads; the scan meets the
// mark, walks their automata at the position (look.h) and takes that
// target. Programs
// with backreferences, or with lookaheads that are not short, are not for
// this automaton.
//
// \b and \B over characters (Unicode mode) add to a position's kind the
// two bits look.h gives it, whether the character before and the one after
// are word characters (wordCharacterBits()): no byte beside a position
// tells them, so they are read from the text around it, in either
// direction, by the one rule every engine uses; between two ASCII bytes
// that is one table load, beside other bytes a character decoded. The
// forward scan, which asks at every byte, reads them from a window of
// positions ahead filled in one pass (look.h wordCharacterBitsOf, each
// character decoded once), and goes on window by window. Each kind of the
// bytes' tables then comes four ways (its number times four plus the
// bits).
//
// The scan's inner loop runs while transitions are known and lead to states
// with no flag (a match ended, nothing can follow, most bytes lead back):
// one load per byte, the byte's column found apart from the state. A state
// that most bytes lead back to is left by jumping to its next escape byte
// (dfa_accel.h), in either direction (a reverse scan over `.*` jumps back to
// the last line break), for as long as the jumps average sixteen bytes or
// more.
#ifndef RX_LAZY_DFA_H
#define RX_LAZY_DFA_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "regex/look.h"
#include "regex/matcher.h"
#include "regex/program.h"

namespace rx {

class LazyDfa {
public:
    enum class Direction { Forward, Reverse };

    LazyDfa(const Program& prog, Direction direction, Slots& slots);

    static bool supports(const Program& prog);

    // Forward: sets `end` to where the first match that `input` allows ends
    // (by input.end at the latest), or npos. Returns false when the cache
    // thrashes: states are made faster than they are used, and another
    // engine should take over. `read`, when given, is set to how many bytes
    // the scan read.
    bool findEnd(const Input& input, Cache& cache, std::size_t& end, std::size_t* read = nullptr) const;

    // Reverse: sets `start` to the smallest offset in [low, end] from which
    // the pattern matches exactly up to `end`, or npos. False as above.
    bool findStart(std::string_view text, std::size_t end, std::size_t low, Cache& cache,
                   std::size_t& start) const;

    // Reverse, over a program that reads any run of bytes first (the
    // pattern reversed, then `[\s\S]*`, so that a match may end anywhere):
    // sets bit q - low of `starts` for every offset q in [low, n] from which
    // the pattern matches, in one pass back from the text's end. False as
    // above, `starts` then unfinished.
    bool markStarts(std::string_view text, std::size_t low, Cache& cache, std::vector<std::uint64_t>& starts) const;

    struct Scratch;

private:
    friend struct Scratch;

    // What the assertions see beyond the byte a transition consumes.
    // Forward: `edge` is the text's end right after it, `word` whether the
    // next byte is a word byte. Reverse: `edge` is the text's start right
    // before it, `word` whether the byte before is one. `peeks`: which short
    // lookaheads hold there.
    struct Kind {
        bool edge;
        bool word;
        std::uint32_t peeks;
        unsigned chars = 0;  // \b over characters: wordCharacterBits() of the position
        bool operator==(const Kind&) const = default;
    };

    // The reverse scan from `end` down to `low`, told of the offsets
    // where a match of the reversed program ends: onHit(q) one by one, in
    // falling order, and onHits(from, to) for all of [from, to] at once.
    template <class OnHit, class OnHits>
    bool scanBack(std::string_view text, std::size_t end, std::size_t low, Cache& cache, OnHit onHit,
                  OnHits onHits) const;

    void findKinds();
    unsigned kindOf(bool edge, bool word, std::uint32_t peeks) const {
        return kindBySig_[((edge * 2u + word) << numShort_) | peeks];
    }
    // The answers at `pos` of the wide lookaheads the program asks, bit j
    // for wideLooks_[j]; and those bits put where LookAround::peeks has them.
    unsigned wideAnswersAt(std::string_view text, std::size_t pos) const;
    std::uint32_t widePeeks(unsigned answers) const;
    // The forward kind of position `pos` (after the byte pos - 1); exact at
    // the text's end.
    unsigned forwardKindAt(std::string_view text, std::size_t pos) const;
    // The reverse kind of position `pos` (before the byte at pos).
    unsigned reverseKindAt(std::string_view text, std::size_t pos) const;
    // A kind of the bytes' tables with the character bits of `pos` added,
    // where the program has \b over characters.
    unsigned withChars(unsigned kind, std::string_view text, std::size_t pos) const {
        return needChars_ ? kind * 4u + wordCharacterBits(text, pos) : kind;
    }

    struct TextUtf8;
    // The pattern's TextUtf8 in `cache`, made on first use.
    TextUtf8& textUtf8Of(Cache& cache) const;

    const Program& prog_;
    const bool forward_;
    Slot<Scratch> slot_;
    Slot<TextUtf8> textUtf8_;  // one for both directions of a pattern
    std::uint16_t column_[256];  // class of byte b times numKinds_: where b's entries start in a row
    AssertionSet asked_;         // the assertions outside lookahead bodies
    bool needWord_ = false;      // \b or \B
    bool needChars_ = false;     // \b or \B over characters
    bool needEdge_ = false;      // forward $, reverse ^
    // No assertion and no short lookahead: every position starts alike.
    bool plainStarts_ = false;
    unsigned numShort_ = 0;      // short lookaheads: the bits of LookAround::peeks
    // The short lookaheads the program asks outside lookahead bodies: those
    // of the two-byte form, in the kinds (bits of peeks); those of the wider
    // form, asked on a transition's mark (short lookahead indices).
    std::uint32_t narrowMask_ = 0;
    std::vector<std::uint32_t> wideLooks_;
    std::uint32_t wideMask_ = 0;  // their bits in peeks
    std::uint32_t kindMask_ = 0;  // the bits the kinds hold: both
    unsigned width_ = 0;         // bytes after a position a forward kind reads: 0, 1 or 2
    std::vector<Kind> kinds_;
    std::vector<std::int16_t> kindBySig_;  // see kindOf()
    std::uint8_t kind1_[257];              // forward, width <= 1: by the next byte (256: the end)
    // Forward, width <= 1, no kind over characters: the one kind every byte
    // gives (a `$` is the only thing the kinds tell, and only the text's
    // end differs), else -1. The scan inside the text then looks none up.
    int kindInside_ = -1;
    std::vector<std::uint8_t> kind2_;      // forward, width 2: by the next two bytes, 257 x 257
    // Reverse, short lookaheads of width 1, away from the text's start: by
    // whether the byte before is a word byte (256 entries each) and the
    // byte at the position.
    std::vector<std::uint8_t> reverseKind1_;
    // Where that byte alone tells the kind (no \b or \B): per byte, its
    // column with its kind added.
    bool byteKinds_ = false;
    std::uint32_t reverseColumn_[256];
    unsigned numKinds_ = 1;
    // At most this many kinds, known before they are found: 2 edges x 2
    // word bits x each peek x 4 pairs of character bits, of those asked.
    unsigned kindBound_ = 1;
    // Made only to weigh the pattern (supports()): the kinds' bound known,
    // nothing built.
    struct Weighing {};
    LazyDfa(const Program& prog, Direction direction, Slots& slots, Weighing);
    std::size_t stride_ = 0;     // entries in a row
    std::size_t maxStates_ = 0;
};

}  // namespace rx

#endif
