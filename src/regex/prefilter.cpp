#include "regex/prefilter.h"

#include <algorithm>
#include <cstring>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RX_HAVE_AVX2_PATH 1
#endif

#include "regex/tuning.h"

namespace rx {

namespace {

// About how often byte b occurs in the documents this tool rewrites (Czech
// and English prose, HTML, UTF-8), per byte of text.
double frequencyOf(unsigned char b) {
    if (b == ' ') return 0.15;
    if (b >= 'a' && b <= 'z') return std::string_view("etaoinsrlhdcmv").find(static_cast<char>(b)) != std::string_view::npos ? 0.05 : 0.015;
    if (b == 0xC3 || b == 0xC4 || b == 0xC5) return 0.02;  // lead bytes of Czech letters
    if (b >= 0x80) return 0.004;
    if (b >= 'A' && b <= 'Z') return 0.004;
    if (b >= '0' && b <= '9') return 0.003;
    if (b == ',' || b == '.') return 0.01;
    if (b == '<' || b == '>' || b == '"' || b == '=' || b == '/' || b == '-' || b == '\'' || b == '\r' || b == '\n')
        return 0.005;
    return 0.001;
}

using tuning::kRareEnough;

}  // namespace

double Prefilter::frequency(const ByteSet& set) {
    double f = 0;
    for (unsigned b = 0; b < 256; ++b)
        if (set.contains(static_cast<unsigned char>(b))) f += frequencyOf(static_cast<unsigned char>(b));
    return f;
}

Prefilter::Prefilter(std::vector<std::string> strings) : strings_(std::move(strings)) {
    std::sort(strings_.begin(), strings_.end());
    for (const std::string& p : strings_) longest_ = std::max(longest_, p.size());
    if (strings_.size() == 1) {
        mode_ = Mode::OneString;
        pickRareBytes();
        return;
    }
    mode_ = Mode::Strings;
    ByteSet firsts;
    ByteSet seconds;
    bool allLong = true;
    for (const std::string& p : strings_) {
        firsts.add(static_cast<unsigned char>(p[0]));
        if (p.size() < 2) allLong = false;
        else seconds.add(static_cast<unsigned char>(p[1]));
    }
    if (allLong) seconds_ = seconds;
    // Where no string is longer than two bytes, one lookup of the pair is
    // the whole comparison.
    if (longest_ == 2) {
        pairs_.assign(65536 / 64, 0);
        for (const std::string& p : strings_) {
            if (p.size() < 2) continue;
            const unsigned pair = static_cast<unsigned char>(p[0]) * 256u + static_cast<unsigned char>(p[1]);
            pairs_[pair / 64] |= std::uint64_t{1} << (pair % 64);
        }
    }
    if (allLong && firsts.count() == 1 && seconds.count() <= 4) {
        pairSet_ = true;
        pairFirst_ = firsts.first();
        unsigned k = 0;
        for (unsigned b = 0; b < 256; ++b)
            if (seconds.contains(static_cast<unsigned char>(b))) pairSeconds_[k++] = static_cast<unsigned char>(b);
        for (; k < 4; ++k) pairSeconds_[k] = pairSeconds_[k - 1];  // repeated: the same compare again
    }
    bytes_ = Escapes::of(firsts);
    fast_ = frequency(firsts) <= kRareEnough;
}

Prefilter::Prefilter(std::string inner, std::size_t minOffset, std::size_t maxOffset)
    : mode_(Mode::InnerString), strings_{std::move(inner)}, offset_(minOffset), maxOffset_(maxOffset) {
    longest_ = strings_[0].size();
    pickRareBytes();
    // Each place it stands gives up to this many places to try.
    const double tries = static_cast<double>(maxOffset - minOffset + 1);
    const std::string& p = strings_[0];
    fast_ = p.size() > 1 && tries * frequencyOf(static_cast<unsigned char>(p[rareIndex_])) *
                                    frequencyOf(static_cast<unsigned char>(p[rareIndex2_])) <=
                                kRareEnough / 4;
}

// One string: its two rarest bytes, at different positions, for the pair
// search; fast unless it is one frequent byte.
void Prefilter::pickRareBytes() {
    const std::string& p = strings_[0];
    auto rarer = [&](std::size_t i, std::size_t j) {
        return frequencyOf(static_cast<unsigned char>(p[i])) < frequencyOf(static_cast<unsigned char>(p[j]));
    };
    for (std::size_t i = 1; i < p.size(); ++i)
        if (rarer(i, rareIndex_)) rareIndex_ = i;
    rareIndex2_ = rareIndex_ == 0 ? 1 : 0;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (i != rareIndex_ && p[i] != p[rareIndex_] && rarer(i, rareIndex2_)) rareIndex2_ = i;
    fast_ = p.size() > 1 || frequencyOf(static_cast<unsigned char>(p[0])) <= kRareEnough;
}

Prefilter::Prefilter(const ByteSet& set, std::size_t offset, bool alsoAtStart)
    : mode_(Mode::ByteAtOffset), offset_(offset), maxOffset_(offset), alsoAtStart_(alsoAtStart), setBytes_(set) {
    bytes_ = Escapes::of(set);
    fast_ = frequency(set) <= kRareEnough;
}

Prefilter::Prefilter(const ByteSet& set, std::size_t minOffset, std::size_t maxOffset, double opens)
    : mode_(Mode::ByteAtOffset), offset_(minOffset), maxOffset_(maxOffset), setBytes_(set) {
    bytes_ = Escapes::of(set);
    fast_ = placesPerByte(set, minOffset, maxOffset, opens) <= kRareEnough;
}

// Each byte found gives the place `maxOffset` bytes before it and those
// after, up to `minOffset` before; the first is tried (or, ruled out by its
// byte, costs about a try), the rest only where a match may begin.
double Prefilter::placesPerByte(const ByteSet& set, std::size_t minOffset, std::size_t maxOffset, double opens) {
    return frequency(set) * (1 + static_cast<double>(maxOffset - minOffset) * opens);
}

// The strings are sorted and none begins another, so the only one that can
// begin the text at `at` is the greatest one not above it there. Compared a
// byte at a time: the strings are a few bytes long, shorter than a call.
bool Prefilter::startsHere(std::string_view text, std::size_t at) const {
    const std::string_view here = text.substr(at, longest_);
    // Whether `s` sorts after what the text holds at `at`.
    auto after = [&](const std::string& s) {
        const std::size_t common = std::min(here.size(), s.size());
        for (std::size_t i = 0; i < common; ++i)
            if (here[i] != s[i]) return static_cast<unsigned char>(s[i]) > static_cast<unsigned char>(here[i]);
        return s.size() > here.size();
    };
    std::size_t low = 0, high = strings_.size();  // the first string after it is in [low, high]
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (after(strings_[mid])) high = mid;
        else low = mid + 1;
    }
    if (low == 0) return false;
    const std::string& candidate = strings_[low - 1];
    if (candidate.size() > here.size()) return false;
    for (std::size_t i = 0; i < candidate.size(); ++i)
        if (here[i] != candidate[i]) return false;
    return true;
}

