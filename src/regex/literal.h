// Patterns that are plain byte strings need no automaton: their matches are
// found with memmem. A program qualifies when its only way from the start is
// a chain of single-byte instructions ending in Accept (no groups, no
// assertions, no choices); the empty pattern does not.
#ifndef RX_LITERAL_H
#define RX_LITERAL_H

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "regex/program.h"

namespace rx {

class LiteralSearcher {
public:
    static std::optional<LiteralSearcher> of(const Program& prog) {
        std::string bytes;
        std::uint32_t pc = prog.start;
        while (prog.insts[pc].op == Op::Byte) {
            bytes += static_cast<char>(prog.insts[pc].arg);
            pc = prog.insts[pc].next;
        }
        if (prog.insts[pc].op != Op::Accept || bytes.empty()) return std::nullopt;
        return LiteralSearcher(std::move(bytes));
    }

    // The first occurrence at or after `from`, or only at `from` when
    // anchored; npos when there is none.
    std::size_t find(std::string_view text, std::size_t from, bool anchored) const {
        if (from > text.size() || text.size() - from < bytes_.size()) return npos_;
        if (anchored) return text.compare(from, bytes_.size(), bytes_) == 0 ? from : npos_;
        const void* hit = ::memmem(text.data() + from, text.size() - from, bytes_.data(), bytes_.size());
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : npos_;
    }

    std::size_t size() const { return bytes_.size(); }

private:
    explicit LiteralSearcher(std::string bytes) : bytes_(std::move(bytes)) {}
    static constexpr std::size_t npos_ = static_cast<std::size_t>(-1);
    std::string bytes_;
};

}  // namespace rx

#endif
