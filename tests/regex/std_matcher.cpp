#include "regex/std_matcher.h"

#include <memory>
#include <regex>

#include "regex/error.h"

namespace rx {

namespace {

const char* czechReason(std::regex_constants::error_type code) {
    namespace ec = std::regex_constants;
    switch (code) {
        case ec::error_collate: return "neplatný název znaku v hranatých závorkách";
        case ec::error_ctype: return "neznámá třída znaků";
        case ec::error_escape: return "neplatná sekvence se zpětným lomítkem";
        case ec::error_backref: return "neplatný zpětný odkaz";
        case ec::error_brack: return "neuzavřená hranatá závorka";
        case ec::error_paren: return "nespárovaná kulatá závorka";
        case ec::error_brace: return "neuzavřená složená závorka";
        case ec::error_badbrace: return "neplatný počet opakování ve složených závorkách";
        case ec::error_range: return "neplatný rozsah znaků";
        case ec::error_space: return "výraz je příliš velký";
        case ec::error_badrepeat: return "opakování nemá co opakovat";
        case ec::error_complexity: return "výraz je příliš složitý";
        case ec::error_stack: return "na vyhodnocení výrazu nestačí paměť";
        default: return "nepodporovaná konstrukce";
    }
}

// Where std::regex_iterator stands in one text: it adds match_prev_avail
// to its flags only when it first searches past its first match.
struct IteratorState : Scratch {
    bool pastFirstMatch = false;
};

class StdMatcher final : public Matcher {
public:
    StdMatcher(std::string_view pattern, StdRetry retry)
        : re_(pattern.begin(), pattern.end(), std::regex::ECMAScript), retry_(retry) {}

    std::size_t groupCount() const override { return re_.mark_count() + 1; }

    // match_not_null alone would refuse empty matches anywhere, so an
    // unanchored search that may not be empty at its start is not offered.
    bool search(const Input& input, Cache& cache, Captures& groups) const override {
        namespace rc = std::regex_constants;
        // (The oracle is a cache's only user: its one slot is the first.)
        auto& state = cache.get(Slot<IteratorState>{0}, [] { return std::make_unique<IteratorState>(); });
        // The replace loop's searches after its first: a retry (non-empty,
        // anchored) right after an empty match, or a search further on.
        bool previousByte = input.from > 0;
        if (!input.nonEmptyAtStart) {
            state.pastFirstMatch = state.pastFirstMatch || input.from > 0;
        } else if (retry_ == StdRetry::AsLibstdcxx) {
            previousByte = previousByte && state.pastFirstMatch;
        }
        rc::match_flag_type flags = rc::match_default;
        if (previousByte) flags |= rc::match_prev_avail;
        if (input.anchored) flags |= rc::match_continuous;
        if (input.nonEmptyAtStart) flags |= rc::match_not_null;
        std::cmatch m;
        const char* base = input.text.data();
        if (!std::regex_search(base + input.from, base + input.text.size(), m, re_, flags)) return false;
        groups.clear();
        for (std::size_t i = 0; i < m.size() && i < groups.size(); ++i) {
            if (m[i].matched) {
                groups[i] = {static_cast<std::size_t>(m[i].first - base),
                             static_cast<std::size_t>(m[i].second - base)};
            }
        }
        return true;
    }

private:
    std::regex re_;
    StdRetry retry_;
};

}  // namespace

std::unique_ptr<Matcher> compileStd(std::string_view pattern, StdRetry retry) {
    try {
        return std::make_unique<StdMatcher>(pattern, retry);
    } catch (const std::regex_error& e) {
        throw PatternError(czechReason(e.code()));
    }
}

}  // namespace rx