std::size_t Prefilter::find(std::string_view text, std::size_t from) const {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    switch (mode_) {
        case Mode::OneString:
            return findOne(text, from);
        case Mode::Strings:
            return findStrings(text, from);
        case Mode::InnerString: {
            // A match beginning at or after `from` has the string at or
            // after from + offset_; the first place it stands, q, rules
            // out every beginning before q - maxOffset_.
            if (from > n || n - from < offset_) return npos;
            const std::size_t q = findOne(text, from + offset_);
            if (q == npos) return npos;
            return q - from > maxOffset_ ? q - maxOffset_ : from;
        }
        case Mode::ByteAtOffset: {
            // As for the inner string: the first byte found, at q, rules
            // out every beginning before q - maxOffset_.
            if (alsoAtStart_ && from == 0) return 0;
            if (from + offset_ >= n) return npos;
            const std::size_t hit = bytes_->skip(bytes, from + offset_, n);
            if (hit >= n) return npos;
            return hit - from > maxOffset_ ? hit - maxOffset_ : from;
        }
    }
    return npos;
}

#if defined(RX_HAVE_AVX2_PATH)
namespace {

// The same pair search thirty-two places at a time, for processors that have
// AVX2 (asked at run time: the program runs on those that do not). Returns
// the first place at or after `at` where the string starts, or where the
// vector loop stopped (`at` is then set past it) with npos.
// The places among thirty-two from `pos` where both bytes stand at their offsets.
__attribute__((target("avx2"))) inline unsigned pairCandidatesAvx2(const unsigned char* bytes, std::size_t pos,
                                                                  std::size_t i1, std::size_t i2, __m256i b1,
                                                                  __m256i b2) {
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + pos + i1));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + pos + i2));
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(v1, b1), _mm256_cmpeq_epi8(v2, b2))));
}

