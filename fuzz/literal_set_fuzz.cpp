// An arbitrary pattern that the syntax layer reads as a list of strings
// (regex/syntax/literal_alternation.h): the literal automaton behind it
// (the literalset engine) gives every answer the Pike VM gives on the
// same pattern, groups included, from every offset of a short text made of
// the pattern's own literal bytes, searching, anchored, and in the retry
// after an empty match.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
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
    std::unique_ptr<rx::Regex> mine;
    try {
        mine = rx::compile(pattern, "literalset");
    } catch (const rx::PatternError&) {
        return 0;
    } catch (const rx::EngineRefused&) {
        return -1;  // not a list of strings
    }
    const rx::Regex pike(pattern, "pikevm");
    FUZZ_CHECK(mine->groupCount() == pike.groupCount());
    // Groups where the automaton gives them (the shape places them all),
    // else where the match is.
    const bool groups = mine->program().facts.allPlacesKnown;
    const std::string text = textFor(pattern);
    rx::Cache cache, pikeCache;
    rx::Captures got(groups ? pike.groupCount() : 1);
    rx::Captures want(groups ? pike.groupCount() : 1);
    for (std::size_t from = 0; from <= text.size(); ++from) {
        for (int mode = 0; mode < 4; ++mode) {
            const rx::Input in{text, from, (mode & 1) != 0, (mode & 2) != 0};
            const bool found = mine->search(in, cache, got);
            FUZZ_CHECK(pike.search(in, pikeCache, want) == found);
            if (found) FUZZ_CHECK(got.spans() == want.spans());
        }
    }
    // The library's own choice, groups and all.
    const rx::Regex chosen(pattern);
    FUZZ_CHECK(rx::replaceAll(text, chosen, "[$&|$1|$2]") == rx::replaceAll(text, pike, "[$&|$1|$2]"));
    return 0;
}
