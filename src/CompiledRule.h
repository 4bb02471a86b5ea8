// One rule made ready to run: its pattern compiled, its replacement parsed.
// The tool's only door into the regular-expression library's matching and
// replacing, so that a change of the library's interface is met here.
#ifndef PREPIS_COMPILEDRULE_H
#define PREPIS_COMPILEDRULE_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "RulesReader.h"

// One replacement a rule made: the match [begin, end) of the text it was
// given, and [outBegin, outEnd) where the expansion stands in its result.
struct Replacement {
    std::size_t begin;
    std::size_t end;
    std::size_t outBegin;
    std::size_t outEnd;
};

// Told of each replacement, in order, as a rule runs; and, once it has
// run, of what its searches did beyond their plan's plain path (Czech
// lines, empty when nothing of note happened).
class ReplacementObserver {
public:
    virtual ~ReplacementObserver() = default;
    virtual void onReplacement(const Replacement& replacement) = 0;
    virtual void onSearchNotes(const std::string&) {}
};

namespace rx {
class Cache;
}

// What one rule's searches built that holds for any text (automaton
// states), kept by a caller that runs the rule over many documents, one
// document at a time: one per rule and thread.
class RuleMemory {
public:
    RuleMemory();
    ~RuleMemory();
    RuleMemory(RuleMemory&&) noexcept;
    RuleMemory& operator=(RuleMemory&&) noexcept;

private:
    friend class CompiledRule;
    std::unique_ptr<rx::Cache> cache_;
};

class CompiledRule {
public:
    ~CompiledRule();
    CompiledRule(const CompiledRule&) = delete;
    CompiledRule& operator=(const CompiledRule&) = delete;

    // The compiled rule, or nullptr with `reason` (a short Czech phrase) when
    // the pattern is not valid. Throws std::bad_alloc when memory runs out.
    static std::unique_ptr<CompiledRule> tryCompile(const Rule& rule, std::string& reason);
    // The same, reporting an invalid pattern as prepis does:
    // "Neplatný regulární výraz na řádku N souboru PATH: REASON".
    static std::unique_ptr<CompiledRule> compile(const Rule& rule, const std::string& replacementsPath);
    // That report alone, for a caller that must tidy up before it.
    static void reportInvalid(const Rule& rule, const std::string& replacementsPath,
                              const std::string& reason);

    // Rewrites outDoc with every match replaced; false when there was no
    // match (outDoc stands as it was). `rewritten` is scratch storage: the
    // two strings trade places, and each keeps its storage for the next
    // rule, so at most two copies of the document are ever held. A compiled
    // rule is not changed by a run: threads may apply one at once, each
    // with its own strings (every search keeps what it learns in a cache of
    // its own).
    // `memory`, where given, keeps what the searches built for the next
    // document this rule runs over.
    bool apply(std::string& outDoc, std::string& rewritten, ReplacementObserver* observer = nullptr,
               RuleMemory* memory = nullptr) const;

    // In the Unicode mode (Rule::unicode): the offset of the first byte of
    // `text` that is not part of valid UTF-8, or npos when it is all valid.
    static std::size_t firstInvalidUtf8(std::string_view text);
    // "řádek L, bajt B" (each counted from 1) of that offset, for messages.
    static std::string placeOf(std::string_view text, std::size_t offset);

    // Capturing groups of the pattern, group 0 not counted.
    std::size_t groupCount() const;

    // How the rule is searched for, in a line or two (Czech): the engine
    // that answers and what it looks for.
    std::string plan() const;

private:
    struct Parts;
    explicit CompiledRule(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

#endif
