// The search with two lazy DFAs (lazy_dfa.h): the forward one finds where
// the first match ends, the reverse one, over the reversed program, where it
// starts. It finds only where a match is, never its groups.
//
// A match at the search's start is the leftmost there can be: an anchored
// scan finds its end and no reverse scan is needed (a match spanning the
// rest of the text is read once, not twice). That scan reads no further than
// the unanchored one would; it is skipped where the byte at the start cannot
// begin a match; and the search first skips the bytes no match can begin
// with, so that where matches are many and short (`\b\w+\b`) most are found
// by the anchored scan alone; where those scans read more in vain than they
// spare, they stop. Otherwise the unanchored scan finds the end and
// the reverse one the start. Where every match ends at the text's end (`() +$`), the
// reverse scan from there alone finds the match, reading only its bytes;
// where every match begins at the text's start or ends at its end (`^ | $`),
// an anchored scan at the start and that reverse scan do.
#ifndef RX_DFA_H
#define RX_DFA_H

#include <optional>

#include "regex/dfa_accel.h"
#include "regex/lazy_dfa.h"
#include "regex/matcher.h"

namespace rx {

class Dfa final : public Matcher {
public:
    Dfa(const Program& forward, const Program& reversed);

    static bool supports(const Program& prog) { return LazyDfa::supports(prog); }

    std::size_t groupCount() const override { return forward_.groups; }
    // Throws EngineRefused when groups are asked for or a DFA gives up.
    bool search(const Input& input, Cache& cache, Captures& captures) const override;

    // Where the first match that `input` allows is; nullopt when a DFA gave
    // up (its cache thrashes) and another engine must answer.
    std::optional<bool> find(const Input& input, Cache& cache, Span& match) const;
    // The same for a match that starts at input.from only; `read` is how
    // many bytes that took.
    std::optional<bool> findAnchored(const Input& input, Cache& cache, Span& match, std::size_t& read) const;

private:
    // How the anchored tries at a search's start have paid off in one text:
    // bytes they read in vain against bytes of reverse scan they spared,
    // each try also counted as a few bytes' work. Where the match seldom
    // begins at the first byte that can begin one (`(\d)(?=(?:\d{3})+(?!\d))`
    // inside a long number), a failed try reads as far as the unanchored
    // scan after it, and the tries stop for the rest of the text.
    struct AnchoredTries : Scratch {
        std::size_t wasted = 0;
        std::size_t saved = 0;
    };
    static constexpr std::size_t kTryCost = 16;
    static constexpr std::size_t kTriesSlack = 4096;

    const Program& forward_;
    LazyDfa forwardDfa_;
    LazyDfa reverseDfa_;
    bool endsAtTextEnd_;  // every match ends at the text's end
    // Over the bytes no match begins with, to the first place one can (none
    // where a match may be empty or begin with nearly any byte).
    std::unique_ptr<const Escapes> toFirstByte_;
};

}  // namespace rx

#endif
