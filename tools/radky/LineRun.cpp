#include "LineRun.h"

#include <memory>
#include <new>

#include "CompiledRule.h"
#include "Document.h"
#include "FileMessages.h"
#include "Global.h"
#include "RuleList.h"

namespace {

const std::string standardStream = "-";

}  // namespace

bool LineRun::run(const std::string& inDocPath, const std::string& outDocPath,
                  const std::vector<std::string>& replacementsPaths, const RulesModes& optionModes,
                  Progress& progress) {
    // The file whose phase is running: an out-of-memory report names it.
    const std::string* inHand = &inDocPath;
    try {
        std::string outDoc;
        const auto kept = Document::LineFeeds::Kept;
        constexpr Wording wording = Wording::Explained;
        if (!(inDocPath == standardStream ? Document::readStandardInput(outDoc, kept, wording)
                                          : Document::read(inDocPath, outDoc, kept, wording))) {
            return false;
        }

        // Every rules file is read before any rule runs: a missing or
        // unreadable file is reported before the long part of the run, and
        // the progress line knows how many rules there are. Patterns are
        // compiled one at a time, as prepis does, so that only one compiled
        // rule is held at once however long the files are.
        std::vector<ListedRule> rules;
        if (!readRuleFiles(replacementsPaths, optionModes, "prepis-radky", rules, inHand)) return false;

        // In the Unicode mode the text and the replacements must be UTF-8.
        // Said before any rule runs, and nothing is written.
        if (!replacementsAreUtf8(rules)) return false;
        if (anyUnicode(rules)) {
            const std::string problem = invalidUtf8Document(inDocPath, outDoc);
            if (!problem.empty()) {
                Global::err(1) << problem << std::endl;
                return false;
            }
        }

        std::string rewritten;
        for (std::size_t i = 0; i < rules.size(); ++i) {
            const ListedRule& pending = rules[i];
            inHand = pending.replacementsPath;
            progress.startRule(i + 1, rules.size(), outDoc.size());
            std::string reason;
            const std::unique_ptr<CompiledRule> compiled = CompiledRule::tryCompile(pending.rule, reason);
            if (!compiled) {
                progress.clear();
                CompiledRule::reportInvalid(pending.rule, *pending.replacementsPath, reason);
                return false;
            }
            compiled->apply(outDoc, rewritten, progress.draws() ? &progress : nullptr);
        }
        progress.clear();

        inHand = &outDocPath;
        return outDocPath == standardStream ? Document::writeStandardOutput(outDoc, wording)
                                            : Document::write(outDocPath, outDoc, wording);
    } catch (const std::bad_alloc&) {
        progress.clear();
        Global::err(1) << "Nedostatek paměti při zpracování souboru " << *inHand << std::endl;
        return false;
    }
}
