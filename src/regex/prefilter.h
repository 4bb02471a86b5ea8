// Where a match can begin, found without an automaton, from what the
// analysis (analysis.h) knows of every match's first bytes:
//   - one string begins every match: looked for by its two rarest bytes,
//     sixteen places at a time with vector compares (memchr for one byte),
//     then compared whole;
//   - several strings: looked for by their first bytes (with one first
//     byte and few second bytes, by the pair, many places at a time), then
//     compared (strings of two bytes at most by one bit lookup);
//   - a set of bytes every match has at some offset d (digits, say), or
//     somewhere from `min` to `max` bytes in: the places d (`max` to
//     `min`) bytes before one of them (dfa_accel.h finds the bytes);
//   - a string every match has a few bytes in (syntax/inner_literal.h),
//     looked for as one string is: the places from `max` to `min` bytes
//     before it, in order, then on to the next place it stands.
// Where none occurs there is no match at all, at the cost of one scan. A
// candidate is only a place to try: an engine anchored there decides. The
// plan (plan.cpp) picks the kind; whether it is worth taking beside a DFA
// is judged by how often its bytes occur in the text this tool rewrites
// (prose and HTML, UTF-8), roughly (beatsAutomaton()).
#ifndef RX_PREFILTER_H
#define RX_PREFILTER_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex/dfa_accel.h"
#include "regex/matcher.h"
#include "regex/program.h"

namespace rx {

class Prefilter {
public:
    enum class Mode { OneString, Strings, ByteAtOffset, InnerString };

    // Strings, none of which begins another.
    explicit Prefilter(std::vector<std::string> strings);
    // Places `offset` bytes before a byte of `set`; and offset 0 as well
    // when some match can begin only there (with ^).
    Prefilter(const ByteSet& set, std::size_t offset, bool alsoAtStart);
    // Places from `maxOffset` to `minOffset` bytes before a byte of `set`;
    // `opens` is the share of places a match may begin at by their byte
    // (the others in that range cost no try).
    Prefilter(const ByteSet& set, std::size_t minOffset, std::size_t maxOffset, double opens);
    // About how many places such a prefilter gives to try, per byte of text.
    static double placesPerByte(const ByteSet& set, std::size_t minOffset, std::size_t maxOffset, double opens);
    // A string every match has from `minOffset` to `maxOffset` bytes in.
    Prefilter(std::string inner, std::size_t minOffset, std::size_t maxOffset);

    // The first offset at or after `from` where a match can begin, or npos.
    std::size_t find(std::string_view text, std::size_t from) const;

    // Whether it skips faster than a DFA's own skipping over bytes that
    // cannot begin a match: what it looks for is rare in text.
    bool beatsAutomaton() const { return fast_; }

    // About how often a byte of `set` occurs in text, per byte.
    static double frequency(const ByteSet& set);

    Mode mode() const { return mode_; }
    // Whether it can be searched for at all (several strings with too many
    // first bytes cannot).
    bool usable() const { return mode_ == Mode::OneString || mode_ == Mode::InnerString || bytes_ != nullptr; }
    // What it looks for, in words (Czech).
    std::string describe() const;
    // Bytes as a reader sees them: printable ASCII and UTF-8 as they are,
    // other bytes as \xHH.
    static std::string shown(std::string_view bytes);

private:

    void pickRareBytes();
    bool startsHere(std::string_view text, std::size_t at) const;
    std::size_t findOne(std::string_view text, std::size_t from) const;
    std::size_t findStrings(std::string_view text, std::size_t from) const;

    Mode mode_ = Mode::Strings;
    std::vector<std::string> strings_;  // sorted; none begins another
    std::size_t longest_ = 0;
    std::size_t rareIndex_ = 0;         // one string: the position of its rarest byte
    std::size_t rareIndex2_ = 0;        // and of the next rarest, at another position
    std::unique_ptr<Escapes> bytes_;    // the bytes looked for (Strings, ByteAtOffset)
    std::size_t offset_ = 0;            // ByteAtOffset, InnerString: the fewest bytes before what is looked for
    std::size_t maxOffset_ = 0;         // and the most
    bool alsoAtStart_ = false;          // ByteAtOffset
    ByteSet setBytes_;                  // ByteAtOffset: the bytes, for describe()
    bool fast_ = false;
    std::optional<ByteSet> seconds_;    // Strings, all of two bytes or more: their second bytes
    std::vector<std::uint64_t> pairs_;  // Strings, none longer than two bytes: a bit per string of two
    // Strings with one first byte and at most four second bytes: the pair
    // is looked for thirty-two places at a time (with AVX2).
    bool pairSet_ = false;
    unsigned char pairFirst_ = 0;
    unsigned char pairSeconds_[4] = {};
};

}  // namespace rx

#endif
