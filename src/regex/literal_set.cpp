#include "regex/literal_set.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "regex/placed.h"
#include "regex/prefilter.h"
#include "regex/registry.h"

// Terms used below, for a node u (the bytes it spells end at the current
// place pos):
//   pending   the strings ending at pos whose start is still alive: the one
//             spelt by u, and those spelt by its live suffixes (out(u) is
//             the longest, which starts earliest). The byte at pos decides
//             the end assertions for all of them at once.
//   confirmed a pending match whose end assertions held.
//   live      a node the automaton may stand in: every string through it is
//             listed before each match confirmed at its start inside the
//             bytes it spells (subMin < that cap). A node that is not live
//             can only be walked from a given start (walk()).
//   fail(u)   the longest proper suffix of u that is live and starts no
//             later than the earliest match confirmed inside u; a root when
//             that is the empty suffix; none when a confirmed match inside u
//             rules out every shorter suffix (the automaton then dies, the
//             match standing).
// The suffixes alive after u are fail(u), fail(fail(u)), ...: the suffixes
// of fail(u) alive in it are the ones alive in u, because whatever was
// confirmed inside u and rules a suffix out lies inside that suffix.
namespace rx {

namespace {

constexpr std::uint32_t kDeadEntry = 0xFFFFFFFFu;
constexpr std::size_t kMaxPrefilterStrings = 64;

int kindOf(unsigned char b) { return isWordByte(b) ? 1 : 0; }
constexpr int kTextEnd = 2;

}  // namespace

struct LiteralSet::Best {
    std::size_t begin = npos;
    std::size_t end = 0;
    std::uint32_t string = kNone;

