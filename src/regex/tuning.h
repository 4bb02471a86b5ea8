// Every tuning constant of the library in one place: each trades one cost
// against another and changes no result (the differential and exhaustive
// tests hold the results whatever these are). Each says what it trades and
// what measured it; "bench" is bench/README.md, whose rows were paired
// before and after. Limits that change what compiles (program size,
// lookahead depth, repeat counts) are not tuning: they stay with what they
// limit (program.h, syntax/parser.h) and are documented for users.
#ifndef RX_TUNING_H
#define RX_TUNING_H

#include <cstddef>
#include <cstdint>

namespace rx::tuning {

// ---- Analysis: the strings and byte sets the prefilter looks for.

// Prefix strings followed at most this many bytes deep: longer ones add
// little to a search and cost compile time (bench: 1000 word rules).
inline constexpr std::size_t kMaxPrefixLength = 8;
// At most this many prefix strings; more, and the strings one byte shorter
// are kept (several-string search slows with their number).
inline constexpr std::size_t kMaxPrefixes = 48;
// A class of more bytes than this ends the prefix strings: each byte of it
// would be a string of its own.
inline constexpr int kMaxClassBranch = 6;
// Byte sets at offsets 0 .. this-1 of a match (the byte-at-offset
// prefilter picks the rarest).
inline constexpr std::size_t kMaxBytesAtDepth = 8;

// Short lookaheads in the wider form (analysis.h, WideBody): a body that
// reads at most this many bytes is decided from the next ones, by an
// automaton walked at the position; a longer one is long (the lookahead
// table, the loose search). An engine that asks a lookahead at every byte
// may read this many bytes at each (a run of bytes the body keeps
// matching), so it bounds the worst case per byte as well as the reach.
// MEASURED: see the scaling run's lookahead family (bench/README.md).
inline constexpr unsigned kMaxWideBytes = 32;
// The automaton's states at most; past them the lookahead stays long
// (500 stop words in `(?!(?:…)\b)` take about 1700).
inline constexpr std::size_t kMaxWideStates = 8192;
// Lookaheads nested in one wide body at most: each doubles its rows.
inline constexpr std::size_t kMaxWideNested = 3;
// The entries (4 bytes each) of all of a program's wide automata together
// at most, so that neither their memory nor the time to build them (a walk
// per state and a step per entry) can grow past this with the pattern;
// past it the lookahead stays long. 500 stop words take about 56 000.
inline constexpr std::size_t kMaxWideEntries = std::size_t{1} << 19;

// ---- Strategy: prefilter places, required endings, candidate places.

// A prefilter place tried costs about what a DFA takes for this many bytes:
// where the prefilter skips fewer bytes per place, it is given up for the
// rest of the text (bench: `\b\d` on prose, digits every few bytes).
inline constexpr std::size_t kPrefilterBytesPerTry = 8;
// Places tried before that judgement is made.
inline constexpr std::size_t kPrefilterTriesBeforeJudging = 64;
// Bytes the tries may read beyond twice the distance the search advanced,
// before one unanchored search takes over (each try reading far and
// failing would make the search quadratic).
inline constexpr std::size_t kPrefilterSlack = 4096;
// Whether a prefilter beats a DFA's own skipping: what it looks for must
// turn up in at most this share of places of prose (prefilter.cpp's byte
// frequencies; bench: typography rules on Czech prose).
inline constexpr double kRareEnough = 0.04;
// Required endings: more last bytes than this, and the scan for them is
// not worth it.
inline constexpr std::size_t kMaxEndingBytes = 3;
// The scan for a required ending is judged every this many scans, and kept
// where it reaches this far on average (bench: `()[ \t]+` with a match
// every 9 bytes ran at 0.91 of its time without the scan).
inline constexpr std::size_t kEndingScans = 64;
inline constexpr std::size_t kEndingReach = 256;
// Candidate places of a pattern with long lookaheads: a try costs about
// what the loose DFA reads in this many bytes, the Pike VM about this many
// times a DFA per byte; once the tries cost more than the Pike VM would
// (plus the slack), the Pike VM searches alone (bench: `\w+(?=…)` rules).
inline constexpr std::size_t kCandidateTryCost = 64;
inline constexpr std::size_t kPikeCostPerByte = 24;
inline constexpr std::size_t kCandidateSlack = 4096;
// Places marked in one pass back: made once this many matches have come
// this close on average (bench: the thousands separator, 124 -> 74 ms on
// 20 MB; a few sparse matches are cheaper searched one by one).
inline constexpr std::size_t kMarkAfter = 16;
inline constexpr std::size_t kMarkGap = 256;

// A list of at least this many strings is searched by the literal
// automaton, not the DFA (bench: scaling run; below it the DFA with its
// prefilter is as fast, above it the DFA's states grow with the list).
inline constexpr std::size_t kLiteralSetMinStrings = 64;

// ---- DFA search.

// The anchored try at a search's first possible byte: each try counts as
// this many bytes of work, and tries stop once they have read this much
// more in vain than they spared (bench: numbers with separators, where the
// match seldom begins at the first digit).
inline constexpr std::size_t kAnchoredTryCost = 16;
inline constexpr std::size_t kAnchoredTriesSlack = 4096;

// ---- Lazy DFA.

// The most memory one automaton's states may take before its cache is
// cleared, and the states it keeps at most: a row per state of
// (byte classes x kinds) entries (bench: 1000-word alternations).
inline constexpr std::size_t kMaxCacheBytes = std::size_t{32} << 20;
inline constexpr std::size_t kStateTableBytes = std::size_t{8} << 20;
inline constexpr std::size_t kMinStates = 64;
inline constexpr std::size_t kMaxStates = 20000;
// A cache cleared again before this many bytes per state have been read
// since the last clearing thrashes: the automaton gives up.
inline constexpr std::size_t kThrashBytesPerState = 8;
// States checked for acceleration per cache life; the idle state, where
// most of a scan is spent, comes early.
inline constexpr std::size_t kAccelChecks = 8;
// No state is checked before a cache has served this many bytes of text:
// a check fills the state's whole row (a step for every class and kind),
// which on one text of a few KB costs more than all the jumps it could
// save there (a 2 KB document with typografie.pravidla: a sixth of its
// instructions). Many small texts through one cache reach it together.
inline constexpr std::size_t kAccelMinText = 16 * 1024;
// Acceleration is judged every this many jumps and stops where they
// averaged under this many bytes (a jump costs more than the steps it
// saves where escape bytes are frequent, as spaces are in prose).
inline constexpr std::size_t kAccelJudgeEvery = 256;
inline constexpr std::size_t kAccelMinJump = 16;
// After a match has ended, the scan reads this many bytes more before it
// starts recording its states for the tail memory.
inline constexpr std::size_t kTailSlack = 64;
// Where \b over characters is asked at every byte, the forward scan reads
// the character bits of positions ahead in one pass (look.h
// wordCharacterBitsOf), each character decoded once: the first window of a
// scan that begins somewhere new is this small (a search after a
// prefilter's jump may read a few bytes only: a window of 4096 there cost
// typografie in -u 0.4 % more instructions), and each next one twice as
// wide, up to a window that stays in the first-level cache.
inline constexpr std::size_t kCharBitsFirstWindow = 128;
inline constexpr std::size_t kCharBitsWindow = 4096;
// The most short lookaheads, and kinds of position, a lazy DFA takes:
// every kind multiplies the rows of its table.
inline constexpr unsigned kMaxShortLookaheads = 8;
inline constexpr unsigned kMaxKinds = 24;
// The most wide short lookaheads a lazy DFA asks: a transition that asks
// them keeps a target for each of their answers.
inline constexpr unsigned kMaxWideLooks = 4;

// ---- Exact engines.

// The bounded backtracker's bits, per search: program size times span.
inline constexpr std::size_t kMaxVisitedBits = std::size_t{1} << 21;
// Its first window for an anchored search, in bytes, grown fourfold each
// time a way runs into the window's edge (most matches are short).
inline constexpr std::size_t kFirstWindow = 64;
// A lookahead asked on demand may read about this many passes over the
// text (plus the slack) before one backward pass builds its table.
inline constexpr std::size_t kLookaheadPasses = 2;
inline constexpr std::size_t kLookaheadSlack = 4096;
// The Pike VM remembers the threads that outlive a match, position by
// position, up to this many instructions in all; past it, a search that
// reads far after its match is not remembered (bench: growth, rescan rows).
inline constexpr std::size_t kPikeTailThreads = std::size_t{1} << 20;
// The backtracker looks at this many instructions after a loop to see
// whether the loop can ever give a byte back.
inline constexpr std::size_t kLoopLookAhead = 32;

}  // namespace rx::tuning

#endif
