// Syntax tree -> Program. Works with an explicit task stack, so neither deep
// nesting nor long chains of copies recurse. Throws PatternError (Czech
// reason) when the program would grow past kMaxProgramSize or lookaheads
// nest deeper than kMaxLookaheadDepth.
#ifndef RX_COMPILER_H
#define RX_COMPILER_H

#include "regex/program.h"
#include "regex/syntax/ast.h"

namespace rx {

// With `reversed`, every sequence is laid out back to front: the program then
// matches the reversed strings, for searching backwards from a match's end.
Program compileAst(const Ast& ast, bool reversed = false);

// The program with every lookahead that is not short (analysis.h) taken to
// hold: it matches wherever the program does, and perhaps elsewhere too, so
// an automaton over it finds the places where the program's matches can be.
Program withoutLongLookaheads(const Program& prog);

}  // namespace rx

#endif
