/*
 * Wraps the regular-expression library for one rule. tryCompile compiles the pattern with the
 * rule's Unicode option and parses the replacement against the pattern's groups, turning a pattern
 * error into a reason string; compile adds the Czech report. apply runs one replace-all pass from
 * the document into the scratch string and swaps the two on a match. Relay passes each change and
 * the search counts on to an optional observer.
 */
#include "CompiledRule.h"

#include <optional>

#include "Global.h"
#include "TextBuffer.h"
#include "regex/regex.h"
#include "regex/syntax/utf8.h"

// Holds the library's types so that the header names none of them.
struct CompiledRule::Parts {
    std::unique_ptr<rx::Regex> matcher;
    rx::Format format;
};

namespace {

// Passes the library's changes on in the tool's terms.
class Relay : public rx::ReplaceObserver {
public:
    explicit Relay(ReplacementObserver& to) : to_(to) {}
    void onChange(const rx::Change& c) override {
        to_.onReplacement(Replacement{c.begin, c.end, c.outBegin, c.outEnd});
    }
    void onCounts(const rx::Counts& counts) override { to_.onSearchNotes(rx::Plan::describeCounts(counts)); }

private:
    ReplacementObserver& to_;
};

}  // namespace

CompiledRule::CompiledRule(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

CompiledRule::~CompiledRule() = default;

std::unique_ptr<CompiledRule> CompiledRule::tryCompile(const Rule& rule, std::string& reason) {
    std::unique_ptr<rx::Regex> re;
    try {
        re = rx::compile(rule.pattern, {}, rx::SyntaxOptions{.unicode = rule.unicode});
    } catch (const rx::PatternError& error) {
        reason = error.what();
        return nullptr;
    }
    // The replacement is parsed against the matcher's group count, which counts group 0 (see
    // groupCount()).
    rx::Format format(rule.replacement, re->groupCount());
    return std::unique_ptr<CompiledRule>(
        new CompiledRule(std::make_unique<Parts>(Parts{std::move(re), std::move(format)})));
}

std::unique_ptr<CompiledRule> CompiledRule::compile(const Rule& rule,
                                                    const std::string& replacementsPath) {
    std::string reason;
    std::unique_ptr<CompiledRule> compiled = tryCompile(rule, reason);
    if (!compiled) reportInvalid(rule, replacementsPath, reason);
    return compiled;
}

void CompiledRule::reportInvalid(const Rule& rule, const std::string& replacementsPath,
                                 const std::string& reason) {
    Global::err(1) << "Neplatný regulární výraz na řádku " << std::to_string(rule.patternLine)
                   << " souboru " << replacementsPath << ": " << reason << std::endl;
}

bool CompiledRule::apply(std::string& outDoc, std::string& rewritten, ReplacementObserver* observer,
                         RuleMemory* memory) const {
    // The output buffer is made as the document's own, and only once a
    // match is found: a rule that changes nothing costs no buffer.
    std::optional<Relay> relay;
    if (observer) relay.emplace(*observer);
    rx::ReplaceObserver* relayed = relay ? &*relay : nullptr;
    // Without a RuleMemory, each call gets an empty cache and learns nothing for later documents;
    // the compiled rule itself is never written.
    rx::Cache fresh;
    rx::Cache& cache = memory ? *memory->cache_ : fresh;
    // On false no swap happens, so outDoc keeps the text it came with.
    if (!rx::replaceAll(outDoc, *parts_->matcher, parts_->format, rewritten, cache, relayed, reserveText))
        return false;
    // outDoc now holds the result; rewritten keeps the old storage for the next rule to reuse.
    outDoc.swap(rewritten);
    return true;
}

RuleMemory::RuleMemory() : cache_(std::make_unique<rx::Cache>()) {}
RuleMemory::~RuleMemory() = default;
RuleMemory::RuleMemory(RuleMemory&&) noexcept = default;
RuleMemory& RuleMemory::operator=(RuleMemory&&) noexcept = default;

// The library counts group 0, so a pattern with two capturing groups reports 3 there and 2 here.
std::size_t CompiledRule::groupCount() const { return parts_->matcher->groupCount() - 1; }

std::string CompiledRule::plan() const { return parts_->matcher->plan().summary(); }

std::size_t CompiledRule::firstInvalidUtf8(std::string_view text) { return rx::utf8::firstInvalid(text); }

std::string CompiledRule::placeOf(std::string_view text, std::size_t offset) {
    const rx::utf8::Place place = rx::utf8::placeOf(text, offset);
    return "řádek " + std::to_string(place.line) + ", bajt " + std::to_string(place.byte);
}
