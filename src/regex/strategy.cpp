#include "regex/strategy.h"

#include <optional>

#include "regex/backtrack.h"
#include "regex/dfa.h"
#include "regex/error.h"
#include "regex/literal.h"
#include "regex/pikevm.h"

namespace rx {

namespace {

class Strategy final : public Matcher {
public:
    explicit Strategy(const Programs& p) : prog_(p.forward) {
        if (prog_.hasBackrefs) {
            backtracker_.emplace(prog_);
            return;
        }
        pike_.emplace(prog_);
        if (Literal::supports(prog_)) literal_.emplace(prog_);
        else if (Dfa::supports(prog_)) dfa_.emplace(p.forward, p.reversed);
    }

    std::size_t groupCount() const override { return prog_.groups; }

    bool search(const Input& input, Cache& cache, Captures& captures) const override {
        if (backtracker_) return backtracker_->search(input, cache, captures);
        if (literal_) return literal_->search(input, cache, captures);
        if (dfa_) {
            Span match;
            if (const std::optional<bool> found = dfa_->find(input, cache, match)) {
                if (!*found) return false;
                if (!captures.wantsGroups()) {
                    captures.clear();
                    captures[0] = match;
                    return true;
                }
                Input at = input;
                at.from = match.begin;
                at.nonEmptyAtStart = input.nonEmptyAtStart && match.begin == input.from;
                return pike_->searchEndingAt(at, match.end, cache, captures);
            }
        }
        return pike_->search(input, cache, captures);
    }

private:
    const Program& prog_;
    std::optional<Backtracker> backtracker_;
    std::optional<PikeVM> pike_;
    std::optional<Literal> literal_;
    std::optional<Dfa> dfa_;
};

}  // namespace

bool engineSupports(EngineKind kind, const Program& prog) {
    switch (kind) {
        case EngineKind::Auto: return true;
        case EngineKind::Literal: return Literal::supports(prog);
        case EngineKind::Dfa: return Dfa::supports(prog);
        case EngineKind::PikeVM: return PikeVM::supports(prog);
        case EngineKind::Backtracker: return Backtracker::supports(prog);
    }
    return false;
}

std::unique_ptr<Matcher> makeEngine(EngineKind kind, const Programs& p) {
    if (!engineSupports(kind, p.forward)) throw EngineRefused("the chosen engine cannot run this pattern");
    switch (kind) {
        case EngineKind::Auto: return std::make_unique<Strategy>(p);
        case EngineKind::Literal: return std::make_unique<Literal>(p.forward);
        case EngineKind::Dfa: return std::make_unique<Dfa>(p.forward, p.reversed);
        case EngineKind::PikeVM: return std::make_unique<PikeVM>(p.forward);
        case EngineKind::Backtracker: return std::make_unique<Backtracker>(p.forward);
    }
    return nullptr;
}

}  // namespace rx
