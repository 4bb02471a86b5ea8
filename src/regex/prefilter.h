// Where a match can begin, found without an automaton: every match begins
// with one of the program's prefixes (analysis.h), so a search only has to
// look at the places where one of them occurs, and where none occurs there
// is no match at all (one scan with memchr).
//
// A single string is looked for by its two rarest bytes (by how often bytes
// occur in text, roughly), sixteen places at a time with vector compares,
// or by its one byte with memchr, then compared whole; several strings by
// their first bytes (dfa_accel.h: memchr for up to three, a table for
// more), then compared.
// A candidate is only a place to try: an engine anchored there decides.
#ifndef RX_PREFILTER_H
#define RX_PREFILTER_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "regex/dfa_accel.h"
#include "regex/matcher.h"
#include "regex/program.h"

namespace rx {

class Prefilter {
public:
    // None when the program has no usable prefixes.
    static std::unique_ptr<Prefilter> of(const Program& prog);

    explicit Prefilter(std::vector<std::string> prefixes);

    // The first offset at or after `from` where one of the prefixes begins,
    // or npos.
    std::size_t find(std::string_view text, std::size_t from) const;

    // Whether it skips faster than a DFA's own skipping over bytes that
    // cannot begin a match: one string, found by a rare byte with memchr, or
    // a few first bytes none of which is common in text.
    bool beatsAutomaton() const { return fast_; }

private:
    bool startsHere(std::string_view text, std::size_t at) const;
    std::size_t findOne(std::string_view text, std::size_t from) const;

    std::vector<std::string> prefixes_;  // sorted; none begins another
    std::size_t longest_ = 0;
    std::size_t rareIndex_ = 0;        // one string: the position of its rarest byte
    std::size_t rareIndex2_ = 0;       // and of the next rarest, at another position
    std::unique_ptr<Escapes> firsts_;  // several: their first bytes
    bool fast_ = false;
};

}  // namespace rx

#endif
