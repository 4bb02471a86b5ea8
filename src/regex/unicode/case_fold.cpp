#include "regex/unicode/case_fold.h"

#include <algorithm>
#include <vector>

#include "regex/unicode/tables.h"

namespace rx::unicode {

namespace {

const tables::FoldLink* linkOf(char32_t c) {
    const tables::FoldLink* end = tables::kFoldLinks + tables::kFoldLinkCount;
    const tables::FoldLink* it = std::lower_bound(tables::kFoldLinks, end, c,
                                                  [](const tables::FoldLink& l, char32_t v) { return l.from < v; });
    return it != end && it->from == c ? it : nullptr;
}

}  // namespace

void addCaseEquivalents(CodePointSet& set) {
    const tables::FoldLink* end = tables::kFoldLinks + tables::kFoldLinkCount;
    std::vector<char32_t> found;
    for (const CodePointRange& r : set.ranges()) {
        const tables::FoldLink* it = std::lower_bound(
            tables::kFoldLinks, end, r.lo, [](const tables::FoldLink& l, char32_t v) { return l.from < v; });
        for (; it != end && it->from <= r.hi; ++it) {
            // The whole cycle, from this member round to it.
            for (char32_t c = it->next; c != it->from; c = linkOf(c)->next) found.push_back(c);
        }
    }
    // Added in order, each add lands at the end.
    std::sort(found.begin(), found.end());
    CodePointSet extra;
    for (char32_t c : found) extra.add(c);
    set.add(extra);
}

char32_t foldClass(char32_t c) {
    const tables::FoldLink* link = linkOf(c);
    if (!link) return c;
    // Round the cycle to where it steps down: that step reaches the smallest.
    while (link->next > link->from) link = linkOf(link->next);
    return link->next;
}

}  // namespace rx::unicode
