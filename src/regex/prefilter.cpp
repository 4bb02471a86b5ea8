#include "regex/prefilter.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rx {

namespace {

// How common a byte is in the documents this tool rewrites (Czech and
// English prose, HTML, UTF-8): higher is more common. Only the order matters.
int commonness(unsigned char b) {
    if (b == ' ') return 100;
    if (b >= 'a' && b <= 'z') return std::string_view("etaoinsrlhdcumvpkyzbgfjxwq").find(static_cast<char>(b)) < 10 ? 90 : 75;
    if (b == 0xC3 || b == 0xC5 || b == 0xC4) return 70;  // lead bytes of Czech letters
    if (b >= 'A' && b <= 'Z') return 50;
    if (b >= '0' && b <= '9') return 45;
    if (b == ',' || b == '.' || b == '\n' || b == '\r' || b == '\t') return 55;
    if (b >= 0x80) return 40;
    if (b == '<' || b == '>' || b == '"' || b == '=' || b == '/' || b == '-' || b == '\'') return 35;
    return 20;
}

}  // namespace

std::unique_ptr<Prefilter> Prefilter::of(const Program& prog) {
    if (prog.facts.prefixes.empty()) return nullptr;
    auto p = std::make_unique<Prefilter>(prog.facts.prefixes);
    if (p->prefixes_.size() > 1 && !p->firsts_) return nullptr;  // begins with too many different bytes
    return p;
}

Prefilter::Prefilter(std::vector<std::string> prefixes) : prefixes_(std::move(prefixes)) {
    std::sort(prefixes_.begin(), prefixes_.end());
    for (const std::string& p : prefixes_) longest_ = std::max(longest_, p.size());
    if (prefixes_.size() == 1) {
        const std::string& p = prefixes_[0];
        for (std::size_t i = 1; i < p.size(); ++i)
            if (commonness(static_cast<unsigned char>(p[i])) < commonness(static_cast<unsigned char>(p[rareIndex_])))
                rareIndex_ = i;
        rareIndex2_ = rareIndex_ == 0 ? 1 : 0;
        for (std::size_t i = 0; i < p.size(); ++i)
            if (i != rareIndex_ && p[i] != p[rareIndex_] &&
                commonness(static_cast<unsigned char>(p[i])) < commonness(static_cast<unsigned char>(p[rareIndex2_])))
                rareIndex2_ = i;
        fast_ = p.size() > 1 || commonness(static_cast<unsigned char>(p[0])) < 75;
        return;
    }
    bool first[256] = {};
    unsigned count = 0;
    int mostCommon = 0;
    for (const std::string& p : prefixes_) {
        const unsigned char b = static_cast<unsigned char>(p[0]);
        if (!first[b]) ++count;
        first[b] = true;
        mostCommon = std::max(mostCommon, commonness(b));
    }
    firsts_ = Escapes::of(first);
    fast_ = count <= 3 && mostCommon < 75;
}

// The strings are sorted and none begins another, so the only one that can
// begin the text at `at` is the greatest one not above it there.
bool Prefilter::startsHere(std::string_view text, std::size_t at) const {
    const std::string_view here = text.substr(at, longest_);
    const auto it = std::upper_bound(prefixes_.begin(), prefixes_.end(), here,
                                     [](std::string_view a, const std::string& b) { return a < std::string_view(b); });
    if (it == prefixes_.begin()) return false;
    const std::string& candidate = *(it - 1);
    return here.substr(0, candidate.size()) == candidate;
}

std::size_t Prefilter::find(std::string_view text, std::size_t from) const {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (prefixes_.size() == 1) return findOne(text, from);
    for (std::size_t at = from; at < n;) {
        const std::size_t hit = firsts_->skip(bytes, at, n);
        if (hit >= n) return npos;
        if (startsHere(text, hit)) return hit;
        at = hit + 1;
    }
    return npos;
}

// One string: candidates are the places where its two rarest bytes both
// stand at their offsets, found sixteen places at a time; the string is then
// compared whole. The tail, and strings of one byte, go by memchr.
std::size_t Prefilter::findOne(std::string_view text, std::size_t from) const {
    const std::string& p = prefixes_[0];
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (from > n || n - from < p.size()) return npos;
    const std::size_t last = n - p.size();  // the last place the string fits
    std::size_t at = from;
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
        if (std::memcmp(bytes + start, p.data(), p.size()) == 0) return start;
        probe = start + rareIndex_ + 1;
    }
    return npos;
}

}  // namespace rx
