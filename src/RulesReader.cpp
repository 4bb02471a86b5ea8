#include "RulesReader.h"

#include "Global.h"
#include "RulesModes.h"

namespace {

// A line of the rules file that holds nothing but these bytes (or nothing at
// all) is blank; the test is the same as matching "^\s*$" in the classic
// locale, where no byte above 0x7F is white space.
bool isBlank(const std::string& line) {
    for (unsigned char c : line) {
        if (c != ' ' && (c < 0x09 || c > 0x0D)) return false;
    }
    return true;
}

void dropFinalCarriageReturn(std::string& s) {
    if (!s.empty() && s.back() == '\r') s.pop_back();
}

}  // namespace

RulesReader::RulesReader(std::istream& in) : in_(in) {}

bool RulesReader::next(Rule& rule) {
    rule.pattern.clear();
    while (more_) {
        // The end of the file may come as an exception or as the stream's
        // state, whichever the stream's owner asked for; a read error must
        // come as an exception.
        try {
            std::getline(in_, line_);
        } catch (const std::ios_base::failure&) {
            if (!in_.eof()) throw;
        }
        if (in_.eof()) {
            more_ = false;
            if (line_.empty()) break;  // the file ended with a line feed, or is empty
        } else if (in_.fail()) {
            throw std::ios_base::failure("getline");
        }
        ++lineNumber_;
        if (isBlank(line_) || line_[0] == '#') {
            Global::out(4) << "Přeskakuji prázdný řádek nebo komentář: " << line_ << std::endl;
            if (!patternSeen_ && isDirectiveLine(line_)) directives_.push_back({lineNumber_, line_});
            continue;
        }
        // Not blank, so not empty without its carriage return either.
        dropFinalCarriageReturn(line_);
        if (rule.pattern.empty()) {
            patternSeen_ = true;
            rule.pattern.swap(line_);
            rule.patternLine = lineNumber_;
            continue;
        }
        rule.replacement.swap(line_);
        return true;
    }
    return false;
}
