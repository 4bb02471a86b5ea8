// What ^ $ \b \B and short lookaheads mean, for every engine: they look at
// one position between bytes of the whole text, never at where a search
// started or where it must end.
//   ^   offset 0 of the text
//   $   the end of the text
//   \b  the bytes on either side differ in being word bytes ([A-Za-z0-9_];
//       the text's edges count as non-word), \B they do not
//   \b \B in Unicode mode (UnicodeWordBoundary): the same over the
//       characters on either side, word characters being those of \w in
//       that mode (unicode::isWordCharacter). A character counts only where
//       its whole UTF-8 form lies on that side of the position; inside a
//       character, or beside bytes that are no UTF-8, the side is non-word
//       (a valid text never asks there: matches begin and end between
//       characters).
// A short lookahead (analysis.h: a body decided by the next few bytes and
// the one before) is decided here too: by its truth table over the next two
// bytes, or by walking its wider form's automaton from the position, the
// lookaheads nested in it asked the same way where a step meets them.
// `peeks` holds one bit per short lookahead, set where its body matches.
//
// An automaton that has not read the bytes after a position yet builds the
// same LookAround from what it knows (aroundAfterByte()) and asks holds()
// as well; engines that look at many places at once take the word bits of
// sixteen bytes at a time from here (wordMask16(), nextWordPlace()).
#ifndef RX_LOOK_H
#define RX_LOOK_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "regex/analysis.h"
#include "regex/inst.h"
#include "regex/syntax/utf8.h"
#include "regex/unicode/properties.h"

namespace rx {

// The bytes \b counts as word bytes (those of \w).
inline bool isWordByte(unsigned char b) { return classes::isWord(b); }
// The same as a table, 1 for a word byte, for loops that ask at every byte.
inline constexpr auto kWordByteBits = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = classes::isWord(static_cast<unsigned char>(b)) ? 1 : 0;
    return t;
}();

// The character whose form begins with the byte at `pos`, a first byte of
// two or more (length 0 where no valid form begins there). Two bytes, as
// most letters with diacritics, are decoded here; the rest by utf8::decode.
inline utf8::Decoded characterFrom(std::string_view text, std::size_t pos) {
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b >= 0xC2 && b <= 0xDF && pos + 1 < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[pos + 1]);
        if ((c & 0xC0) != 0x80) return {};
        return {static_cast<char32_t>(((b & 0x1Fu) << 6) | (c & 0x3Fu)), 2};
    }
    return utf8::decode(text, pos);
}

// Unicode mode: whether the character that begins at `pos` is a word
// character (false at the end, inside a character, at bytes that are no
// UTF-8).
inline bool wordCharacterAt(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return false;
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) return isWordByte(b);
    if (b < 0xC0) return false;  // a continuation byte begins no character
    const utf8::Decoded d = characterFrom(text, pos);
    return d.length != 0 && unicode::isWordCharacter(d.c);
}

// Unicode mode: whether the character that ends at `pos` is a word
// character: the bytes back to its first, at most three continuation bytes
// before the last, must be its whole form.
inline bool wordCharacterBefore(std::string_view text, std::size_t pos) {
    if (pos == 0) return false;
    const unsigned char b = static_cast<unsigned char>(text[pos - 1]);
    if (b < 0x80) return isWordByte(b);
    // A first byte of two or more ends no character (inside one, most often).
    if (b >= 0xC0) return false;
    if (pos >= 2) {
        const unsigned char lead = static_cast<unsigned char>(text[pos - 2]);
        if (lead >= 0xC2 && lead <= 0xDF) return unicode::isWordCharacter(((lead & 0x1Fu) << 6) | (b & 0x3Fu));
    }
    const std::size_t start = utf8::previousStart(text, pos);
    const utf8::Decoded d = utf8::decode(text, start);
    return d.length != 0 && start + static_cast<std::size_t>(d.length) == pos && unicode::isWordCharacter(d.c);
}

// Both, as two bits: 2 the character before is a word character, 1 the one
// after. Where both neighbouring bytes are ASCII, two table loads, inline
// in the loops that ask at every byte; the rest out of their way.
[[gnu::noinline]] inline unsigned wordCharacterBitsApart(std::string_view text, std::size_t pos) {
    return (wordCharacterBefore(text, pos) ? 2u : 0u) | (wordCharacterAt(text, pos) ? 1u : 0u);
}
[[gnu::always_inline]] inline unsigned wordCharacterBits(std::string_view text, std::size_t pos) {
    if (pos > 0 && pos < text.size()) {
        const unsigned char before = static_cast<unsigned char>(text[pos - 1]);
        const unsigned char after = static_cast<unsigned char>(text[pos]);
        if ((before | after) < 0x80) return kWordByteBits[before] * 2u + kWordByteBits[after];
    }
    return wordCharacterBitsApart(text, pos);
}