    bool found() const { return string != kNone; }
    void offer(std::size_t b, std::size_t e, std::uint32_t s) {
        if (!found() || b < begin || (b == begin && s < string)) {
            begin = b;
            end = e;
            string = s;
        }
    }
    std::optional<LiteralMatch> result() const {
        if (!found()) return std::nullopt;
        return LiteralMatch{begin, end, string};
    }
};

LiteralSet::LiteralSet(std::vector<std::string> strings, Assertions before, Assertions after,
                       std::size_t denseBudget)
    : strings_(std::move(strings)), before_(before), after_(after) {
    if (before_.has(Op::TextEnd) || after_.has(Op::TextBegin))
        throw std::invalid_argument("LiteralSet: ^ after or $ before the strings");
    // Its tables know word bytes, not characters.
    for (Op op : {Op::UnicodeWordBoundary, Op::NotUnicodeWordBoundary})
        if (before_.has(op) || after_.has(op)) throw std::invalid_argument("LiteralSet: \\b over characters");
    build(denseBudget);
}

LiteralSet::~LiteralSet() = default;
LiteralSet::LiteralSet(LiteralSet&&) noexcept = default;
LiteralSet& LiteralSet::operator=(LiteralSet&&) noexcept = default;

void LiteralSet::build(std::size_t denseBudget) {
    // Byte classes: every byte of a string apart, and word bytes apart
    // from the others, so that one class is one trie edge and says what
    // \b needs.
    std::vector<unsigned char> used;
    std::size_t totalBytes = 0;
    {
        bool seen[256] = {};
        for (std::size_t i = 0; i < strings_.size(); ++i) {
            const std::string& s = strings_[i];
            if (s.empty() && empty_ == kNone) empty_ = static_cast<std::uint32_t>(i);
            longest_ = std::max(longest_, s.size());
            totalBytes += s.size();
            for (char c : s) seen[static_cast<unsigned char>(c)] = true;
        }
        for (unsigned b = 0; b < 256; ++b)
            if (seen[b]) used.push_back(static_cast<unsigned char>(b));
    }
    if (totalBytes > kMaxBytes) throw std::length_error("LiteralSet: strings too long in all");
    classes_ = ByteClasses::splitting({classes::word()}, used);
    stride_ = classes_.count();
    for (unsigned c = 0; c < stride_; ++c) classWord_[c] = isWordByte(classes_.representative(c));

    for (int left = 0; left < 2; ++left) {
        for (int next = 0; next < 3; ++next) {
            LookAround a;
            a.leftWord = left != 0;
            a.rightWord = next == 1;
            a.atEnd = next == kTextEnd;
            endHolds_[left][next] = after_.holdAt(a);
            if (next < 2) rootGate_[left][next] = before_.holdAt(a);
        }
    }

    // The trie, from the strings sorted (the first of equal strings is the
    // one listed first): each string's nodes are made where it leaves the
    // one before, so nodes come depth first, children in the order of
    // their bytes (and so of their classes). Node 0 is the root, node 1
    // its copy (the other root), the others follow.
    std::vector<std::uint32_t> order;
    order.reserve(strings_.size());
    for (std::uint32_t i = 0; i < strings_.size(); ++i)
        if (!strings_[i].empty()) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return strings_[a] < strings_[b]; });
    std::vector<std::uint32_t> parent = {kNone, kNone};
    std::vector<unsigned char> byteOf = {0, 0};
    parent.reserve(totalBytes + 2);
    byteOf.reserve(totalBytes + 2);
    cold_.reserve(totalBytes + 2);
    cold_.resize(2);
    {
        std::vector<std::uint32_t> path = {0};
        const std::string* previous = nullptr;
        for (std::uint32_t i : order) {
            const std::string& s = strings_[i];
            std::size_t common = 0;
            if (previous)
                while (common < s.size() && common < previous->size() && s[common] == (*previous)[common]) ++common;
            path.resize(common + 1);
            for (std::size_t k = common; k < s.size(); ++k) {
                parent.push_back(path.back());
                byteOf.push_back(static_cast<unsigned char>(s[k]));
                cold_.push_back(Cold{static_cast<std::uint32_t>(k + 1), kNone, kNone});
                path.push_back(static_cast<std::uint32_t>(parent.size() - 1));
            }
            if (cold_[path.back()].own == kNone) cold_[path.back()].own = i;
            previous = &s;
        }
    }
    const auto total = static_cast<std::uint32_t>(parent.size());
    for (Cold& c : cold_) c.subMin = c.own;
    for (std::uint32_t n = total; n-- > 2;) cold_[parent[n]].subMin = std::min(cold_[parent[n]].subMin, cold_[n].subMin);

    // Children together, in the order of their classes.
    hot_.assign(total, Hot{});
    for (std::uint32_t n = 2; n < total; ++n) ++hot_[parent[n]].edgeCount;
    {
        std::uint32_t next = 0;
        for (std::uint32_t n = 0; n < total; ++n) {
            hot_[n].firstEdge = next;
            next += hot_[n].edgeCount;
            hot_[n].edgeCount = 0;
        }
        edges_.resize(next);
        for (std::uint32_t n = 2; n < total; ++n) {
            Hot& up = hot_[parent[n]];
            edges_[up.firstEdge + up.edgeCount++] = n << 8 | classes_.of(byteOf[n]);
        }
        hot_[1].firstEdge = hot_[0].firstEdge;
        hot_[1].edgeCount = hot_[0].edgeCount;
    }

    // Which nodes are live, from the cap each inherits (parents come
    // first; an inner end has its next byte among the node's own bytes).
    {
        std::vector<std::uint32_t> cap(total, kNone);
        hot_[0].flags = hot_[1].flags = kLive;
        hot_[1].flags |= kLastWord;
        for (std::uint32_t n = 2; n < total; ++n) {
            Hot& h = hot_[n];
            const std::uint32_t u = parent[n];
            if (isWordByte(byteOf[n])) h.flags |= kLastWord;
            if (cold_[n].own != kNone) h.flags |= kOwn;
            cap[n] = cap[u];
            if (u != 0 && cold_[u].own != kNone && endHolds_[(hot_[u].flags & kLastWord) ? 1 : 0][kindOf(byteOf[n])])
                cap[n] = std::min(cap[n], cold_[u].own);
            if ((hot_[u].flags & kLive) && cold_[n].subMin < cap[n]) h.flags |= kLive;
        }
    }
    for (std::uint32_t n = 2; n < total; ++n) {
        // Depth first, the first child is numbered next.
        Hot& h = hot_[n];
        std::uint32_t live = 0;
        for (std::uint32_t e = h.firstEdge; e < h.firstEdge + h.edgeCount; ++e) live += (hot_[edges_[e] >> 8].flags & kLive) != 0;
        if (live == 1 && (hot_[n + 1].flags & kLive) && h.edgeCount > 0 && edges_[h.firstEdge] >> 8 == n + 1) {
            h.flags |= kNextOnly;
            h.nextClass = static_cast<std::uint8_t>(edges_[h.firstEdge]);
        }
    }

    // Breadth first (by depth) for what needs the shallower nodes done:
    // failure links, pending matches, dense rows.
    std::vector<std::uint32_t> byDepth;
    {
        std::vector<std::uint32_t> atDepth(longest_ + 2, 0);
        for (std::uint32_t n = 2; n < total; ++n)
            if (hot_[n].flags & kLive) ++atDepth[cold_[n].depth + 1];
        for (std::size_t d = 1; d < atDepth.size(); ++d) atDepth[d] += atDepth[d - 1];
        byDepth.resize(atDepth.back());
        for (std::uint32_t n = 2; n < total; ++n)
            if (hot_[n].flags & kLive) byDepth[atDepth[cold_[n].depth]++] = n;
    }
    for (std::uint32_t n : byDepth) {
        Hot& h = hot_[n];
        const std::uint32_t u = parent[n];
        const unsigned cls = classes_.of(byteOf[n]);
        if (u == 0) {
            h.fail = classWord_[cls] ? 1 : 0;
        } else {
            const Hot& up = hot_[u];
            if ((up.flags & kOwn) && endHolds_[(up.flags & kLastWord) ? 1 : 0][classWord_[cls]]) h.fail = kNone;
            else if (up.fail == kNone) h.fail = kNone;
            else h.fail = step(up.fail, cls, false);
        }
        if (h.flags & kOwn) {
            h.outString = cold_[n].own;
            h.outLength = cold_[n].depth;
        } else if (h.fail != kNone) {
            h.outString = hot_[h.fail].outString;
            h.outLength = hot_[h.fail].outLength;
        }
        if (h.outString != kNone) h.flags |= kPending;
    }
    parent = {};
    byteOf = {};

    // The prefilter, for few strings that are rare in text: where one of
    // them begins, the shortest of those that begin alike.
    // (A match pinned to one place is walked there, not searched for.)
    if (before_.onlyPlace(0) == Assertions::kAnywhere && after_.onlyPlace(0) == Assertions::kAnywhere) {
        std::vector<std::string> starts;
        for (std::uint32_t i : order) {
            const std::string& s = strings_[i];
            if (!starts.empty() && s.compare(0, starts.back().size(), starts.back()) == 0) continue;
            starts.push_back(s);
            if (starts.size() > kMaxPrefilterStrings) break;
        }
        if (!starts.empty() && starts.size() <= kMaxPrefilterStrings) {
            auto pre = std::make_unique<Prefilter>(std::move(starts));
            if (pre->beatsAutomaton()) prefilter_ = std::move(pre);
        }
    }

    // Dense rows for the roots and the shallowest live nodes, within the
    // budget; fast rows first.
    const std::size_t rowBytes = std::size_t{stride_} * sizeof(std::uint32_t);
    denseCount_ = static_cast<std::uint32_t>(
        std::min<std::size_t>(byDepth.size() + 2, std::max<std::size_t>(2, denseBudget / rowBytes)));
    std::vector<std::uint32_t> dense = {0, 1};
    dense.insert(dense.end(), byDepth.begin(), byDepth.begin() + (denseCount_ - 2));
    nodeOfSlot_.assign(denseCount_, 0);
    std::uint32_t slot = 0;
    auto fast = [&](std::uint32_t n) { return !(hot_[n].flags & kPending) && !(n < 2 && prefilter_); };
    for (std::uint32_t n : dense)
        if (fast(n)) nodeOfSlot_[slot++] = n;
    fastLimit_ = slot * stride_;
    for (std::uint32_t n : dense)
        if (!fast(n)) nodeOfSlot_[slot++] = n;
    for (std::uint32_t k = 0; k < denseCount_; ++k) hot_[nodeOfSlot_[k]].row = k * stride_;
    sparseBase_ = denseCount_ * stride_;
    slotMagic_ = ((std::uint64_t{1} << 40) + stride_ - 1) / stride_;
    // Each row from the one of the node's failure link (made before it:
    // the link leads to a shallower node), then its own ends and children.
    table_.reset(new std::uint32_t[std::size_t{denseCount_} * stride_]);
    auto encode = [&](std::uint32_t to) {
        return to == kNone ? kDeadEntry : hot_[to].row != kNone ? hot_[to].row : sparseBase_ + to;
    };
    for (std::uint32_t n : dense) {
        const Hot& h = hot_[n];
        std::uint32_t* row = &table_[h.row];
        if (n < 2) {
            for (unsigned c = 0; c < stride_; ++c) row[c] = encode(classWord_[c] ? 1 : 0);
        } else if (h.fail == kNone) {
            std::fill(row, row + stride_, kDeadEntry);
        } else {
            std::copy_n(&table_[hot_[h.fail].row], stride_, row);
            if (h.flags & kOwn)
                for (unsigned c = 0; c < stride_; ++c)
                    if (endHolds_[(h.flags & kLastWord) ? 1 : 0][classWord_[c]]) row[c] = kDeadEntry;
        }
        for (std::uint32_t e = h.firstEdge; e < h.firstEdge + h.edgeCount; ++e) {
            const std::uint32_t to = edges_[e] >> 8;
            const unsigned cls = edges_[e] & 0xFF;
            if ((hot_[to].flags & kLive) && (n >= 2 || rootGate_[n][classWord_[cls]])) row[cls] = encode(to);
        }
    }
}

