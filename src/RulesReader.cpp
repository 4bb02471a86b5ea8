#include "RulesReader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>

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

RulesReader::RulesReader(std::istream& in) : in_(&in) {}

RulesReader::RulesReader(int fd) : fd_(fd) {}

bool RulesReader::readLine() { return in_ ? readStreamLine() : readDescriptorLine(); }

bool RulesReader::readStreamLine() {
    // The end of the file may come as an exception or as the stream's
    // state, whichever the stream's owner asked for; a read error must
    // come as an exception.
    try {
        std::getline(*in_, line_);
    } catch (const std::ios_base::failure&) {
        if (!in_->eof()) throw;
    }
    if (in_->eof()) {
        more_ = false;
        return !line_.empty();  // empty: the file ended with a line feed, or is empty
    }
    if (in_->fail()) throw std::ios_base::failure("getline");
    return true;
}

bool RulesReader::readDescriptorLine() {
    constexpr std::size_t block = std::size_t{1} << 16;
    if (!buffer_) buffer_.reset(new char[block]);  // not cleared first
    line_.clear();
    for (;;) {
        const char* const start = buffer_.get() + taken_;
        const char* feed = static_cast<const char*>(std::memchr(start, '\n', filled_ - taken_));
        if (feed) {
            line_.append(start, static_cast<std::size_t>(feed - start));
            taken_ += static_cast<std::size_t>(feed - start) + 1;
            return true;
        }
        line_.append(start, filled_ - taken_);
        taken_ = filled_ = 0;
        ssize_t got;
        while ((got = ::read(fd_, buffer_.get(), block)) < 0 && errno == EINTR) {
        }
        if (got < 0) throw ReadError{errno};
        if (got == 0) {
            more_ = false;
            return !line_.empty();
        }
        filled_ = static_cast<std::size_t>(got);
    }
}

bool RulesReader::next(Rule& rule) {
    rule.pattern.clear();
    while (more_ && readLine()) {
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
