// Patterns that are a plain byte string, with perhaps ^ $ \b \B and short
// lookaheads (a byte or two ahead, setting no group) at fixed places in it,
// and groups whose bounds are fixed places too (`\bslovo\b`, the
// whole-word rule; `()\r(?!\n)`), need no automaton: every match is the
// string, so the first place it stands where the checks hold is the match,
// and its groups are where the analysis places them (analysis.h). The places are found as
// the prefilter finds one string (its two rarest bytes, many places at a
// time), and each is checked in constant time, so a search is linear
// however often the string stands where a check fails. A program qualifies
// when its only way from the start is such a chain ending in Accept, with
// at least one byte (no choices; groups under a repeat of zero leave none
// behind, and are reported unset). A match is never empty, so
// nonEmptyAtStart changes nothing; one must end by input.end.
#ifndef RX_LITERAL_H
#define RX_LITERAL_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex/look.h"
#include "regex/matcher.h"
#include "regex/placed.h"
#include "regex/prefilter.h"
#include "regex/program.h"

namespace rx {

class Literal final : public Engine {
public:
    explicit Literal(const Program& prog) : Literal(prog, [&] {
        Chain chain;
        chainOf(prog, chain);
        return chain;
    }()) {}

    static bool supports(const Program& prog) {
        Chain chain;
        return chainOf(prog, chain);
    }

    // The engine for `prog`, the chain read once; none when it does not qualify.
    static std::optional<Literal> of(const Program& prog) {
        Chain chain;
        if (!chainOf(prog, chain)) return std::nullopt;
        return Literal(prog, std::move(chain));
    }

    const std::string& bytes() const { return chain_.bytes; }

    std::size_t groupCount() const override { return prog_.groups; }
    // It never gives up and gives every group: the search is find().
    bool search(const Input& input, Cache& cache, Captures& captures) const override {
        return find(input, cache, captures) == Outcome::Match;
    }

    Outcome find(const Input& input, Cache&, Captures& captures) const override {
        const std::size_t at = first(input);
        if (at == npos) return Outcome::NoMatch;
        const std::size_t end = at + chain_.bytes.size();
        reportPlaced(prog_, input.text, Span{at, end}, captures);
        return Outcome::Match;
    }

    // The first match that `input` allows, or npos.
    std::size_t first(const Input& input) const {
        const std::string_view text = input.text;
        const std::size_t from = input.from;
        const std::size_t stop = input.stop();
        const std::string& bytes = chain_.bytes;
        if (from > stop || stop - from < bytes.size()) return npos;
        const std::size_t last = stop - bytes.size();  // the last place a match fits before the end
        auto matchesAt = [&](std::size_t at) {
            return at <= last && text.compare(at, bytes.size(), bytes) == 0 && checksHold(text, at);
        };
        if (input.anchored) return matchesAt(from) ? from : npos;
        const StartPlaces& starts = prog_.facts.starts;
        if (starts.pinned()) {
            // ^ or $ pins the one place a match can stand: no search.
            const std::size_t at = starts.next(text, from, last);
            return at != npos && matchesAt(at) ? at : npos;
        }
        for (std::size_t at = from;;) {
            const std::size_t hit = finder_->find(text, at);
            if (hit == npos || hit > last) return npos;
            if (checksHold(text, hit)) return hit;
            at = hit + 1;
        }
    }

private:
    // An assertion, or a short lookahead, `offset` bytes into the string.
    struct Check {
        std::size_t offset;
        Op op;
        bool negative = false;  // Lookahead
        std::size_t look = 0;   // Lookahead: its index in Chain::looks
    };
    struct Chain {
        std::string bytes;
        std::vector<Check> checks;
        std::vector<ShortLookahead> looks;
    };

    Literal(const Program& prog, Chain chain)
        : prog_(prog),
          chain_(std::move(chain)),
          finder_(std::make_unique<Prefilter>(std::vector<std::string>{chain_.bytes})) {}

    static bool chainOf(const Program& prog, Chain& chain) {
        if (!prog.facts.allPlacesKnown) return false;
        std::uint32_t pc = prog.start;
        for (;; pc = prog.insts[pc].next) {
            const Inst& in = prog.insts[pc];
            const std::size_t offset = chain.bytes.size();
            if (in.op == Op::Byte) {
                chain.bytes += static_cast<char>(in.arg);
            } else if (in.isAssertion()) {
                chain.checks.push_back(Check{offset, in.op});
            } else if (in.op == Op::SaveBegin || in.op == Op::SaveEnd) {
                // (Where the analysis puts it.)
            } else if (in.op == Op::Lookahead) {
                const ShortLookahead* look = shortLookahead(prog.facts, in.arg);
                if (!look || prog.facts.lookaheadBodies[in.arg].setsGroups) return false;
                chain.checks.push_back(Check{offset, Op::Lookahead, in.negative, chain.looks.size()});
                chain.looks.push_back(*look);
            } else {
                break;
            }
        }
        return prog.insts[pc].op == Op::Accept && !chain.bytes.empty();
    }

    bool checksHold(std::string_view text, std::size_t at) const {
        for (const Check& c : chain_.checks) {
            const bool holds =
                c.op == Op::Lookahead
                    ? shortBodyMatches(prog_.facts, chain_.looks[c.look], text, at + c.offset) != c.negative
                    : holdsAt(c.op, text, at + c.offset);
            if (!holds) return false;
        }
        return true;
    }

    const Program& prog_;
    Chain chain_;
    std::unique_ptr<Prefilter> finder_;
};

}  // namespace rx

#endif
