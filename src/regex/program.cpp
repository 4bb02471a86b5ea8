/*
 * Turns a compiled Program into a text listing for tests and debugging. A stack-driven depth-first
 * walk from `start` gives each reachable instruction a number from 1 up; a second pass then writes
 * one line per instruction in that order, naming jump targets by those numbers rather than by
 * their indices.
 */
#include "regex/program.h"

#include <algorithm>
#include <cstdio>

namespace rx {

namespace {

// Printable ASCII other than space and the quote is shown quoted, as 'a'; any other byte as hex,
// so 0x27 gives \x27 and 0x20 gives \x20.
std::string byteName(unsigned b) {
    if (b > 0x20 && b < 0x7F && b != '\'') return std::string("'") + static_cast<char>(b) + "'";
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", b);
    return buf;
}

}  // namespace

// Instructions are numbered here in the order a depth-first walk from the
// start meets them (branch before next), not by where the compiler put
// them, so a listing shows the layout and stays the same when only the
// order of emission changes. Unreachable instructions are left out.
std::string Program::dump() const {
    // Zero marks an instruction not yet visited; numbers are taken after push_back, so they start
    // at 1 and never collide with that mark.
    std::vector<std::uint32_t> number(insts.size(), 0);
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> todo = {start};
    while (!todo.empty()) {
        const std::uint32_t pc = todo.back();
        todo.pop_back();
        // Instruction 0 is the unused slot; skipping numbered ones makes loops through Repeat end.
        if (pc == 0 || number[pc] != 0) continue;
        order.push_back(pc);
        number[pc] = static_cast<std::uint32_t>(order.size());
        const Inst& in = insts[pc];
        if (in.op != Op::Accept && in.op != Op::LookEnd) todo.push_back(in.next);
        // Pushed after `next`, so it is popped first: the walk takes a branch before its next.
        if (in.op == Op::Alt || in.op == Op::Repeat || in.op == Op::Lookahead) todo.push_back(in.branch);
    }
    auto at = [&](std::uint32_t pc) { return std::to_string(number[pc]); };
    std::string out;
    for (std::uint32_t pc : order) {
        const Inst& in = insts[pc];
        out += at(pc) + ": ";
        switch (in.op) {
            case Op::Byte: out += "byte " + byteName(in.arg); break;
            // Only the number of bytes in the set is shown, not which bytes.
            case Op::Set: out += "set " + std::to_string(sets[in.arg].count()) + " bytes"; break;
            case Op::Alt: out += "alt " + at(in.branch) + " | " + at(in.next); break;
            case Op::Repeat:
                out += "repeat c" + std::to_string(in.arg) + (in.greedy ? " greedy" : " lazy") + " body " +
                       at(in.branch) + " exit " + at(in.next);
                break;
            case Op::SaveBegin: out += "save( " + std::to_string(in.arg); break;
            case Op::SaveEnd: out += "save) " + std::to_string(in.arg); break;
            case Op::TextBegin: out += "^"; break;
            case Op::TextEnd: out += "$"; break;
            case Op::WordBoundary: out += "\\b"; break;
            case Op::NotWordBoundary: out += "\\B"; break;
            case Op::UnicodeWordBoundary: out += "\\b(unicode)"; break;
            case Op::NotUnicodeWordBoundary: out += "\\B(unicode)"; break;
            case Op::Lookahead:
                out += std::string(in.negative ? "(?! " : "(?= ") + std::to_string(in.arg) + " body " +
                       at(in.branch);
                break;
            case Op::LookEnd: out += "lookend"; break;
            case Op::Backref: out += "backref " + std::to_string(in.arg); break;
            case Op::Accept: out += "accept"; break;
        }
        // Alt and Repeat already name both targets above; Accept and LookEnd have no next to
        // follow.
        const bool hasNext = in.op != Op::Accept && in.op != Op::LookEnd && in.op != Op::Alt && in.op != Op::Repeat;
        if (hasNext) out += " -> " + at(in.next);
        out += "\n";
    }
    return out;
}

}  // namespace rx
