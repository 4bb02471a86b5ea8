// Patterns that are plain byte strings need no automaton: their matches are
// found with memmem. A program qualifies when its only way from the start is
// a chain of single-byte instructions ending in Accept (no groups, no
// assertions, no choices; groups under a repeat of zero leave none behind,
// and are reported unset); the empty pattern does not.
#ifndef RX_LITERAL_H
#define RX_LITERAL_H

#include <cstring>
#include <string>
#include <string_view>

#include "regex/matcher.h"
#include "regex/program.h"

namespace rx {

class Literal final : public Matcher {
public:
    explicit Literal(const Program& prog) : groups_(prog.groups), bytes_(bytesOf(prog)) {}

    static bool supports(const Program& prog) { return !bytesOf(prog).empty(); }

    std::size_t groupCount() const override { return groups_; }

    bool search(const Input& input, Cache&, Captures& captures) const override {
        const std::size_t at = find(input);
        if (at == npos) return false;
        captures.clear();
        captures[0] = Span{at, at + bytes_.size()};
        return true;
    }

    // The first occurrence that `input` allows, or npos. Never empty, so
    // nonEmptyAtStart changes nothing.
    std::size_t find(const Input& input) const {
        const std::string_view text = input.text;
        const std::size_t from = input.from;
        if (from > text.size() || text.size() - from < bytes_.size()) return npos;
        if (input.anchored) return text.compare(from, bytes_.size(), bytes_) == 0 ? from : npos;
        const void* hit = ::memmem(text.data() + from, text.size() - from, bytes_.data(), bytes_.size());
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : npos;
    }

private:
    static std::string bytesOf(const Program& prog) {
        std::string bytes;
        std::uint32_t pc = prog.start;
        while (prog.insts[pc].op == Op::Byte) {
            bytes += static_cast<char>(prog.insts[pc].arg);
            pc = prog.insts[pc].next;
        }
        return prog.insts[pc].op == Op::Accept ? bytes : std::string();
    }

    std::size_t groups_;
    std::string bytes_;
};

}  // namespace rx

#endif
