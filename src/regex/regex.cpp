// The strategy layer: parse, compile, and pick the engines for the pattern.
//   - a plain byte string: memmem;
//   - backreferences: only the backtracker can match them;
//   - lookaheads: the Pike VM, linear in the text;
//   - everything else: the forward DFA finds where the first match ends,
//     the reverse DFA where it starts, and the Pike VM, run on that span
//     alone, fills in the groups when the replacement uses any. Should a DFA
//     run out of cache, the Pike VM does the whole search.
#include "regex/regex.h"

#include <optional>

#include "regex/backtrack.h"
#include "regex/compiler.h"
#include "regex/dfa.h"
#include "regex/literal.h"
#include "regex/pikevm.h"
#include "regex/syntax/parser.h"

namespace rx {

namespace {

class Engine final : public Matcher {
public:
    Engine(const Ast& ast, EngineKind kind) : prog_(compileAst(ast)) {
        if (prog_.hasBackrefs || kind == EngineKind::Backtracker) {
            backtracker_ = std::make_unique<Backtracker>(prog_);
            return;
        }
        pike_ = std::make_unique<PikeVM>(prog_);
        if (kind == EngineKind::Auto) literal_ = LiteralSearcher::of(prog_);
        if (kind == EngineKind::Auto && !literal_ && LazyDfa::supports(prog_)) {
            reversed_ = compileAst(ast, true);
            forward_ = std::make_unique<LazyDfa>(prog_, LazyDfa::Direction::Forward);
            reverse_ = std::make_unique<LazyDfa>(reversed_, LazyDfa::Direction::Reverse);
        }
    }

    std::size_t groupCount() const override { return prog_.groups; }
    void setGroupsNeeded(bool needed) override { groupsNeeded_ = needed; }
    void newText() override {
        if (pike_) pike_->newText();
    }

    bool search(std::string_view text, std::size_t from, SearchMode mode, std::vector<Span>& groups) override {
        const bool atStart = mode == SearchMode::NonEmptyAtStart;
        if (backtracker_) return backtracker_->search(text, from, atStart, atStart, groups);
        if (literal_) {
            const std::size_t at = literal_->find(text, from, atStart);
            if (at == npos) return false;
            if (groups.size() != 1) groups.assign(1, Span{});
            groups[0] = Span{at, at + literal_->size()};
            return true;
        }
        if (forward_) {
            if (const std::optional<bool> found = dfaSearch(text, from, atStart, groups)) return *found;
        }
        return pike_->search(text, from, atStart, atStart, groupsNeeded_, groups);
    }

private:
    // The search with the two DFAs; nullopt when one of them ran out of
    // cache and the Pike VM should do it instead.
    std::optional<bool> dfaSearch(std::string_view text, std::size_t from, bool atStart, std::vector<Span>& groups) {
        std::size_t start = from;
        std::size_t end = npos;
        // A match at `from` itself is the leftmost there can be: an anchored
        // scan finds its end and no reverse scan is needed (a match spanning
        // the rest of the text is read once, not twice). That scan reads no
        // further than the unanchored one would; it is skipped where the byte
        // at `from` cannot begin a match. Otherwise the unanchored scan finds
        // the end and the reverse one the start.
        const bool mayBeginHere = atStart || prog_.mayBeEmpty ||
                                  (from < text.size() && prog_.firstBytes.contains(static_cast<unsigned char>(text[from])));
        if (mayBeginHere && !forward_->findEnd(text, from, true, atStart, end)) return std::nullopt;
        if (end == npos && !atStart) {
            if (!forward_->findEnd(text, from, false, false, end)) return std::nullopt;
            if (end != npos && !reverse_->findStart(text, end, from, start)) return std::nullopt;
        }
        if (end == npos) return false;
        if (groupsNeeded_ && prog_.groups > 1) return pike_->search(text, start, true, atStart, true, groups);
        // Only group 0 is read: the others may keep stale values.
        if (groups.size() != prog_.groups) groups.assign(prog_.groups, Span{});
        groups[0] = Span{start, end};
        return true;
    }

    // The engines keep references to these two.
    const Program prog_;
    Program reversed_;
    std::unique_ptr<PikeVM> pike_;
    std::optional<LiteralSearcher> literal_;
    std::unique_ptr<LazyDfa> forward_;
    std::unique_ptr<LazyDfa> reverse_;
    std::unique_ptr<Backtracker> backtracker_;
    bool groupsNeeded_ = true;
};

}  // namespace

std::unique_ptr<Matcher> compile(std::string_view pattern, EngineKind kind) {
    return std::make_unique<Engine>(parse(pattern), kind);
}

}  // namespace rx
