/*
 * Searches for the first maximal run of characters from one code-point set. The set is kept as
 * bitmaps of 256-code-point blocks, with identical blocks stored once. memberAt decodes one
 * character and looks it up, and runEnd extends the run from there. find takes start places from
 * the program's facts, checks \b at both ends of each run, and hands the span to reportPlaced for
 * the groups.
 */
#include "regex/char_run.h"

#include <map>

#include "regex/look.h"
#include "regex/placed.h"
#include "regex/registry.h"
#include "regex/syntax/utf8.h"

namespace rx {

namespace {

constexpr std::size_t kBlocks = (kMaxCodePoint >> 8) + 1;

}  // namespace

CharacterRunEngine::CharacterRunEngine(const Program& prog, const CharacterRun& run) : prog_(prog), run_(run) {
    // The members as bits, a block of 256 code points at a time; whole
    // words at once, so that \P{L} costs what [a-z] does.
    std::vector<Bits> all(kBlocks, Bits{});
    for (const CodePointRange& r : run_.set.ranges()) {
        for (char32_t c = r.lo; c <= r.hi;) {
            const char32_t inWord = c & 63;
            // A chunk never crosses a 64-bit word: for the range 0x41..0x5A, inWord is 1 and take
            // is 26, so the mask is 26 ones shifted left by 1.
            const char32_t take = std::min<char32_t>(64 - inWord, r.hi - c + 1);
            // A full word is written out whole, since shifting a 64-bit value by 64 is undefined.
            const std::uint64_t mask = take == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << take) - 1) << inWord;
            all[c >> 8][(c >> 6) & 3] |= mask;
            c += take;
        }
    }
    // Equal blocks, such as the many empty ones, share one bitmap; block_ keeps its index.
    std::map<Bits, std::uint16_t> seen;
    block_.resize(kBlocks);
    for (std::size_t i = 0; i < kBlocks; ++i) {
        const auto [it, fresh] = seen.emplace(all[i], static_cast<std::uint16_t>(bitmaps_.size()));
        if (fresh) bitmaps_.push_back(all[i]);
        block_[i] = it->second;
    }
}

unsigned CharacterRunEngine::memberAt(std::string_view text, std::size_t at, std::size_t stop) const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char b = p[at];
    if (b < 0x80) return contains(b) ? 1 : 0;
    // Lead bytes 0xC2 to 0xDF begin two-byte forms; 0xC3 0xA9 decodes to (0x03 << 6) | 0x29 =
    // 0xE9.
    if (b >= 0xC2 && b <= 0xDF) {
        // Two bytes, as most letters with diacritics: decoded here.
        if (at + 1 >= stop || (p[at + 1] & 0xC0) != 0x80) return 0;
        return contains(((b & 0x1Fu) << 6) | (p[at + 1] & 0x3Fu)) ? 2 : 0;
    }
    // Decoding only up to stop keeps a form that runs past it, like any invalid one, from
    // counting: length 0 means no member.
    const utf8::Decoded d = utf8::decode(text.substr(0, stop), at);
    return d.length != 0 && contains(d.c) ? static_cast<unsigned>(d.length) : 0;
}

std::size_t CharacterRunEngine::runEnd(std::string_view text, std::size_t at, std::size_t stop) const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    while (at < stop) {
        if (p[at] < 0x80) {
            if (!contains(p[at])) break;
            ++at;
            continue;
        }
        const unsigned length = memberAt(text, at, stop);
        if (length == 0) break;
        at += length;
    }
    return at;
}

Outcome CharacterRunEngine::find(const Input& input, Cache&, Captures& captures) const {
    const std::string_view text = input.text;
    const std::size_t stop = input.stop();
    std::size_t at = input.from;
    std::size_t end = at;
    for (;;) {
        if (at >= stop) return Outcome::NoMatch;
        if (!input.anchored) {
            // Jumps to the next byte where a member may begin; npos when there is none.
            at = prog_.facts.starts.next(text, at, stop - 1);
            if (at == npos) return Outcome::NoMatch;
        }
        const unsigned length = memberAt(text, at, stop);
        if (length == 0) {
            if (input.anchored) return Outcome::NoMatch;
            ++at;
            continue;
        }
        end = runEnd(text, at + length, stop);
        // Inside a run of word characters every place has word characters
        // on both sides: where a \b at either end fails, no shorter run can
        // do better, and no later start inside it.
        const bool before = !run_.boundaryBefore || holdsAt(Op::UnicodeWordBoundary, text, at);
        const bool after = !run_.boundaryAfter || holdsAt(Op::UnicodeWordBoundary, text, end);
        if (before && after) break;
        if (input.anchored) return Outcome::NoMatch;
        // No start inside the run can succeed, so the search resumes at its end.
        at = end;
    }
    reportPlaced(prog_, text, Span{at, end}, captures);
    return Outcome::Match;
}

const EngineEntry& charRunEngine() {
    static const EngineEntry entry{
        "charrun", Needs::Forward, [](const Programs& p) { return CharacterRunEngine::supports(p); },
        [](const Programs& p, Slots&) -> std::unique_ptr<Engine> {
            return std::make_unique<CharacterRunEngine>(p.forward, *p.characterRun);
        }};
    return entry;
}

}  // namespace rx
