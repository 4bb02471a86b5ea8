// An arbitrary pattern: rx::compile either refuses it with a reason or gives
// a matcher whose every answer, on a short text made of the pattern's own
// literal bytes, is a well-formed match that agrees with the answers around
// it and with the Pike VM alone (the slower engine that needs no DFA); and
// the replace-all loop with "$&" gives that text back unchanged. Each
// pattern is tried over bytes and in the Unicode mode, where the text stays
// whole characters and searches start between them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "regex/regex.h"
#include "regex/syntax/utf8.h"

namespace {

// Longer inputs make no new cases worth their time; the texts stay short so
// that a backtracking matcher's cost stays bounded.
constexpr std::size_t maxPattern = 256;
constexpr std::size_t maxText = 64;

// A line ending, and then the bytes of the pattern that are not syntax, so
// that the pattern's literals occur in the text.
std::string textFor(std::string_view pattern, bool unicode) {
    std::string text = "ab\r";
    for (char c : pattern) {
        if (text.size() >= maxText) break;
        if (std::string_view("\\^$.|?*+()[]{}").find(c) == std::string_view::npos) text += c;
    }
    if (unicode) fuzz::keepWholeCharacters(text);
    return text;
}

void checkWellFormed(std::string_view text, std::size_t from, const rx::Captures& groups) {
    FUZZ_CHECK(groups[0].matched());
    FUZZ_CHECK(from <= groups[0].begin && groups[0].begin <= groups[0].end);
    FUZZ_CHECK(groups[0].end <= text.size());
    for (const rx::Span& group : groups.spans()) {
        FUZZ_CHECK(group.matched() == (group.end != rx::npos));
        FUZZ_CHECK(!group.matched() || (group.begin <= group.end && group.end <= text.size()));
    }
}

void check(std::string_view pattern, const rx::SyntaxOptions& options) {
    std::unique_ptr<rx::Matcher> matcher;
    try {
        matcher = rx::compile(pattern, {}, options);
    } catch (const rx::PatternError& error) {
        FUZZ_CHECK(error.what()[0] != '\0');
        return;
    }
    // The Pike VM is the reference; where it cannot run (backreferences)
    // the library's choice is the backtracker, and there is nothing to compare.
    std::unique_ptr<rx::Matcher> slower;
    if (rx::engineAccepts(pattern, "pikevm", options)) slower = rx::compile(pattern, "pikevm", options);
    FUZZ_CHECK(matcher->groupCount() >= 1);

    const std::string text = textFor(pattern, options.unicode);
    rx::Cache cache, slowerCache;
    rx::Captures groups(matcher->groupCount());
    rx::Captures slowerGroups(matcher->groupCount());
    bool found = false;   // the leftmost search from the previous offset ...
    rx::Span previous;    // ... and what it found
    for (std::size_t from = 0; from <= text.size(); ++from) {
        if (options.unicode && !fuzz::betweenCharacters(text, from)) continue;
        const bool foundHere = matcher->search(rx::Input{text, from}, cache, groups);
        if (foundHere) checkWellFormed(text, from, groups);
        if (foundHere && options.unicode) {
            FUZZ_CHECK(fuzz::betweenCharacters(text, groups[0].begin) && fuzz::betweenCharacters(text, groups[0].end));
        }
        if (slower) {
            FUZZ_CHECK(slower->search(rx::Input{text, from}, slowerCache, slowerGroups) == foundHere);
            if (foundHere) FUZZ_CHECK(slowerGroups.spans() == groups.spans());
        }
        const rx::Span here = foundHere ? groups[0] : rx::Span{};
        // No match starts between the previous offset and the match found
        // from there, so from one step on the same match is the leftmost.
        if (found && previous.begin >= from) FUZZ_CHECK(foundHere && here == previous);
        // Nothing from here on means nothing from one step further either.
        if (from > 0 && !found) FUZZ_CHECK(!foundHere);

        if (matcher->search(rx::Input{text, from, true, true}, cache, groups)) {
            checkWellFormed(text, from, groups);
            FUZZ_CHECK(groups[0].begin == from && groups[0].end > from);
            FUZZ_CHECK(foundHere && here.begin == from);
        }
        found = foundHere;
        previous = here;
    }

    FUZZ_CHECK(rx::replaceAll(text, *matcher, "$&") == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > maxPattern) return -1;
    // Exactly the input's bytes, with nothing after them to read by mistake.
    const std::vector<char> bytes(data, data + size);
    const std::string_view pattern(bytes.data(), bytes.size());
    check(pattern, {});
    check(pattern, rx::SyntaxOptions{.unicode = true});
    return 0;
}