__attribute__((target("avx2"))) std::size_t pairSearchAvx2(const unsigned char* bytes, std::size_t& at,
                                                           std::size_t last, const std::string& p,
                                                           std::size_t i1, std::size_t i2) {
    const __m256i b1 = _mm256_set1_epi8(static_cast<char>(p[i1]));
    const __m256i b2 = _mm256_set1_epi8(static_cast<char>(p[i2]));
    const unsigned char* want = reinterpret_cast<const unsigned char*>(p.data());
    const std::size_t size = p.size();
    // Compared in place, with no call: a call in the loop would make the
    // compiler keep the vectors and the position in memory.
    auto equalAt = [&](std::size_t start) {
        for (std::size_t k = 0; k < size; ++k)
            if (bytes[start + k] != want[k]) return false;
        return true;
    };
    std::size_t pos = at;
    while (pos + 32 <= last + 1) {
        // Sixty-four places a round where they fit, thirty-two at the end.
        const bool two = pos + 64 <= last + 1;
        std::uint64_t mask = pairCandidatesAvx2(bytes, pos, i1, i2, b1, b2);
        if (two) mask |= std::uint64_t{pairCandidatesAvx2(bytes, pos + 32, i1, i2, b1, b2)} << 32;
        while (mask != 0) {
            const std::size_t start = pos + static_cast<std::size_t>(__builtin_ctzll(mask));
            if (equalAt(start)) {
                at = pos;
                return start;
            }
            mask &= mask - 1;
        }
        pos += two ? 64 : 32;
    }
    at = pos;
    return npos;
}

// The first place in [at, n - 1) where `first` stands followed by one of
// `seconds`; or npos, `at` then set to where the vector loop stopped.
__attribute__((target("avx2"))) std::size_t pairSetSearchAvx2(const unsigned char* bytes, std::size_t& at,
                                                              std::size_t n, unsigned char first,
                                                              const unsigned char seconds[4]) {
    const __m256i f = _mm256_set1_epi8(static_cast<char>(first));
    const __m256i s0 = _mm256_set1_epi8(static_cast<char>(seconds[0]));
    const __m256i s1 = _mm256_set1_epi8(static_cast<char>(seconds[1]));
    const __m256i s2 = _mm256_set1_epi8(static_cast<char>(seconds[2]));
    const __m256i s3 = _mm256_set1_epi8(static_cast<char>(seconds[3]));
    std::size_t pos = at;
    for (; pos + 33 <= n; pos += 32) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + pos));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + pos + 1));
        const __m256i second = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v1, s0), _mm256_cmpeq_epi8(v1, s1)),
                                               _mm256_or_si256(_mm256_cmpeq_epi8(v1, s2), _mm256_cmpeq_epi8(v1, s3)));
        const unsigned mask =
            static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(v0, f), second)));
        if (mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    at = pos;
    return npos;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");

}  // namespace
#endif

// Several strings: each place where a first byte stands whose next byte
// is a second byte, then the strings compared there.
std::size_t Prefilter::findStrings(std::string_view text, std::size_t from) const {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t at = from;
#if defined(RX_HAVE_AVX2_PATH)
    if (pairSet_ && kHasAvx2) {
        for (;;) {
            const std::size_t hit = pairSetSearchAvx2(bytes, at, n, pairFirst_, pairSeconds_);
            if (hit == npos) break;  // the last few places go as below
            if (startsHere(text, hit)) return hit;
            at = hit + 1;
        }
    }
#endif
    while (at < n) {
        const std::size_t hit = bytes_->skip(bytes, at, n);
        if (hit >= n) return npos;
        // Most places are ruled out by the byte after the first.
        if (seconds_ && (hit + 1 >= n || !seconds_->contains(bytes[hit + 1]))) {
            at = hit + 1;
            continue;
        }
        if (!pairs_.empty() && hit + 1 < n) {
            // (A pair not among them may still be a string of one byte:
            // startsHere says.)
            const unsigned pair = bytes[hit] * 256u + bytes[hit + 1];
            if ((pairs_[pair / 64] >> (pair % 64)) & 1) return hit;
        }
        if (startsHere(text, hit)) return hit;
        at = hit + 1;
    }
    return npos;
}