struct LookAround {
    bool atStart = false;    // offset 0
    bool atEnd = false;      // end of the text
    bool leftWord = false;   // the byte before is a word byte
    bool rightWord = false;  // the byte after is a word byte
    // Unicode mode: the character before (after) is a word character. Only
    // where the program has UnicodeWordBoundary (AssertionSet::charWord):
    // lookAt() leaves them false otherwise, so that byte mode reads no
    // character.
    bool leftCharWord = false;
    bool rightCharWord = false;
    std::uint32_t peeks = 0; // bit i: the body of short lookahead i matches here
    // For a short lookahead of the wider form, peeks' bit says only that
    // its body may match (WideBody::maybe), and this one whether it does;
    // both are set where it does.
    std::uint32_t answers = 0;
};

// The short lookahead with index `look`, or nullptr when it is not short.
inline const ShortLookahead* shortLookahead(const Facts& facts, std::uint32_t look) {
    const int i = facts.shortIndex[look];
    return i < 0 ? nullptr : &facts.shortLookaheads[static_cast<std::size_t>(i)];
}

inline bool shortBodyMatches(const Facts& facts, const ShortLookahead& s, std::string_view text, std::size_t pos);
inline bool holdsAt(Op op, std::string_view text, std::size_t pos);

// Bit k: whether the body of w.nested[k] matches at `pos`; the bit after
// them, whether a \b over characters holds there. (Kept out of the walk
// below, which most bodies never need it in.)
[[gnu::noinline]] inline unsigned nestedAnswers(const Facts& facts, const WideBody& w, std::string_view text,
                                                std::size_t pos) {
    unsigned answers = 0;
    for (std::size_t k = 0; k < w.nested.size(); ++k)
        if (shortBodyMatches(facts, *shortLookahead(facts, w.nested[k]), text, pos)) answers |= 1u << k;
    if (w.charWord && holdsAt(Op::UnicodeWordBoundary, text, pos)) answers |= 1u << w.nested.size();
    return answers;
}

// Whether a wide body matches at `pos`: its automaton walked from there, a
// step a byte (at most kMaxWideBytes + 1 of them); the text's edges count
// as they do for assertions outside it. (Out of line: the truth table's
// callers stay small.)
[[gnu::noinline]] inline bool wideBodyMatches(const Facts& facts, const WideBody& w, std::string_view text, std::size_t pos) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const std::uint32_t* next = w.next.data();
    std::uint32_t s = w.start[pos == 0 ? 0 : isWordByte(bytes[pos - 1]) ? 2 : 1];
    for (std::size_t q = pos;; ++q) {
        std::uint32_t at = (s & ~WideBody::kAsks) + (q < n ? w.classes.of(bytes[q]) : w.symbols - 1);
        if (s & WideBody::kAsks) at += nestedAnswers(facts, w, text, q) * w.symbols;
        s = next[at];
        if (s >= WideBody::kReject) return s == WideBody::kAccept;
    }
}

// Whether the body of a short lookahead matches at `pos`.
inline bool shortBodyMatches(const Facts& facts, const ShortLookahead& s, std::string_view text, std::size_t pos) {
    if (s.wide) [[unlikely]]
        return wideBodyMatches(facts, *s.wide, text, pos);
    const int b1 = pos < text.size() ? static_cast<unsigned char>(text[pos]) : -1;
    const int b2 = pos + 1 < text.size() ? static_cast<unsigned char>(text[pos + 1]) : -1;
    return s.bodyMatches(b1, b2);
}

// The peeks at `pos` of the short lookaheads whose bits `mask` holds.
inline std::uint32_t peeksAt(const Facts& facts, std::string_view text, std::size_t pos, std::uint32_t mask = ~0u) {
    std::uint32_t bits = 0;
    if (facts.shortLookaheads.size() < 32) mask &= (std::uint32_t{1} << facts.shortLookaheads.size()) - 1;
    for (std::uint32_t m = mask; m != 0; m &= m - 1) {
        const unsigned i = static_cast<unsigned>(__builtin_ctz(m));
        if (shortBodyMatches(facts, facts.shortLookaheads[i], text, pos)) bits |= std::uint32_t{1} << i;
    }
    return bits;
}

