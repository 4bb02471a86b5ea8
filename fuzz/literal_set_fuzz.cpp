// An arbitrary pattern that the syntax layer reads as a list of strings
// (regex/syntax/literal_alternation.h): the literal automaton behind it
// (regex/literal_set_matcher.h) gives every answer the Pike VM gives on the
// same pattern, groups included, from every offset of a short text made of
// the pattern's own literal bytes, searching, anchored, and in the retry
// after an empty match.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "regex/literal_set_matcher.h"
#include "regex/regex.h"
#include "regex/syntax/parser.h"

namespace {

constexpr std::size_t maxPattern = 256;
constexpr std::size_t maxText = 64;

// The pattern's bytes that are not syntax, between word and non-word
// bytes, so that its strings occur and their assertions are asked both ways.
std::string textFor(std::string_view pattern) {
    std::string text = "a -";
    for (char c : pattern) {
        if (text.size() >= maxText) break;
        if (std::string_view("\\^$.|?*+()[]{}").find(c) == std::string_view::npos) text += c;
        if (c == '|') text += text.size() % 2 ? " " : "a";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > maxPattern) return -1;
    const std::vector<char> bytes(data, data + size);
    const std::string_view pattern(bytes.data(), bytes.size());
    std::unique_ptr<rx::LiteralSetMatcher> mine;
    try {
        mine = rx::LiteralSetMatcher::of(rx::parse(pattern));
    } catch (const rx::PatternError&) {
        return 0;
    }
    if (!mine) return -1;
    const rx::Regex pike(pattern, "pikevm");
    FUZZ_CHECK(mine->groupCount() == pike.groupCount());
    const std::string text = textFor(pattern);
    rx::Cache cache;
    rx::Captures got(pike.groupCount());
    rx::Captures want(pike.groupCount());
    for (std::size_t from = 0; from <= text.size(); ++from) {
        for (int mode = 0; mode < 4; ++mode) {
            const rx::Input in{text, from, (mode & 1) != 0, (mode & 2) != 0};
            const bool found = mine->search(in, cache, got);
            FUZZ_CHECK(pike.search(in, cache, want) == found);
            if (found) FUZZ_CHECK(got.spans() == want.spans());
        }
    }
    return 0;
}
