#include "regex/regex.h"

#include "regex/compiler.h"
#include "regex/syntax/parser.h"
#include "regex/syntax/rewrite.h"

namespace rx {

namespace {

std::unique_ptr<Programs> compilePrograms(std::string_view pattern, EngineKind kind) {
    const Ast ast = parse(pattern);
    auto programs = std::make_unique<Programs>();
    programs->forward = compileAst(ast);
    // Reversed: for the DFA that reads backwards, and for the endings that
    // tell where no match can be.
    const bool reversed = kind == EngineKind::Dfa ||
                          (kind == EngineKind::Auto && !engineSupports(EngineKind::Literal, programs->forward) &&
                           !engineSupports(EngineKind::ClassRun, programs->forward));
    if (reversed) programs->reversed = compileAst(ast, true);
    InnerLiteral inner;
    if (kind == EngineKind::Auto && reversed && findInnerLiteral(ast, inner)) programs->inner = inner;
    const Facts& facts = programs->forward.facts;
    const bool longLookaheads = facts.shortLookaheads.size() < programs->forward.lookaheads;
    if (kind == EngineKind::Auto && reversed && longLookaheads && !programs->forward.hasBackrefs) {
        // A lookahead that ends the pattern is read as pattern: the places
        // where matches begin stay the same, and the search then tries only
        // places where a match is sure to begin.
        Ast consumed = ast;
        bool done = false;
        if (consumeEndingLookaheads(consumed)) {
            try {
                Program forward = compileAst(consumed);
                Program back = compileAst(consumed, true);
                // Nothing left taken to hold: the loose match is the
                // pattern's but for where it ends, which the shape may tell.
                SplitAtLookahead split;
                if (forward.facts.shortLookaheads.size() == forward.lookaheads &&
                    splitAtEndingLookahead(ast, consumed, split)) {
                    programs->looseSplit = split;
                    if (split.headFixed) {
                        try {
                            programs->looseStarts = compileAst(followedByAnything(consumed), true);
                        } catch (const PatternError&) {
                            // Past a limit: each search finds its own start.
                        }
                    }
                }
                programs->looseForward = withoutLongLookaheads(forward);
                programs->looseReversed = withoutLongLookaheads(back);
                done = true;
            } catch (const PatternError&) {
                // Past a limit once rewritten: the lookaheads taken to hold will do.
            }
        }
        if (!done) {
            programs->looseForward = withoutLongLookaheads(programs->forward);
            programs->looseReversed = withoutLongLookaheads(programs->reversed);
        }
    }
    return programs;
}

}  // namespace

Regex::Regex(std::string_view pattern, EngineKind kind)
    : programs_(compilePrograms(pattern, kind)), engine_(makeEngine(kind, *programs_)) {}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::unique_ptr<Regex> compile(std::string_view pattern, EngineKind kind) {
    return std::make_unique<Regex>(pattern, kind);
}

bool engineAccepts(std::string_view pattern, EngineKind kind) {
    return engineSupports(kind, compileAst(parse(pattern)));
}

}  // namespace rx