std::uint32_t LiteralSet::childOf(std::uint32_t node, unsigned cls) const {
    const Hot& h = hot_[node];
    const std::uint32_t* first = edges_.data() + h.firstEdge;
    const std::uint32_t* last = first + h.edgeCount;
    if (h.edgeCount > 8) {
        first = std::lower_bound(first, last, cls, [](std::uint32_t e, unsigned c) { return (e & 0xFF) < c; });
        return first != last && (*first & 0xFF) == cls ? *first >> 8 : kNone;
    }
    for (; first != last; ++first)
        if ((*first & 0xFF) == cls) return *first >> 8;
    return kNone;
}

std::uint32_t LiteralSet::decode(std::uint32_t entry) const {
    // entry / stride_, exact for a multiple of it below 2^32.
    if (entry < sparseBase_) return nodeOfSlot_[(entry * slotMagic_) >> 40];
    if (entry == kDeadEntry) return kNone;
    return entry - sparseBase_;
}

std::uint32_t LiteralSet::step(std::uint32_t node, unsigned cls, bool useTable) const {
    for (;;) {
        const Hot& h = hot_[node];
        if (useTable && h.row != kNone) return decode(table_[h.row + cls]);
        if (h.flags & kNextOnly) {
            if (h.nextClass == cls) return node + 1;
        } else {
            const std::uint32_t child = childOf(node, cls);
            if (child != kNone && (hot_[child].flags & kLive) && (node >= 2 || rootGate_[node][classWord_[cls]]))
                return child;
        }
        if (node < 2) return classWord_[cls] ? 1 : 0;
        if ((h.flags & kOwn) && endHolds_[(h.flags & kLastWord) ? 1 : 0][classWord_[cls]]) return kNone;
        if (h.fail == kNone) return kNone;
        node = h.fail;
    }
}

