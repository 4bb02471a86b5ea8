// The library's front door: a pattern (ECMAScript grammar over bytes)
// compiled into a Regex that answers searches (matcher.h). Construction
// throws PatternError, whose what() is a Czech reason, when the pattern is
// not valid; std::bad_alloc when memory runs out.
//
//   rx::Regex re(pattern);
//   rx::Cache cache;                 // one per text
//   rx::Captures groups(re.groupCount());
//   if (re.search({text, 0}, cache, groups)) ... groups[1] ...
//
// Or the whole replace-all loop at once: rx::replaceAll (replace.h).
#ifndef RX_REGEX_H
#define RX_REGEX_H

#include <memory>
#include <string_view>

#include "regex/error.h"
#include "regex/format.h"
#include "regex/matcher.h"
#include "regex/replace.h"
#include "regex/strategy.h"

namespace rx {

class Regex final : public Matcher {
public:
    // With a kind other than Auto, only that engine answers; EngineRefused
    // when it cannot run the pattern.
    explicit Regex(std::string_view pattern, EngineKind kind = EngineKind::Auto);
    ~Regex() override;
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    std::size_t groupCount() const override { return engine_->groupCount(); }
    bool search(const Input& input, Cache& cache, Captures& captures) const override {
        return engine_->search(input, cache, captures);
    }

    // The compiled program, for tests and tools that look inside.
    const Program& program() const { return programs_->forward; }

private:
    std::unique_ptr<Programs> programs_;  // the engine points into it
    std::unique_ptr<Matcher> engine_;
};

std::unique_ptr<Regex> compile(std::string_view pattern, EngineKind kind = EngineKind::Auto);

// Whether an engine chosen by name can run the pattern (which must be valid).
bool engineAccepts(std::string_view pattern, EngineKind kind);

}  // namespace rx

#endif
