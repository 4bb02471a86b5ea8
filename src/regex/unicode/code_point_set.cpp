/*
 * Keeps a code point set as a sorted list of disjoint, non-adjacent ranges and edits that list in
 * place. Adding merges one range, or a whole set, into the list. Inverting replaces the list by
 * its gaps up to a bound, and intersecting walks both lists in step; remove is built from these
 * two. contains and size only read the list. Every editing method leaves the list in the same
 * form, which the binary search in contains and the defaulted operator== rely on.
 */
#include "regex/unicode/code_point_set.h"

#include <algorithm>

namespace rx {

// Example: with [1,3] and [7,9] held, add(4,5) finds first at [1,3] (3 + 1 < 4 is false) and
// merges it, since 1 <= 6. It stops at [7,9], since 7 > 6, and leaves the single range [1,5].
void CodePointSet::add(char32_t lo, char32_t hi) {
    // The first range that ends at lo - 1 or later may touch the new one;
    // every range from there that starts at hi + 1 or earlier merges.
    auto first = std::lower_bound(ranges_.begin(), ranges_.end(), lo,
                                  [](const CodePointRange& r, char32_t v) { return r.hi + 1 < v; });
    auto last = first;
    while (last != ranges_.end() && last->lo <= hi + 1) {
        lo = std::min(lo, last->lo);
        hi = std::max(hi, last->hi);
        ++last;
    }
    if (first == last) {
        ranges_.insert(first, CodePointRange{lo, hi});
        return;
    }
    *first = CodePointRange{lo, hi};
    ranges_.erase(first + 1, last);
}

void CodePointSet::add(const CodePointSet& other) {
    if (other.ranges_.empty()) return;
    if (ranges_.empty()) {
        ranges_ = other.ranges_;
        return;
    }
    // Merging by lo and then sweeping joins overlapping or touching ranges, so [1,3] and [4,6]
    // become [1,6].
    std::vector<CodePointRange> merged;
    merged.reserve(ranges_.size() + other.ranges_.size());
    std::merge(ranges_.begin(), ranges_.end(), other.ranges_.begin(), other.ranges_.end(), std::back_inserter(merged),
               [](const CodePointRange& a, const CodePointRange& b) { return a.lo < b.lo; });
    ranges_.clear();
    for (const CodePointRange& r : merged) {
        if (!ranges_.empty() && r.lo <= ranges_.back().hi + 1) {
            ranges_.back().hi = std::max(ranges_.back().hi, r.hi);
        } else {
            ranges_.push_back(r);
        }
    }
}

// Emits each gap before a range. Ranges starting above max are dropped, and a range reaching max
// ends the result with no tail. Example: {[2,4]} with max 10 gives [0,1] and [5,10]; an empty set
// gives [0,max].
void CodePointSet::invert(char32_t max) {
    std::vector<CodePointRange> out;
    char32_t next = 0;
    for (const CodePointRange& r : ranges_) {
        if (r.lo > max) break;
        if (r.lo > next) out.push_back({next, r.lo - 1});
        if (r.hi >= max) {
            ranges_ = std::move(out);
            return;
        }
        next = r.hi + 1;
    }
    out.push_back({next, max});
    ranges_ = std::move(out);
}

void CodePointSet::intersect(const CodePointSet& other) {
    std::vector<CodePointRange> out;
    std::size_t j = 0;
    for (const CodePointRange& r : ranges_) {
        while (j < other.ranges_.size() && other.ranges_[j].hi < r.lo) ++j;
        for (std::size_t k = j; k < other.ranges_.size() && other.ranges_[k].lo <= r.hi; ++k)
            out.push_back({std::max(r.lo, other.ranges_[k].lo), std::min(r.hi, other.ranges_[k].hi)});
    }
    ranges_ = std::move(out);
}

void CodePointSet::remove(char32_t lo, char32_t hi) {
    CodePointSet keep(lo, hi);
    keep.invert();
    intersect(keep);
}

bool CodePointSet::contains(char32_t c) const {
    auto it = std::lower_bound(ranges_.begin(), ranges_.end(), c,
                               [](const CodePointRange& r, char32_t v) { return r.hi < v; });
    return it != ranges_.end() && it->lo <= c;
}

// Summed in 64 bits, so hi - lo + 1 cannot wrap.
std::uint64_t CodePointSet::size() const {
    std::uint64_t n = 0;
    for (const CodePointRange& r : ranges_) n += std::uint64_t{r.hi} - r.lo + 1;
    return n;
}

}  // namespace rx