std::uint32_t LiteralSet::rootAfter(std::string_view text, std::size_t pos) const {
    return pos > 0 && isWordByte(static_cast<unsigned char>(text[pos - 1])) ? 1 : 0;
}

std::optional<LiteralMatch> LiteralSet::search(std::string_view text, std::size_t from, std::size_t stop,
                                               std::size_t startLimit) const {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // Every match that starts before the limit ends within the longest
    // string of it.
    if (startLimit != npos) stop = std::min(stop, startLimit - 1 + longest_);
    Best best;
    std::size_t pos = from;
    std::uint32_t node = rootAfter(text, pos);
    // The prefilter is dropped for the rest of a search where it keeps
    // finding candidates close by.
    bool prefilter = prefilter_ != nullptr;
    std::size_t calls = 0;
    std::size_t skipped = 0;
    for (;;) {
        if (node != kNone && hot_[node].row < fastLimit_) {
            // States that need nothing but the next lookup.
            std::uint32_t entry = hot_[node].row;
            const std::uint32_t* table = table_.get();
            const std::uint32_t limit = fastLimit_;
            bool left = false;
            while (pos < stop) {
                const std::uint32_t to = table[entry + classes_.of(p[pos])];
                ++pos;
                if (to >= limit) {
                    node = decode(to);
                    left = true;
                    break;
                }
                entry = to;
            }
            if (!left) node = decode(entry);
        }
        if (node == kNone || pos == stop) break;
        if (node < 2 && prefilter && !best.found()) {
            const std::size_t at = prefilter_->find(text, pos);
            if (at == npos || at >= stop || at >= startLimit) return std::nullopt;
            skipped += at - pos;
            if (++calls >= 16 && skipped < calls * 16) prefilter = false;
            if (at != pos) {
                pos = at;
                node = rootAfter(text, pos);
            }
        }
        // Down a run of nodes with one child each and nothing ending at
        // them: a word's nodes are consecutive records.
        const Hot* h = &hot_[node];
        while ((h->flags & (kNextOnly | kPending)) == kNextOnly && classes_.of(p[pos]) == h->nextClass) {
            ++h;
            ++node;
            if (++pos == stop) break;
        }
        if (pos == stop) break;
        const unsigned char b = p[pos];
        if ((h->flags & kPending) && endHolds_[(h->flags & kLastWord) ? 1 : 0][kindOf(b)])
            best.offer(pos - h->outLength, pos, h->outString);
        node = step(node, classes_.of(b), true);
        ++pos;
    }
    if (node != kNone) {
        const Hot& h = hot_[node];
        const int kind = stop < text.size() ? kindOf(p[stop]) : kTextEnd;
        if ((h.flags & kPending) && endHolds_[(h.flags & kLastWord) ? 1 : 0][kind])
            best.offer(stop - h.outLength, stop, h.outString);
    }
    if (best.found() && best.begin >= startLimit) return std::nullopt;
    return best.result();
}

