/*
 * Prints, for each rule that compiles, its file, pattern line and shown pattern, then its search
 * plan indented beneath.
 */
#include "Plans.h"

#include <memory>

#include "CompiledRule.h"
#include "Wording.h"

void printPlans(std::ostream& out, const std::vector<PreviewRule>& rules) {
    for (const PreviewRule& p : rules) {
        std::string reason;
        const std::unique_ptr<CompiledRule> compiled = CompiledRule::tryCompile(p.rule, reason);
        if (!compiled) continue;  // reported with the checks
        std::string plan = compiled->plan();
        // Each line feed becomes "; ", keeping the plan on one output line.
        for (std::size_t at = plan.find('\n'); at != std::string::npos; at = plan.find('\n', at)) plan.replace(at, 1, "; ");
        out << p.path << ':' << p.rule.patternLine << ": " << shown(p.rule.pattern, false) << "\n    " << plan << '\n';
    }
}
