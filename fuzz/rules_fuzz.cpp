// The rules file reader on arbitrary bytes. The file is cut into lines here
// independently, and every rule the reader gives must be the next two lines
// that are neither blank nor comments, less one final carriage return each,
// with the pattern's line number; after the last rule at most one such line
// (a pattern without its replacement) may remain. The directives the reader
// keeps are exactly the "#!prepis" lines above the first pattern.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "RulesModes.h"
#include "RulesReader.h"
#include "check.h"

namespace {

std::vector<std::string> linesOf(const std::string& file) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < file.size()) {
        const std::size_t feed = file.find('\n', start);
        if (feed == std::string::npos) {
            lines.push_back(file.substr(start));
            break;
        }
        lines.push_back(file.substr(start, feed - start));
        start = feed + 1;
    }
    return lines;
}

bool skipped(const std::string& line) {
    return line.find_first_not_of(" \t\n\v\f\r") == std::string::npos || line[0] == '#';
}

std::string withoutFinalReturn(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = linesOf(file);

    std::istringstream in(file);
    in.exceptions(std::ios::eofbit | std::ios::failbit | std::ios::badbit);
    RulesReader reader(in);
    Rule rule;
    std::size_t next = 0;  // index of the first line not yet accounted for
    auto skip = [&] {
        while (next < lines.size() && skipped(lines[next])) ++next;
    };
    std::size_t firstPattern = 0;  // its line, from 1; 0 while none was read
    while (reader.next(rule)) {
        if (firstPattern == 0) firstPattern = rule.patternLine;
        skip();
        FUZZ_CHECK(next < lines.size());
        FUZZ_CHECK(rule.patternLine == next + 1);
        FUZZ_CHECK(rule.pattern == withoutFinalReturn(lines[next]));
        ++next;
        skip();
        FUZZ_CHECK(next < lines.size());
        FUZZ_CHECK(rule.replacement == withoutFinalReturn(lines[next]));
        ++next;
    }
    skip();
    if (next < lines.size()) ++next;  // the unpaired pattern
    skip();
    FUZZ_CHECK(next == lines.size());

    // With no rule the top runs to the file's end, or to its lone pattern.
    std::size_t top = firstPattern != 0 ? firstPattern - 1 : lines.size();
    for (std::size_t i = 0; firstPattern == 0 && i < lines.size(); ++i) {
        if (!skipped(lines[i])) {
            top = i;
            break;
        }
    }
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < top; ++i) {
        if (isDirectiveLine(lines[i])) expected.push_back(i + 1);
    }
    const std::vector<DirectiveLine>& directives = reader.directives();
    FUZZ_CHECK(directives.size() == expected.size());
    for (std::size_t k = 0; k < directives.size(); ++k) {
        FUZZ_CHECK(directives[k].line == expected[k]);
        FUZZ_CHECK(directives[k].text == lines[directives[k].line - 1]);
    }
    return 0;
}