std::optional<LiteralMatch> LiteralSet::walk(std::string_view text, std::size_t at, std::size_t stop,
                                             std::uint32_t cap, const std::function<bool(std::size_t)>* endHolds) const {
    if (hot_.size() <= 2 || !before_.holdAt(lookAt(text, at))) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    Best best;
    std::uint32_t node = 0;
    for (std::size_t pos = at;; ++pos) {
        const std::uint32_t own = cold_[node].own;
        if (own != kNone && own < cap && after_.holdAt(lookAt(text, pos)) && (!endHolds || (*endHolds)(pos))) {
            best.offer(at, pos, own);
            cap = own;
        }
        if (pos == stop) break;
        const std::uint32_t child = childOf(node, classes_.of(p[pos]));
        if (child == kNone || cold_[child].subMin >= cap) break;
        node = child;
    }
    return best.result();
}

bool LiteralSet::emptyMatchesAt(std::string_view text, std::size_t pos) const {
    return (before_ | after_).holdAt(lookAt(text, pos));
}

std::size_t LiteralSet::nextEmptyPlace(std::string_view text, std::size_t pos, std::size_t stop) const {
    const std::size_t only = (before_ | after_).onlyPlace(text.size());
    if (only == Assertions::kNowhere) return npos;
    if (only != Assertions::kAnywhere)
        return only >= pos && only <= stop && emptyMatchesAt(text, only) ? only : npos;
    for (; pos <= stop; ++pos)
        if (emptyMatchesAt(text, pos)) return pos;
    return npos;
}

