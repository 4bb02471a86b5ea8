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
// Or the whole replace-all loop at once: rx::replaceAll (replace.h). What
// the library decided for a pattern, and why: explain() (plan.h).
#ifndef RX_REGEX_H
#define RX_REGEX_H

#include <memory>
#include <string>
#include <string_view>

#include "regex/error.h"
#include "regex/format.h"
#include "regex/matcher.h"
#include "regex/plan.h"
#include "regex/registry.h"
#include "regex/replace.h"

namespace rx {

class Regex final : public Matcher {
public:
    // `options`: the syntax read (syntax/parser.h: the Unicode mode).
    explicit Regex(std::string_view pattern, const SyntaxOptions& options = {});
    // Only the engine of that name (registry.h) answers; EngineRefused when
    // it cannot run the pattern. An empty name: the plan's own choice.
    Regex(std::string_view pattern, std::string_view engine, const SyntaxOptions& options = {});
    ~Regex() override;
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    std::size_t groupCount() const override { return plan_->programs().forward.groups; }
    bool search(const Input& input, Cache& cache, Captures& captures) const override {
        return matcher_->search(input, cache, captures);
    }

    // The compiled program, for tests and tools that look inside.
    const Program& program() const { return plan_->programs().forward; }
    const Plan& plan() const { return *plan_; }
    // The plan in words (Czech): every part considered and why.
    std::string explain() const { return plan_->describe(); }

private:
    std::unique_ptr<Plan> plan_;
    const Matcher* matcher_;  // the plan's, read at every search
};

std::unique_ptr<Regex> compile(std::string_view pattern, std::string_view engine = {},
                               const SyntaxOptions& options = {});

// Whether an engine chosen by name can run the pattern (which must be valid).
bool engineAccepts(std::string_view pattern, std::string_view engine, const SyntaxOptions& options = {});

}  // namespace rx

#endif
