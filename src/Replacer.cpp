/*
 * Runs prepis's three steps in order: read with line feeds dropped, rewrite by the rules, write.
 * It stops at the first step that fails. The rule phase reads rules from RulesFile and compiles
 * and applies each one as soon as it is read, so a bad pattern stops the run after the earlier
 * rules have already rewritten the text.
 */
#include "Replacer.h"

#include <memory>
#include <new>

#include "CompiledRule.h"
#include "Document.h"
#include "Global.h"
#include "RulesFile.h"

Replacer::Replacer() {}

Replacer::Replacer(const Replacer&) {}

Replacer::~Replacer() {}

// Replacer holds no state, so assignment has nothing to copy.
Replacer& Replacer::operator=(const Replacer& rhs) {
    if (this == &rhs) return *this;
    return *this;
}

bool Replacer::replace(std::string inDocPath, std::string outDocPath, std::string replacementsPath) {
    // The file whose phase is running: an out-of-memory report names it.
    const std::string* inHand = &inDocPath;
    try {
        std::string outDoc;
        if (!Document::read(inDocPath, outDoc, Document::LineFeeds::Dropped)) return false;
        // inHand moves before each phase, so an out-of-memory report names the file of the phase
        // then running.
        inHand = &replacementsPath;
        if (!applyRules(replacementsPath, outDoc)) return false;
        inHand = &outDocPath;
        if (!Document::write(outDocPath, outDoc)) return false;
        Global::out(7) << outDoc << std::endl;
        return true;
    } catch (const std::bad_alloc&) {
        Global::err(1) << "Nedostatek paměti při zpracování souboru " << *inHand << std::endl;
        return false;
    }
}

bool Replacer::applyRules(const std::string& replacementsPath, std::string& outDoc) {
    RulesFile rules(replacementsPath);
    if (!rules.open()) return false;
    Rule rule;
    std::string rewritten;
    for (;;) {
        const RulesFile::Next next = rules.next(rule);
        if (next == RulesFile::Next::Failed) return false;
        if (next == RulesFile::Next::End) break;
        const std::unique_ptr<CompiledRule> compiled = CompiledRule::compile(rule, replacementsPath);
        if (!compiled) return false;
        // rewritten outlives the loop and is handed to every apply call.
        compiled->apply(outDoc, rewritten);
        Global::out(4) << "Výraz: " << rule.pattern << std::endl;
        Global::out(4) << "Nahrazení: " << rule.replacement << std::endl;
    }
    return rules.close();
}
