// Patterns that are a plain byte string, with perhaps ^ $ \b \B at fixed
// places in it (`\bslovo\b`, the whole-word rule), need no automaton: every
// match is the string, so the first place it stands where the assertions
// hold is the match. The places are found as the prefilter finds one string
// (its two rarest bytes, many places at a time), and each is checked in
// constant time, so a search is linear however often the string stands
// where an assertion fails. A program qualifies when its only way from the
// start is a chain of single-byte instructions and those assertions ending
// in Accept, with at least one byte (no groups, no choices; groups under a
// repeat of zero leave none behind, and are reported unset). A match is
// never empty, so nonEmptyAtStart changes nothing.
#ifndef RX_LITERAL_H
#define RX_LITERAL_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "regex/look.h"
#include "regex/matcher.h"
#include "regex/prefilter.h"
#include "regex/program.h"

namespace rx {

class Literal final : public Matcher {
public:
    explicit Literal(const Program& prog) : groups_(prog.groups) {
        chainOf(prog, bytes_, checks_);
        finder_ = std::make_unique<Prefilter>(std::vector<std::string>{bytes_});
    }

    static bool supports(const Program& prog) {
        std::string bytes;
        std::vector<Check> checks;
        return chainOf(prog, bytes, checks);
    }

    std::size_t groupCount() const override { return groups_; }

    bool search(const Input& input, Cache&, Captures& captures) const override {
        const std::size_t at = find(input);
        if (at == npos) return false;
        captures.clear();
        captures[0] = Span{at, at + bytes_.size()};
        return true;
    }

    // The first match that `input` allows, or npos.
    std::size_t find(const Input& input) const {
        const std::string_view text = input.text;
        const std::size_t from = input.from;
        if (from > text.size() || text.size() - from < bytes_.size()) return npos;
        if (input.anchored) return text.compare(from, bytes_.size(), bytes_) == 0 && checksHold(text, from) ? from : npos;
        for (std::size_t at = from;;) {
            const std::size_t hit = finder_->find(text, at);
            if (hit == npos || checksHold(text, hit)) return hit;
            at = hit + 1;
        }
    }

private:
    // An assertion `offset` bytes into the string.
    struct Check {
        std::size_t offset;
        Op op;
    };

    static bool chainOf(const Program& prog, std::string& bytes, std::vector<Check>& checks) {
        std::uint32_t pc = prog.start;
        for (;; pc = prog.insts[pc].next) {
            const Inst& in = prog.insts[pc];
            if (in.op == Op::Byte) bytes += static_cast<char>(in.arg);
            else if (in.isAssertion()) checks.push_back(Check{bytes.size(), in.op});
            else break;
        }
        return prog.insts[pc].op == Op::Accept && !bytes.empty();
    }

    bool checksHold(std::string_view text, std::size_t at) const {
        for (const Check& c : checks_)
            if (!holdsAt(c.op, text, at + c.offset)) return false;
        return true;
    }

    std::size_t groups_;
    std::string bytes_;
    std::vector<Check> checks_;
    std::unique_ptr<Prefilter> finder_;
};

}  // namespace rx

#endif
