/*
 * Builds a Regex by handing the pattern to a Plan and keeping a pointer to the plan's matcher,
 * which every search goes through. The Plan sits behind a unique_ptr, so its address stays the
 * same when a Regex is moved, and the moved matcher_ pointer stays valid.
 */
#include "regex/regex.h"

namespace rx {

Regex::Regex(std::string_view pattern, const SyntaxOptions& options)
    : plan_(std::make_unique<Plan>(pattern, options)), matcher_(&plan_->matcher()) {}

// An empty name leaves the choice to the plan. Otherwise engineNamed runs before any plan is built
// and throws std::invalid_argument for an unknown name.
Regex::Regex(std::string_view pattern, std::string_view engine, const SyntaxOptions& options)
    : plan_(engine.empty() ? std::make_unique<Plan>(pattern, options)
                           : std::make_unique<Plan>(pattern, engineNamed(engine), options)),
      matcher_(&plan_->matcher()) {}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::unique_ptr<Regex> compile(std::string_view pattern, std::string_view engine, const SyntaxOptions& options) {
    return std::make_unique<Regex>(pattern, engine, options);
}

bool engineAccepts(std::string_view pattern, std::string_view engine, const SyntaxOptions& options) {
    // Builds a full plan and throws it away. Only EngineRefused turns into false; any other
    // exception passes through.
    try {
        Plan plan(pattern, engineNamed(engine), options);
        return true;
    } catch (const EngineRefused&) {
        return false;
    }
}

}  // namespace rx
