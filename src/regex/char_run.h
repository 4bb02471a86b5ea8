// Patterns that are one greedy run of a class of characters in Unicode
// mode, perhaps between \b over characters (syntax/character_run.h:
// `\b\w+\b`, `\p{Lu}+`): the match is the run of the class's characters
// that begins at the first of them, as for a run of a byte class
// (class_run.h), and no automaton is needed. The places where a member may
// begin are the analysis's (StartPlaces::next: the first bytes of the
// class's UTF-8 forms); there and along the run each character is decoded
// and looked up in a table of the class by blocks of 256 code points. A
// character counts only where its whole UTF-8 form is valid and ends by
// the search's end: bytes that are no UTF-8 are in no class, as in every
// engine of this mode. \b is asked of
// look.h. Where it fails at either end of a run of word characters it
// fails at every place inside the run, so the search goes on from the
// run's end. Groups lie where the analysis places them.
#ifndef RX_CHAR_RUN_H
#define RX_CHAR_RUN_H

#include <array>
#include <cstdint>
#include <vector>

#include "regex/matcher.h"
#include "regex/program.h"
#include "regex/programs.h"

namespace rx {

class CharacterRunEngine final : public Engine {
public:
    CharacterRunEngine(const Program& prog, const CharacterRun& run);

    static bool supports(const Programs& programs) {
        return programs.characterRun.has_value() && programs.forward.facts.allPlacesKnown;
    }

    const CharacterRun& run() const { return run_; }

    std::size_t groupCount() const override { return prog_.groups; }
    Outcome find(const Input& input, Cache& cache, Captures& captures) const override;

private:
    using Bits = std::array<std::uint64_t, 4>;

    // The length of the character at `at` where it is of the class and its
    // form ends by `stop`; 0 otherwise.
    unsigned memberAt(std::string_view text, std::size_t at, std::size_t stop) const;
    bool contains(char32_t c) const {
        const Bits& bits = bitmaps_[block_[c >> 8]];
        return (bits[(c >> 6) & 3] >> (c & 63)) & 1;
    }
    std::size_t runEnd(std::string_view text, std::size_t at, std::size_t stop) const;

    const Program& prog_;
    CharacterRun run_;
    std::vector<std::uint16_t> block_;  // by c >> 8: its bitmap in bitmaps_
    std::vector<Bits> bitmaps_;         // the distinct blocks' members
};

}  // namespace rx

#endif