// Whether a short lookahead holds, its sign applied.
inline bool holdsShort(const Inst& look, const LookAround& a, const Facts& facts) {
    const int i = facts.shortIndex[look.arg];
    bool body = ((a.peeks >> i) & 1) != 0;
    if (facts.shortLookaheads[static_cast<std::size_t>(i)].wide) body = body && ((a.answers >> i) & 1) != 0;
    return body != look.negative;
}

// The peeks at `pos` an automaton folds into the kinds of positions, for
// the short lookaheads whose bits `mask` holds: the truth table's answer,
// or whether a wide body may match (by the byte after the position).
inline std::uint32_t kindPeeksAt(const Facts& facts, std::string_view text, std::size_t pos, std::uint32_t mask) {
    std::uint32_t bits = 0;
    const int b = pos < text.size() ? static_cast<unsigned char>(text[pos]) : -1;
    for (std::uint32_t m = mask; m != 0; m &= m - 1) {
        const unsigned i = static_cast<unsigned>(__builtin_ctz(m));
        const ShortLookahead& s = facts.shortLookaheads[i];
        if (s.wide ? s.wide->mayMatch(b) : shortBodyMatches(facts, s, text, pos)) bits |= std::uint32_t{1} << i;
    }
    return bits;
}

// `characters`: fill in leftCharWord and rightCharWord too.
// The one place where `op` may hold in a text of `size` bytes: offset 0
// for ^, the end for $; npos for an assertion that may hold anywhere. (A
// search pinned by ^ or $ goes there instead of looking.)
inline std::size_t onlyPlace(Op op, std::size_t size) {
    switch (op) {
        case Op::TextBegin: return 0;
        case Op::TextEnd: return size;
        default: return static_cast<std::size_t>(-1);
    }
}

inline LookAround lookAt(std::string_view text, std::size_t pos, bool characters = false) {
    LookAround a;
    a.atStart = pos == onlyPlace(Op::TextBegin, text.size());
    a.atEnd = pos == onlyPlace(Op::TextEnd, text.size());
    a.leftWord = pos > 0 && isWordByte(static_cast<unsigned char>(text[pos - 1]));
    a.rightWord = pos < text.size() && isWordByte(static_cast<unsigned char>(text[pos]));
    if (characters) {
        const unsigned bits = wordCharacterBits(text, pos);
        a.leftCharWord = (bits & 2) != 0;
        a.rightCharWord = (bits & 1) != 0;
    }
    return a;
}

// What an automaton knows of the position beside a byte `b` it has just
// read: reading forwards, the position after it (whether the text ends
// there, whether the next byte is a word byte); reading backwards, the
// position before it (whether the text begins there, whether the byte
// before is a word byte). `peeks` as in LookAround; `charWords` the two
// character bits of that position, as wordCharacterBits() gives them (the
// same in either direction: no byte beside a position tells them).
inline LookAround aroundAfterByte(unsigned char b, bool edge, bool word, std::uint32_t peeks, bool reverse,
                                  unsigned charWords = 0) {
    LookAround around;
    around.leftCharWord = (charWords & 2) != 0;
    around.rightCharWord = (charWords & 1) != 0;
    if (!reverse) {
        around.atEnd = edge;
        around.leftWord = isWordByte(b);
        around.rightWord = word;
    } else {
        around.atStart = edge;
        around.leftWord = word;
        around.rightWord = isWordByte(b);
    }
    around.peeks = peeks;
    return around;
}

// Whether the assertion `op` holds; false for anything that is not one.
inline bool holds(Op op, const LookAround& a) {
    switch (op) {
        case Op::TextBegin: return a.atStart;
        case Op::TextEnd: return a.atEnd;
        case Op::WordBoundary: return a.leftWord != a.rightWord;
        case Op::NotWordBoundary: return a.leftWord == a.rightWord;
        case Op::UnicodeWordBoundary: return a.leftCharWord != a.rightCharWord;
        case Op::NotUnicodeWordBoundary: return a.leftCharWord == a.rightCharWord;
        default: return false;
    }
}

inline bool holdsAt(Op op, std::string_view text, std::size_t pos) {
    return holds(op, lookAt(text, pos, op == Op::UnicodeWordBoundary || op == Op::NotUnicodeWordBoundary));
}

