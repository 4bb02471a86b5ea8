// The strategy layer: parse, compile, and pick the engine for the pattern.
//   - backreferences: only the backtracker can match them;
//   - everything else: the Pike VM, linear in the text.
#include "regex/regex.h"

#include "regex/backtrack.h"
#include "regex/compiler.h"
#include "regex/pikevm.h"
#include "regex/syntax/parser.h"

namespace rx {

namespace {

class Engine final : public Matcher {
public:
    Engine(Program prog, EngineKind kind) : prog_(std::move(prog)) {
        if (prog_.hasBackrefs || kind == EngineKind::Backtracker)
            backtracker_ = std::make_unique<Backtracker>(prog_);
        else pike_ = std::make_unique<PikeVM>(prog_);
    }

    std::size_t groupCount() const override { return prog_.groups; }
    void setGroupsNeeded(bool needed) override { groupsNeeded_ = needed; }

    bool search(std::string_view text, std::size_t from, SearchMode mode, std::vector<Span>& groups) override {
        const bool atStart = mode == SearchMode::NonEmptyAtStart;
        if (backtracker_) return backtracker_->search(text, from, atStart, atStart, groups);
        return pike_->search(text, from, atStart, atStart, groupsNeeded_, groups);
    }

private:
    const Program prog_;  // the engines keep a reference to it
    std::unique_ptr<PikeVM> pike_;
    std::unique_ptr<Backtracker> backtracker_;
    bool groupsNeeded_ = true;
};

}  // namespace

std::unique_ptr<Matcher> compile(std::string_view pattern, EngineKind kind) {
    return std::make_unique<Engine>(compileAst(parse(pattern)), kind);
}

}  // namespace rx