std::optional<LiteralMatch> LiteralSet::find(const Input& input, std::size_t end) const {
    const std::string_view text = input.text;
    const std::size_t stop = std::min(end, text.size());
    const std::size_t from = input.from;
    if (from > stop) return std::nullopt;
    // Where ^ or $ pin a match's start or end, it is there or nowhere.
    const std::size_t begins = before_.onlyPlace(text.size());
    const std::size_t ends = after_.onlyPlace(text.size());
    const bool pinned = begins != Assertions::kAnywhere;
    if (pinned && begins != from) return std::nullopt;
    if (ends != Assertions::kAnywhere && (ends == Assertions::kNowhere || ends > stop)) return std::nullopt;
    const bool hasEmpty = empty_ != kNone;
    if (input.anchored || pinned) {
        const bool emptyHere = hasEmpty && !input.nonEmptyAtStart && emptyMatchesAt(text, from);
        if (auto m = walk(text, from, stop, emptyHere ? empty_ : kNone)) return m;
        if (emptyHere) return LiteralMatch{from, from, empty_};
        return std::nullopt;
    }
    // The first place the empty string matches, if it is listed: no match
    // can begin after it.
    std::size_t q = npos;
    if (hasEmpty) {
        const std::size_t first = input.nonEmptyAtStart ? from + 1 : from;
        if (first <= stop) q = nextEmptyPlace(text, first, stop);
    }
    if (q != from && hot_.size() > 2) {
        std::size_t start = from;
        // Only the last bytes before where matches must end can hold one.
        if (ends != Assertions::kAnywhere && ends - start > longest_) start = ends - longest_;
        if (auto m = search(text, start, stop, q)) return m;
    }
    if (q == npos) return std::nullopt;
    if (auto m = walk(text, q, stop, empty_)) return m;
    return LiteralMatch{q, q, empty_};
}

std::size_t LiteralSet::memoryUsage() const {
    std::size_t bytes = sizeof(*this);
    bytes += hot_.size() * sizeof(Hot) + cold_.size() * sizeof(Cold);
    bytes += edges_.size() * sizeof(std::uint32_t);
    bytes += (std::size_t{denseCount_} * stride_ + nodeOfSlot_.size()) * sizeof(std::uint32_t);
    return bytes;
}

namespace {

Assertions assertionsOf(const EdgeAssertions& e) {
    Assertions a;
    if (e.textBegin) a.add(Op::TextBegin);
    if (e.textEnd) a.add(Op::TextEnd);
    if (e.wordBoundary) a.add(Op::WordBoundary);
    if (e.notWordBoundary) a.add(Op::NotWordBoundary);
    return a;
}

// The assertions over characters, which the caller checks.
Assertions charAssertionsOf(const EdgeAssertions& e) {
    Assertions a;
    if (e.charBoundary) a.add(Op::UnicodeWordBoundary);
    if (e.notCharBoundary) a.add(Op::NotUnicodeWordBoundary);
    return a;
}

}  // namespace

