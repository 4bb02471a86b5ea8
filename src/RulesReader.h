// The rules file, line by line: blank lines and comments are skipped
// wherever they stand, the other lines pair up in order as pattern and
// replacement, each without one final carriage return. A last pattern
// without a replacement is no rule. The directive lines among the comments
// before the first pattern (RulesModes.h) are kept for the companions;
// prepis itself never asks for them.
#ifndef PREPIS_RULESREADER_H
#define PREPIS_RULESREADER_H

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

struct Rule {
    std::string pattern;
    std::string replacement;
    std::size_t patternLine = 0;  // the pattern's line in the file, from 1
    // The companions' Unicode mode (RulesModes): the pattern, the
    // replacement and the text are UTF-8, and the pattern matches
    // characters. prepis never sets it.
    bool unicode = false;
};

// A "#!prepis ..." line from the top of the file, as it stands.
struct DirectiveLine {
    std::size_t line = 0;  // from 1
    std::string text;
};

class RulesReader {
public:
    // A read error on a descriptor: its errno.
    struct ReadError {
        int error;
    };

    // `in` must have failbit and eofbit in its exception mask: the end of
    // the file is told from a read error by the exception getline throws.
    // A read error throws std::ios_base::failure.
    explicit RulesReader(std::istream& in);
    // The lines of the open descriptor `fd`, read with read(2) through a
    // buffer of the reader's own, without a stream. A read error throws
    // ReadError.
    explicit RulesReader(int fd);

    // Reads the next rule into `rule`; false at the end of the file.
    bool next(Rule& rule);

    // The directive lines read so far that stand before the first pattern.
    const std::vector<DirectiveLine>& directives() const { return directives_; }

private:
    // The next line into line_, without its line feed; false at the end of
    // the file with nothing left. A last line without a line feed is a line.
    bool readLine();
    bool readStreamLine();
    bool readDescriptorLine();

    std::istream* in_ = nullptr;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;  // read from fd_: [taken_, filled_) not yet taken
    std::size_t taken_ = 0;
    std::size_t filled_ = 0;
    std::string line_;
    std::size_t lineNumber_ = 0;
    bool more_ = true;
    bool patternSeen_ = false;
    std::vector<DirectiveLine> directives_;
};

#endif