#if defined(__SSE2__)
// 0xFF where bytes[i] is a word byte, 0 elsewhere, for sixteen bytes.
inline __m128i wordBytes16(const unsigned char* bytes) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const auto within = [](__m128i x, char low, char span) {
        const __m128i s = _mm_set1_epi8(span);
        return _mm_cmpeq_epi8(_mm_max_epu8(_mm_sub_epi8(x, _mm_set1_epi8(low)), s), s);
    };
    const __m128i digit = within(v, '0', 9);
    const __m128i letter = within(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 25);
    const __m128i underscore = _mm_cmpeq_epi8(v, _mm_set1_epi8('_'));
    return _mm_or_si128(_mm_or_si128(digit, letter), underscore);
}
// Bit i set where bytes[i] is a word byte, for sixteen bytes.
inline unsigned wordMask16(const unsigned char* bytes) {
    return static_cast<unsigned>(_mm_movemask_epi8(wordBytes16(bytes)));
}
#endif

// wordCharacterBits() of every position in [from, to), into out[0 ..),
// for a scan that asks at each. Asked position by position, a character
// beside a position is decoded from either side; here each is decoded once.
// Two passes: the bits as the neighbouring bytes give them, a byte of a
// longer form counting as no word byte (which is right for every byte but
// a whole character's first, and the position after its last); then each
// whole word character of two to four bytes sets those two. The second
// pass begins four bytes before `from`, where a character ending at `from`
// may begin.
inline void wordCharacterBitsOf(std::string_view text, std::size_t from, std::size_t to, std::uint8_t* out) {
    const std::size_t n = text.size();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    auto word = [&](std::size_t at) -> unsigned { return at < n ? kWordByteBits[bytes[at]] : 0u; };
    std::size_t q = from;
    if (q == 0 && q < to) out[q++] = static_cast<std::uint8_t>(word(0));
#if defined(__SSE2__)
    for (; q + 16 <= to && q + 16 <= n; q += 16) {
        const __m128i after = _mm_and_si128(wordBytes16(bytes + q), _mm_set1_epi8(1));
        const __m128i before = _mm_and_si128(wordBytes16(bytes + q - 1), _mm_set1_epi8(2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (q - from)), _mm_or_si128(after, before));
    }
#endif
    for (; q < to; ++q) out[q - from] = static_cast<std::uint8_t>(word(q - 1) * 2u + word(q));
    std::size_t s = from >= 4 ? from - 4 : 0;
    const std::size_t end = to < n ? to : n;
    auto character = [&](std::size_t at) {
        const utf8::Decoded d = characterFrom(text, at);
        if (d.length == 0 || !unicode::isWordCharacter(d.c)) return;
        if (at >= from) out[at - from] |= 1;
        const std::size_t last = at + static_cast<std::size_t>(d.length);
        if (last >= from && last < to) out[last - from] |= 2;
    };
#if defined(__SSE2__)
    for (; s + 16 <= end; s += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + s));
        const __m128i lead = _mm_set1_epi8(static_cast<char>(0xC0));
        for (unsigned leads = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, lead), v)));
             leads != 0; leads &= leads - 1)
            character(s + static_cast<std::size_t>(__builtin_ctz(leads)));
    }
#endif
    for (; s < end; ++s)
        if (bytes[s] >= 0xC0) character(s);
}

// The first place p in [from, end), 0 < from, where \b (boundary) or \B
// (not) holds and whose byte is accepted (bit 0 of table[byte]; bit 1
// of the table must mark the word bytes), or `end`. Where every accepted byte is a
// word byte (wordOnly), places are first narrowed to word bytes. Sixteen
// places at a time from the word bits where the vectors serve.
inline std::size_t nextWordPlace(const unsigned char* bytes, std::size_t p, std::size_t end, bool boundary,
                                 const std::uint8_t table[256], bool wordOnly) {
    const unsigned differ = boundary ? 2 : 0;
    unsigned before = isWordByte(bytes[p - 1]) ? 2 : 0;
#if defined(__SSE2__)
    for (; p + 16 <= end; p += 16) {
        const unsigned word = wordMask16(bytes + p);
        const unsigned change = word ^ ((word << 1) | (before >> 1));
        unsigned places = (differ ? change : ~change) & 0xFFFF;
        if (wordOnly) places &= word;
        for (; places != 0; places &= places - 1) {
            const std::size_t at = p + static_cast<std::size_t>(__builtin_ctz(places));
            if (table[bytes[at]] & 1) return at;
        }
        before = (word >> 14) & 2;
    }
#endif
    (void)wordOnly;
    for (; p < end; ++p) {
        const unsigned at = table[bytes[p]];
        if ((at & 1) && ((at & 2) ^ before) == differ) return p;
        before = at & 2;
    }
    return end;
}

}  // namespace rx

#endif