LiteralSetEngine::LiteralSetEngine(const Program& prog, const LiteralAlternation& found)
    : prog_(prog),
      set_(found.strings, assertionsOf(found.before), assertionsOf(found.after)),
      charBefore_(charAssertionsOf(found.before)),
      charAfter_(charAssertionsOf(found.after)),
      hasTail_(found.hasTail),
      tailMin_(found.tailMin) {
    for (unsigned b = 0; b < 256; ++b) tail_[b] = found.tail.contains(static_cast<unsigned char>(b));
    if (found.tailBoundary)
        tailBoundary_ = prog.facts.assertions.charWord ? Op::UnicodeWordBoundary : Op::WordBoundary;
    checked_ = !charBefore_.empty() || !charAfter_.empty() || tailMin_ > 0 || tailBoundary_ != Op::Accept;
}

std::size_t LiteralSetEngine::tailEnd(std::string_view text, std::size_t at, std::size_t stop) const {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    while (at < stop && tail_[bytes[at]]) ++at;
    return at;
}

bool LiteralSetEngine::startHolds(std::string_view text, std::size_t begin) const {
    return charBefore_.empty() || charBefore_.holdAt(lookAt(text, begin, true));
}

std::size_t LiteralSetEngine::matchEnd(std::string_view text, std::size_t end, std::size_t stop) const {
    if (!charAfter_.empty() && !charAfter_.holdAt(lookAt(text, end, true))) return npos;
    if (!hasTail_) return end;
    const std::size_t runEnd = tailEnd(text, end, stop);
    if (runEnd - end < tailMin_) return npos;
    if (tailBoundary_ == Op::Accept || holdsAt(tailBoundary_, text, runEnd)) return runEnd;
    // Word bytes of the run stand on both sides of every place inside it,
    // so where the \b fails after the longest run it fails after every
    // shorter one but the empty run, which has the string's last byte on
    // its left.
    if (tailMin_ == 0 && runEnd > end && holdsAt(tailBoundary_, text, end)) return end;
    return npos;
}

// What the set cannot check itself: its leftmost-first match without it,
// checked. No match with the checks begins before it (each is one without
// them); where they fail, the first listed string at its start for which
// they hold is the match, and where there is none, the search goes on a
// byte later. (Such a list holds no empty string.)
std::optional<LiteralMatch> LiteralSetEngine::findChecked(const Input& input) const {
    const std::size_t stop = input.stop();
    const std::function<bool(std::size_t)> holds = [&](std::size_t end) { return matchEnd(input.text, end, stop) != npos; };
    Input here = input;
    for (;;) {
        const std::optional<LiteralMatch> m = set_.find(here, input.end);
        if (!m) return std::nullopt;
        if (startHolds(input.text, m->begin)) {
            if (matchEnd(input.text, m->end, stop) != npos) return m;
            if (auto other = set_.firstAt(input.text, m->begin, stop, holds)) return other;
        }
        if (input.anchored) return std::nullopt;
        here.from = m->begin + 1;
        here.nonEmptyAtStart = false;
    }
}

Outcome LiteralSetEngine::find(const Input& input, Cache&, Captures& captures) const {
    const std::optional<LiteralMatch> m = checked_ ? findChecked(input) : set_.find(input, input.end);
    if (!m) return Outcome::NoMatch;
    // The tail's run after the string, as the pattern takes it.
    const std::size_t end = matchEnd(input.text, m->end, input.stop());
    reportPlaced(prog_, input.text, Span{m->begin, end}, captures);
    return Outcome::Match;
}

const EngineEntry& literalSetEngine() {
    static const EngineEntry entry{
        "literalset", Needs::Forward, [](const Programs& p) { return LiteralSetEngine::supports(p); },
        [](const Programs& p, Slots&) -> std::unique_ptr<Engine> {
            return std::make_unique<LiteralSetEngine>(p.forward, *p.alternation);
        }};
    return entry;
}

}  // namespace rx
