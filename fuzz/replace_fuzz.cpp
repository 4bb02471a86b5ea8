// The replace-all loop with an arbitrary pattern, replacement and text. A
// run with the replacement "\x01$&\x02" marks every match in place; the
// marks must come out in pairs around text that, with them removed, is the
// text itself. A replacement without `$` must then give exactly the marked
// text with every marked match exchanged for it. The Pike VM alone, the
// slower engine, must give the same result as the engine the library picks,
// on the text and on the text repeated to a few kilobytes. The first byte
// picks the mode: in the Unicode mode the text is made valid UTF-8 and every
// match must begin and end between characters.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "regex/regex.h"
#include "regex/syntax/utf8.h"

namespace {

constexpr std::size_t maxText = 64;
constexpr std::size_t longTextSize = 2048;
constexpr char markOpen = '\x01';
constexpr char markClose = '\x02';

// The text with every byte that is not part of a whole UTF-8 character
// replaced by '?'.
std::string validUtf8(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const int length = rx::utf8::decode(text, i).length;
        if (length == 0) {
            out += '?';
            ++i;
            continue;
        }
        out.append(text, i, static_cast<std::size_t>(length));
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// Whether the end of `text` (valid UTF-8 up to a character cut there) is
// inside a character.
bool midCharacter(const std::string& text) {
    return !text.empty() && rx::utf8::decode(text, rx::utf8::previousStart(text, text.size())).length == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const rx::SyntaxOptions options{.unicode = input.ConsumeBool()};
    const std::string pattern = input.ConsumeRandomLengthString(128);
    const std::string replacement = input.ConsumeRandomLengthString(64);
    std::string text = input.ConsumeRemainingBytesAsString();
    if (text.size() > maxText) return -1;
    // The marks must not occur in the text itself.
    for (char& c : text) {
        if (c == markOpen || c == markClose) c = '\x03';
    }
    // A byte of a broken character becomes '?': the mode's engines are
    // given valid UTF-8 only (the companions refuse anything else).
    if (options.unicode) text = validUtf8(text);

    std::unique_ptr<rx::Matcher> matcher;
    try {
        matcher = rx::compile(pattern, {}, options);
    } catch (const rx::PatternError&) {
        return 0;
    }

    const rx::Format format(replacement, matcher->groupCount());
    std::string out = "untouched";
    const bool matched = rx::replaceAll(text, *matcher, format, out);
    if (!matched) FUZZ_CHECK(out == "untouched");
    // Every engine that can run the pattern and give what the format reads
    // agrees with the library's choice (the backtracker, exponential at
    // worst, only where it is the one engine there is).
    for (const rx::EngineEntry* engine : rx::engines()) {
        if (std::string_view(engine->name) == "backtracker" || !rx::engineAccepts(pattern, engine->name, options)) continue;
        auto other = rx::compile(pattern, engine->name, options);
        std::string otherOut = "untouched";
        try {
            FUZZ_CHECK(rx::replaceAll(text, *other, format, otherOut) == matched);
        } catch (const rx::EngineRefused&) {
            continue;  // groups it does not give, a DFA whose cache thrashes, a span too long for the bits
        }
        FUZZ_CHECK(otherOut == out);
    }

    // A long text reaches what a short one never does (a prefilter given
    // up, the anchored tries stopped, the places where matches begin marked
    // in one pass): the text repeated to 2 KiB, the library's choice against
    // the Pike VM.
    if (!text.empty() && rx::engineAccepts(pattern, "pikevm", options)) {
        std::string longText;
        while (longText.size() < longTextSize) longText += text;
        auto pike = rx::compile(pattern, "pikevm", options);
        std::string chosenOut = "untouched";
        std::string pikeOut = "untouched";
        FUZZ_CHECK(rx::replaceAll(longText, *matcher, format, chosenOut) ==
                   rx::replaceAll(longText, *pike, format, pikeOut));
        FUZZ_CHECK(chosenOut == pikeOut);
    }

    std::string marked;
    const bool markedMatched = rx::replaceAll(
        text, *matcher, rx::Format(std::string{markOpen} + "$&" + markClose, matcher->groupCount()), marked);
    FUZZ_CHECK(markedMatched == matched);
    if (!matched) return 0;

    std::string unmarked;
    std::string literal;  // the text with each match exchanged for the replacement
    bool inMatch = false;
    for (char c : marked) {
        // A mark inside a character: a match that cut it.
        if (options.unicode && (c == markOpen || c == markClose)) FUZZ_CHECK(!midCharacter(unmarked));
        if (c == markOpen) {
            FUZZ_CHECK(!inMatch);
            inMatch = true;
            literal += replacement;
        } else if (c == markClose) {
            FUZZ_CHECK(inMatch);
            inMatch = false;
        } else {
            unmarked += c;
            if (!inMatch) literal += c;
        }
    }
    FUZZ_CHECK(!inMatch);
    FUZZ_CHECK(unmarked == text);
    if (replacement.find('$') == std::string::npos) FUZZ_CHECK(out == literal);
    return 0;
}
