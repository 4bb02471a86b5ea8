/*
 * Builds Unicode-mode regexes for the tests. The pattern is parsed once, and both a forward and a
 * reversed program are compiled from the same tree into a heap-held Programs. Only a kind that can
 * run the forward program gets an engine; any other kind throws EngineRefused. replaceAll compiles
 * a pattern this way and runs the library's replace loop over the whole text.
 */
#include "regex/unicode/unicode_regex.h"

#include "regex/compiler.h"
#include "regex/syntax/parser.h"

namespace unicode_test {

UnicodeRegex::UnicodeRegex(std::string_view pattern, rx::EngineKind kind) : programs_(std::make_unique<rx::Programs>()) {
    const rx::Ast ast = rx::parse(pattern, rx::SyntaxOptions{.unicode = true});
    programs_->forward = rx::compileAst(ast);
    programs_->reversed = rx::compileAst(ast, true);
    if (!rx::engineSupports(kind, programs_->forward)) throw rx::EngineRefused("the engine cannot run the pattern");
    engine_ = rx::makeEngine(kind, *programs_);
}

const char* kindName(rx::EngineKind kind) {
    switch (kind) {
        case rx::EngineKind::Auto: return "auto";
        case rx::EngineKind::Literal: return "literal";
        case rx::EngineKind::ClassRun: return "classrun";
        case rx::EngineKind::Dfa: return "dfa";
        case rx::EngineKind::PikeVM: return "pikevm";
        case rx::EngineKind::BoundedBacktracker: return "bounded";
        case rx::EngineKind::Backtracker: return "backtracker";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

std::string replaceAll(std::string_view pattern, rx::EngineKind kind, std::string_view text,
                       std::string_view replacement) {
    const UnicodeRegex re(pattern, kind);
    return rx::replaceAll(text, re, replacement);
}

}  // namespace unicode_test
