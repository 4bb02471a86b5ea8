// A pattern compiled in Unicode mode (rx::SyntaxOptions::unicode) and
// answered by one engine named by kind, or by the library's choice (Auto),
// through the same Programs and makeEngine() that rx::Regex uses. Until
// rx::Regex takes syntax options, this is how the tests reach the engines
// in that mode; only the loose programs for long lookaheads are left out
// (Auto then answers such patterns with an exact engine).
#ifndef PREPIS_TEST_UNICODE_REGEX_H
#define PREPIS_TEST_UNICODE_REGEX_H

#include <memory>
#include <string>
#include <string_view>

#include "regex/regex.h"

namespace unicode_test {

class UnicodeRegex final : public rx::Matcher {
public:
    // Throws rx::PatternError, or rx::EngineRefused for an engine that
    // cannot run the pattern.
    explicit UnicodeRegex(std::string_view pattern, rx::EngineKind kind = rx::EngineKind::Auto);

    std::size_t groupCount() const override { return engine_->groupCount(); }
    bool search(const rx::Input& input, rx::Cache& cache, rx::Captures& captures) const override {
        return engine_->search(input, cache, captures);
    }
    const rx::Program& program() const { return programs_->forward; }

private:
    std::unique_ptr<rx::Programs> programs_;
    std::unique_ptr<rx::Matcher> engine_;
};

// Every engine by name, the library's choice first.
inline constexpr rx::EngineKind kEngines[] = {rx::EngineKind::Auto,   rx::EngineKind::Literal,
                                              rx::EngineKind::ClassRun, rx::EngineKind::Dfa,
                                              rx::EngineKind::PikeVM, rx::EngineKind::BoundedBacktracker,
                                              rx::EngineKind::Backtracker};
const char* kindName(rx::EngineKind kind);

// The replace-all loop over the whole text with one engine.
std::string replaceAll(std::string_view pattern, rx::EngineKind kind, std::string_view text,
                       std::string_view replacement);

}  // namespace unicode_test

#endif
