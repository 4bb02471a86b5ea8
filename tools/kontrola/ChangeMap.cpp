#include "ChangeMap.h"

#include <algorithm>

namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

ChangeMap::ChangeMap(std::size_t markLimit, std::size_t oldLimit) : markLimit_(markLimit), oldLimit_(oldLimit) {}

void ChangeMap::startRule(std::uint32_t rule) {
    rule_ = rule;
    pending_.clear();
}

void ChangeMap::onReplacement(const Replacement& r) { pending_.push_back(r); }

std::string_view ChangeMap::oldText(const Mark& m) const {
    const Old& o = olds_[m.old];
    return std::string_view(oldPool_).substr(o.at, o.size);
}

void ChangeMap::finishRule(std::string_view before, std::string_view after) {
    // Each replacement narrowed to the part that differs, whole characters
    // at its ends: what a rule gives back unchanged (the context its groups
    // return) is no change, and the marks in it stay. A replacement that
    // changes nothing is left out.
    std::vector<Replacement> rs;
    rs.reserve(pending_.size());
    for (const Replacement& r : pending_) {
        const std::string_view oldText = before.substr(r.begin, r.end - r.begin);
        const std::string_view newText = after.substr(r.outBegin, r.outEnd - r.outBegin);
        if (oldText == newText) continue;
        std::size_t prefix = 0;
        while (prefix < oldText.size() && prefix < newText.size() && oldText[prefix] == newText[prefix]) ++prefix;
        while (prefix > 0 && ((prefix < oldText.size() && continuation(oldText[prefix])) ||
                              (prefix < newText.size() && continuation(newText[prefix])))) {
            --prefix;
        }
        std::size_t suffix = 0;
        while (suffix < oldText.size() - prefix && suffix < newText.size() - prefix &&
               oldText[oldText.size() - 1 - suffix] == newText[newText.size() - 1 - suffix]) {
            ++suffix;
        }
        while (suffix > 0 && ((suffix < oldText.size() && continuation(oldText[oldText.size() - suffix])) ||
                              (suffix < newText.size() && continuation(newText[newText.size() - suffix])))) {
            --suffix;
        }
        rs.push_back({r.begin + prefix, r.end - suffix, r.outBegin + prefix, r.outEnd - suffix});
    }

    // shift[k]: how far the text after the first k replacements has moved.
    std::vector<std::int64_t> shift(rs.size() + 1, 0);
    for (std::size_t k = 0; k < rs.size(); ++k) {
        shift[k + 1] = shift[k] + static_cast<std::int64_t>(rs[k].outEnd - rs[k].outBegin) -
                       static_cast<std::int64_t>(rs[k].end - rs[k].begin);
    }
    // A position where a kept piece starts moves with every replacement
    // that ends at or before it (an insertion there comes first); one where
    // a piece ends, with those that end before it and a non-empty one that
    // ends there (an insertion there comes after).
    const auto byEnd = [&](std::size_t x) {
        return static_cast<std::size_t>(
            std::lower_bound(rs.begin(), rs.end(), x, [](const Replacement& r, std::size_t v) { return r.end < v; }) -
            rs.begin());
    };
    const auto startAt = [&](std::size_t x) {
        std::size_t k = byEnd(x);
        while (k < rs.size() && rs[k].end == x) ++k;
        return static_cast<std::size_t>(static_cast<std::int64_t>(x) + shift[k]);
    };
    const auto endAt = [&](std::size_t y) {
        std::size_t k = byEnd(y);
        if (k < rs.size() && rs[k].end == y && rs[k].begin < y) ++k;
        return static_cast<std::size_t>(static_cast<std::int64_t>(y) + shift[k]);
    };

    std::vector<Mark> kept;
    kept.reserve(marks_.size());
    for (const Mark& m : marks_) {
        std::size_t cur = m.begin;
        // The replacements that touch the mark: those that end at or after
        // its start and begin before its end.
        std::size_t k = byEnd(m.begin);
        if (m.begin == m.end) {
            // A deletion's mark survives unless a later change takes the
            // place where it stands.
            bool taken = false;
            for (; k < rs.size() && rs[k].begin <= m.begin; ++k) {
                if (rs[k].begin < m.begin && m.begin < rs[k].end) taken = true;
            }
            if (!taken) {
                Mark moved = m;
                moved.begin = moved.end = endAt(m.begin);
                kept.push_back(moved);
            }
            continue;
        }
        for (; k < rs.size() && rs[k].begin < m.end; ++k) {
            const Replacement& r = rs[k];
            if (r.begin > cur) {
                Mark piece = m;
                piece.begin = startAt(cur);
                piece.end = endAt(std::min(r.begin, m.end));
                kept.push_back(piece);
            }
            cur = std::max(cur, r.end);
        }
        if (cur < m.end) {
            Mark piece = m;
            piece.begin = startAt(cur);
            piece.end = endAt(m.end);
            kept.push_back(piece);
        }
    }

    // This rule's own changes.
    std::vector<Mark> made;
    for (const Replacement& r : rs) {
        if (kept.size() + made.size() >= markLimit_) {
            limited_ = true;
            break;
        }
        Mark m;
        m.begin = r.outBegin;
        m.end = r.outEnd;
        m.rule = rule_;
        std::string_view shownOld = before.substr(r.begin, r.end - r.begin);
        Old o{oldPool_.size(), 0, false};
        if (shownOld.size() > oldLimit_) {
            std::size_t cut = oldLimit_;
            while (cut > 0 && continuation(shownOld[cut])) --cut;
            shownOld = shownOld.substr(0, cut);
            o.cut = true;
        }
        oldPool_.append(shownOld);
        o.size = shownOld.size();
        m.old = static_cast<std::uint32_t>(olds_.size());
        olds_.push_back(o);
        made.push_back(m);
    }

    marks_.clear();
    marks_.resize(kept.size() + made.size());
    std::merge(kept.begin(), kept.end(), made.begin(), made.end(), marks_.begin(),
               [](const Mark& a, const Mark& b) { return a.begin < b.begin; });
    if (marks_.size() > markLimit_) {
        marks_.resize(markLimit_);
        limited_ = true;
    }
    pending_.clear();

    // The old texts of marks that later rules took over are dead weight:
    // once they are most of the pool, it is made anew from the live marks.
    std::size_t live = 0;
    for (const Mark& m : marks_) live += olds_[m.old].size;
    if (oldPool_.size() > 2 * live + (std::size_t{1} << 20) || olds_.size() > 2 * marks_.size() + 65536) {
        std::string pool;
        std::vector<Old> olds;
        pool.reserve(live);
        olds.reserve(marks_.size());
        for (Mark& m : marks_) {
            const Old& o = olds_[m.old];
            olds.push_back({pool.size(), o.size, o.cut});
            pool.append(oldPool_, o.at, o.size);
            m.old = static_cast<std::uint32_t>(olds.size() - 1);
        }
        oldPool_.swap(pool);
        olds_.swap(olds);
    }
}
