// An arbitrary pattern that the syntax layer reads as a list of strings
// (regex/syntax/literal_alternation.h): the literal automaton behind it
// (the literalset engine) gives every answer the Pike VM gives on the
// same pattern, groups included, from every offset of a short text made of
// the pattern's own literal bytes, searching, anchored, and in the retry
// after an empty match. Each pattern is tried over bytes and, where it is
// UTF-8, in the Unicode mode (\b over characters, which the automaton's
// word bytes cannot tell, is checked at the ends of what it finds), where
// searches start between characters.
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
std::string textFor(std::string_view pattern, bool unicode) {
    std::string text = unicode ? "a -č" : "a -";
    for (char c : pattern) {
        if (text.size() >= maxText) break;
        if (std::string_view("\\^$.|?*+()[]{}").find(c) == std::string_view::npos) text += c;
        if (c == '|') text += text.size() % 2 ? " " : "a";
    }
    if (unicode) fuzz::keepWholeCharacters(text);
    return text;
}

// Whether the pattern is a list of strings; where it is, the checks.
bool check(std::string_view pattern, const rx::SyntaxOptions& options) {
    std::unique_ptr<rx::Regex> mine;
    try {
        mine = std::make_unique<rx::Regex>(pattern, "literalset", options);
    } catch (const rx::PatternError&) {
        return false;
    } catch (const rx::EngineRefused&) {
        return false;
    }
    const rx::Regex pike(pattern, "pikevm", options);
    FUZZ_CHECK(mine->groupCount() == pike.groupCount());
    // Groups where the automaton gives them (the shape places them all),
    // else where the match is.
    const bool groups = mine->program().facts.allPlacesKnown;
    const std::string text = textFor(pattern, options.unicode);
    rx::Cache cache, pikeCache;
    rx::Captures got(groups ? pike.groupCount() : 1);
    rx::Captures want(groups ? pike.groupCount() : 1);
    for (std::size_t from = 0; from <= text.size(); ++from) {
        if (options.unicode && !fuzz::betweenCharacters(text, from)) continue;
        for (int mode = 0; mode < 4; ++mode) {
            const rx::Input in{text, from, (mode & 1) != 0, (mode & 2) != 0};
            const bool found = mine->search(in, cache, got);
            FUZZ_CHECK(pike.search(in, pikeCache, want) == found);
            if (found) FUZZ_CHECK(got.spans() == want.spans());
        }
    }
    // The library's own choice, groups and all.
    const rx::Regex chosen(pattern, "", options);
    FUZZ_CHECK(rx::replaceAll(text, chosen, "[$&|$1|$2]") == rx::replaceAll(text, pike, "[$&|$1|$2]"));
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > maxPattern) return -1;
    const std::vector<char> bytes(data, data + size);
    const std::string_view pattern(bytes.data(), bytes.size());
    bool listed = check(pattern, {});
    if (rx::utf8::firstInvalid(pattern) == rx::npos) listed = check(pattern, rx::SyntaxOptions{.unicode = true}) || listed;
    return listed ? 0 : -1;  // (-1: no list of strings, kept out of the corpus)
}