// One string: candidates are the places where its two rarest bytes both
// stand at their offsets, found sixteen (or thirty-two) places at a time;
// the string is then compared whole. The tail, and strings of one byte, go
// by memchr.
std::size_t Prefilter::findOne(std::string_view text, std::size_t from) const {
    const std::string& p = strings_[0];
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (from > n || n - from < p.size()) return npos;
    const std::size_t last = n - p.size();  // the last place the string fits
    std::size_t at = from;
#if defined(RX_HAVE_AVX2_PATH)
    if (p.size() >= 2 && kHasAvx2) {
        const std::size_t found = pairSearchAvx2(bytes, at, last, p, rareIndex_, rareIndex2_);
        if (found != npos) return found;
    }
#endif
#if defined(__SSE2__)
    if (p.size() >= 2) {
        const __m128i b1 = _mm_set1_epi8(static_cast<char>(p[rareIndex_]));
        const __m128i b2 = _mm_set1_epi8(static_cast<char>(p[rareIndex2_]));
        for (; at + 16 <= last + 1; at += 16) {
            const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + rareIndex_));
            const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + rareIndex2_));
            unsigned mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(v1, b1), _mm_cmpeq_epi8(v2, b2))));
            while (mask != 0) {
                const std::size_t start = at + static_cast<std::size_t>(__builtin_ctz(mask));
                if (std::memcmp(bytes + start, p.data(), p.size()) == 0) return start;
                mask &= mask - 1;
            }
        }
    }
#endif
    const unsigned char rare = static_cast<unsigned char>(p[rareIndex_]);
    std::size_t probe = at + rareIndex_;  // where the rare byte of a match at `at` would be
    while (probe <= last + rareIndex_) {
        const void* hit = std::memchr(bytes + probe, rare, last + rareIndex_ + 1 - probe);
        if (!hit) return npos;
        const std::size_t start = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - bytes) - rareIndex_;
        if (p.size() == 1 || std::memcmp(bytes + start, p.data(), p.size()) == 0) return start;
        probe = start + rareIndex_ + 1;
    }
    return npos;
}

}  // namespace rx

namespace rx {

// A byte string as a reader sees it: printable ASCII and UTF-8 as they are,
// other bytes as \xHH.
std::string Prefilter::shown(std::string_view bytes) {
    std::string out;
    for (unsigned char b : bytes) {
        if ((b >= 0x20 && b < 0x7F) || b >= 0x80) {
            out += static_cast<char>(b);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            out += buf;
        }
    }
    return out;
}

std::string Prefilter::describe() const {
    switch (mode_) {
        case Mode::OneString:
            return "řetězec „" + shown(strings_[0]) + "“";
        case Mode::Strings: {
            const std::size_t n = strings_.size();
            std::string out = std::to_string(n) + (n < 5 ? " řetězce (" : " řetězců (");
            for (std::size_t i = 0; i < strings_.size() && i < 6; ++i)
                out += (i ? ", „" : "„") + shown(strings_[i]) + "“";
            if (strings_.size() > 6) out += ", …";
            return out + ")";
        }
        case Mode::ByteAtOffset: {
            std::string out = "bajt ";
            if (setBytes_.count() <= 6) {
                bool first = true;
                for (unsigned b = 0; b < 256; ++b) {
                    if (!setBytes_.contains(static_cast<unsigned char>(b))) continue;
                    out += (first ? "„" : " nebo „") + shown(std::string(1, static_cast<char>(b))) + "“";
                    first = false;
                }
            } else {
                out += "z " + std::to_string(setBytes_.count()) + " možných";
            }
            if (maxOffset_ > offset_)
                return out + " " + std::to_string(offset_) + " až " + std::to_string(maxOffset_) + " bajtů od začátku shody";
            return out + (offset_ == 0 ? " na začátku shody" : " " + std::to_string(offset_) + " bajtů od začátku shody");
        }
        case Mode::InnerString:
            return "řetězec „" + shown(strings_[0]) + "“ " + std::to_string(offset_) + " až " +
                   std::to_string(maxOffset_) + " bajtů od začátku shody";
    }
    return "";
}

}  // namespace rx
