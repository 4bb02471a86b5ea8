/*
 * Gathers every rules file's rules into one list, each one tagged with its file's path. After a
 * file is read, its own directives are merged into a copy of the command-line modes and applied to
 * that file's rules alone. The UTF-8 checks then run over the finished list and over each document
 * before any rule is used.
 */
#include "RuleList.h"

#include "CompiledRule.h"
#include "FileMessages.h"
#include "Global.h"
#include "RulesFile.h"

bool readRuleFiles(const std::vector<std::string>& replacementsPaths, const RulesModes& optionModes,
                   const char* program, std::vector<ListedRule>& rules, const std::string*& inHand) {
    for (const std::string& path : replacementsPaths) {
        inHand = &path;
        RulesFile file(path, path == "-" ? RulesFile::Source::StandardInput : RulesFile::Source::Path,
                       Wording::Explained);
        if (!file.open()) return false;
        // Marks where this file's rules begin, so its modes reach none of the earlier files'
        // rules.
        const std::size_t first = rules.size();
        Rule rule;
        for (;;) {
            const RulesFile::Next next = file.next(rule);
            if (next == RulesFile::Next::Failed) return false;
            if (next == RulesFile::Next::End) break;
            rules.push_back({std::move(rule), &path});
            // The moved-from rule is reset, so the next read starts from a default Rule.
            rule = Rule{};
        }
        if (!file.close()) return false;
        // The file's own directives join the options for its rules only.
        RulesModes modes = optionModes;
        for (const DirectiveLine& d : file.directives()) {
            const std::vector<std::string> unknown = readDirective(d.text, modes);
            if (!unknown.empty()) {
                // Only the first unknown word is named, and the read stops there.
                Global::err(1) << "Neznámé slovo " << unknown.front() << " v řádku #!prepis na řádku "
                               << std::to_string(d.line) << " souboru " << path << "; " << program
                               << " zná jen " << knownModeWords() << std::endl;
                return false;
            }
        }
        // The modes are applied once the whole file has been read, so a directive anywhere in the
        // file governs all of its rules.
        for (std::size_t i = first; i < rules.size(); ++i) applyModes(rules[i].rule, modes);
    }
    return true;
}

bool anyUnicode(const std::vector<ListedRule>& rules) {
    for (const ListedRule& listed : rules) {
        if (listed.rule.unicode) return true;
    }
    return false;
}

bool replacementsAreUtf8(const std::vector<ListedRule>& rules) {
    for (const ListedRule& listed : rules) {
        if (!listed.rule.unicode) continue;
        const std::size_t bad = CompiledRule::firstInvalidUtf8(listed.rule.replacement);
        if (bad == std::string::npos) continue;
        Global::err(1) << "Chyba: Náhrada pravidla na řádku " << std::to_string(listed.rule.patternLine)
                       << " souboru " << quotedPath(*listed.replacementsPath) << " není platné UTF-8 (bajt "
                       << std::to_string(bad + 1) << " náhrady); v režimu unicode musí být." << std::endl;
        return false;
    }
    return true;
}

std::string invalidUtf8Document(const std::string& path, std::string_view text) {
    const std::size_t bad = CompiledRule::firstInvalidUtf8(text);
    // An empty line means the document is valid UTF-8.
    if (bad == std::string::npos) return std::string();
    return "Chyba: Dokument " + quotedPath(path) + " není platné UTF-8 (" + CompiledRule::placeOf(text, bad) +
           "); v režimu unicode musí být.";
}
