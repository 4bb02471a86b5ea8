#include "regex/literal_set.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "regex/prefilter.h"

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

int kindOf(unsigned char b) { return classes::isWord(b) ? 1 : 0; }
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
    {
        bool seen[256] = {};
        for (std::size_t i = 0; i < strings_.size(); ++i) {
            const std::string& s = strings_[i];
            if (s.empty() && empty_ == kNone) empty_ = static_cast<std::uint32_t>(i);
            longest_ = std::max(longest_, s.size());
            for (char c : s) seen[static_cast<unsigned char>(c)] = true;
        }
        for (unsigned b = 0; b < 256; ++b)
            if (seen[b]) used.push_back(static_cast<unsigned char>(b));
    }
    classes_ = ByteClasses::splitting({classes::word()}, used);
    stride_ = classes_.count();
    for (unsigned c = 0; c < stride_; ++c) classWord_[c] = classes::isWord(classes_.representative(c));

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
    // one listed first): nodes in depth-first order, each string's nodes
    // made where it leaves the one before. Node 0 is the root.
    std::vector<std::uint32_t> order;
    for (std::uint32_t i = 0; i < strings_.size(); ++i)
        if (!strings_[i].empty()) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return strings_[a] < strings_[b]; });
    std::vector<std::uint32_t> parent = {kNone};
    std::vector<unsigned char> byteOf = {0};
    std::vector<std::uint32_t> own = {kNone};
    std::vector<std::uint32_t> depth = {0};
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
                own.push_back(kNone);
                depth.push_back(static_cast<std::uint32_t>(k + 1));
                path.push_back(static_cast<std::uint32_t>(parent.size() - 1));
            }
            if (own[path.back()] == kNone) own[path.back()] = i;
            previous = &s;
        }
    }
    const std::size_t trieSize = parent.size();
    std::vector<std::uint32_t> subMin = own;
    for (std::size_t n = trieSize; n-- > 1;) subMin[parent[n]] = std::min(subMin[parent[n]], subMin[n]);
    // Children in order of creation, which is the order of their bytes
    // and so of their classes.
    std::vector<std::uint32_t> childStart(trieSize + 1, 0);
    for (std::size_t n = 1; n < trieSize; ++n) ++childStart[parent[n] + 1];
    std::partial_sum(childStart.begin(), childStart.end(), childStart.begin());
    std::vector<std::uint32_t> children(trieSize > 0 ? trieSize - 1 : 0);
    {
        std::vector<std::uint32_t> fill(childStart.begin(), childStart.end() - 1);
        for (std::size_t n = 1; n < trieSize; ++n) children[fill[parent[n]]++] = static_cast<std::uint32_t>(n);
    }

    // Breadth-first, with the cap each node inherits: the first string
    // confirmed at its start inside the bytes it spells (an inner end
    // has its next byte in the node's own bytes). Live nodes first.
    auto endConfirmed = [&](std::uint32_t n, unsigned char next) {
        return endHolds_[classes::isWord(byteOf[n]) ? 1 : 0][kindOf(next)];
    };
    std::vector<std::uint32_t> cap(trieSize, kNone);
    std::vector<bool> live(trieSize, false);
    std::vector<std::uint32_t> bfs = {0};
    live[0] = true;
    for (std::size_t i = 0; i < bfs.size(); ++i) {
        const std::uint32_t u = bfs[i];
        for (std::uint32_t k = childStart[u]; k < childStart[u + 1]; ++k) {
            const std::uint32_t v = children[k];
            cap[v] = cap[u];
            if (u != 0 && own[u] != kNone && endConfirmed(u, byteOf[v])) cap[v] = std::min(cap[v], own[u]);
            live[v] = live[u] && subMin[v] < cap[v];
            bfs.push_back(v);
        }
    }
    // New numbers: the two roots, the live nodes, the others.
    std::vector<std::uint32_t> number(trieSize, kNone);
    std::uint32_t next = 2;
    for (std::uint32_t u : bfs)
        if (u != 0 && live[u]) number[u] = next++;
    const std::uint32_t liveEnd = next;
    for (std::uint32_t u : bfs)
        if (u != 0 && !live[u]) number[u] = next++;
    number[0] = 0;

    nodes_.assign(next, Node{});
    std::vector<std::uint32_t> trieOf(next, 0);
    for (std::size_t u = 1; u < trieSize; ++u) trieOf[number[u]] = static_cast<std::uint32_t>(u);
    edges_.reserve(children.size());
    for (std::uint32_t n = 0; n < next; ++n) {
        Node& node = nodes_[n];
        if (n == 1) {
            node = nodes_[0];
            node.lastWord = true;
            continue;
        }
        const std::uint32_t u = trieOf[n];
        node.depth = depth[u];
        node.own = own[u];
        node.subMin = subMin[u];
        node.lastWord = u != 0 && classes::isWord(byteOf[u]);
        node.live = live[u];
        node.firstEdge = static_cast<std::uint32_t>(edges_.size());
        node.edgeCount = childStart[u + 1] - childStart[u];
        for (std::uint32_t k = childStart[u]; k < childStart[u + 1]; ++k) {
            const std::uint32_t v = children[k];
            edges_.push_back(Edge{classes_.of(byteOf[v]), number[v]});
        }
    }

    // Failure links and the earliest pending match, in breadth-first
    // order (a link always leads to a shallower node), without the table.
    for (std::uint32_t n = 2; n < liveEnd; ++n) {
        const std::uint32_t v = trieOf[n];
        const std::uint32_t u = parent[v];
        Node& node = nodes_[n];
        if (u == 0) {
            node.fail = node.lastWord ? 1 : 0;
        } else {
            const Node& up = nodes_[number[u]];
            if (up.own != kNone && endConfirmed(u, byteOf[v])) node.fail = kNone;
            else if (up.fail == kNone) node.fail = kNone;
            else node.fail = step(up.fail, classes_.of(byteOf[v]), false);
        }
        if (node.own != kNone) node.out = n;
        else if (node.fail != kNone) node.out = nodes_[node.fail].out;
    }

    // The prefilter, for few strings that are rare in text: where one of
    // them begins, the shortest of those that begin alike.
    if (!before_.has(Op::TextBegin) && !after_.has(Op::TextEnd)) {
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

    // Dense rows for the first live nodes, within the budget; the roots
    // always. Fast slots first.
    const std::size_t rowBytes = std::size_t{stride_} * sizeof(std::uint32_t);
    denseCount_ = static_cast<std::uint32_t>(
        std::min<std::size_t>(liveEnd, std::max<std::size_t>(2, denseBudget / rowBytes)));
    slotOf_.assign(denseCount_, 0);
    nodeOfSlot_.assign(denseCount_, 0);
    std::uint32_t slot = 0;
    auto fast = [&](std::uint32_t n) { return nodes_[n].out == kNone && !(n < 2 && prefilter_); };
    for (std::uint32_t n = 0; n < denseCount_; ++n)
        if (fast(n)) nodeOfSlot_[slotOf_[n] = slot++] = n;
    fastLimit_ = slot * stride_;
    for (std::uint32_t n = 0; n < denseCount_; ++n)
        if (!fast(n)) nodeOfSlot_[slotOf_[n] = slot++] = n;
    sparseBase_ = denseCount_ * stride_;
    table_.assign(std::size_t{denseCount_} * stride_, kDeadEntry);
    for (std::uint32_t n = 0; n < denseCount_; ++n) {
        std::uint32_t* row = &table_[std::size_t{slotOf_[n]} * stride_];
        for (unsigned c = 0; c < stride_; ++c) {
            // The first step by hand (this row is being made), then the
            // rows before it: failure links lead to shallower nodes, which
            // come earlier.
            const Node& node = nodes_[n];
            std::uint32_t to;
            if (n < 2) {
                to = step(n, c, false);
            } else {
                const std::uint32_t child = childOf(n, c);
                if (child != kNone && nodes_[child].live) to = child;
                else if (node.own != kNone && endHolds_[node.lastWord][classWord_[c]]) to = kNone;
                else if (node.fail == kNone) to = kNone;
                else to = step(node.fail, c, true);
            }
            row[c] = to == kNone ? kDeadEntry : to < denseCount_ ? slotOf_[to] * stride_ : sparseBase_ + to;
        }
    }
}

std::uint32_t LiteralSet::childOf(std::uint32_t node, unsigned cls) const {
    const Node& n = nodes_[node];
    const Edge* e = edges_.data() + n.firstEdge;
    const Edge* end = e + n.edgeCount;
    if (n.edgeCount > 8) {
        e = std::lower_bound(e, end, cls, [](const Edge& x, unsigned c) { return x.cls < c; });
        return e != end && e->cls == cls ? e->to : kNone;
    }
    for (; e != end; ++e)
        if (e->cls == cls) return e->to;
    return kNone;
}

std::uint32_t LiteralSet::decode(std::uint32_t entry) const {
    if (entry < sparseBase_) return nodeOfSlot_[entry / stride_];
    if (entry == kDeadEntry) return kNone;
    return entry - sparseBase_;
}

std::uint32_t LiteralSet::step(std::uint32_t node, unsigned cls, bool useTable) const {
    for (;;) {
        if (useTable && node < denseCount_) return decode(table_[std::size_t{slotOf_[node]} * stride_ + cls]);
        const Node& n = nodes_[node];
        if (node < 2) {
            if (rootGate_[node][classWord_[cls]]) {
                const std::uint32_t child = childOf(node, cls);
                if (child != kNone && nodes_[child].live) return child;
            }
            return classWord_[cls] ? 1 : 0;
        }
        const std::uint32_t child = childOf(node, cls);
        if (child != kNone && nodes_[child].live) return child;
        if (n.own != kNone && endHolds_[n.lastWord][classWord_[cls]]) return kNone;
        if (n.fail == kNone) return kNone;
        node = n.fail;
    }
}

std::uint32_t LiteralSet::rootAfter(std::string_view text, std::size_t pos) const {
    return pos > 0 && classes::isWord(static_cast<unsigned char>(text[pos - 1])) ? 1 : 0;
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
        if (node < denseCount_ && slotOf_[node] * stride_ < fastLimit_) {
            // States that need nothing but the next lookup.
            std::uint32_t entry = slotOf_[node] * stride_;
            const std::uint32_t* table = table_.data();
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
            if (!left) node = nodeOfSlot_[entry / stride_];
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
        const Node& n = nodes_[node];
        const unsigned char b = p[pos];
        if (n.out != kNone && endHolds_[n.lastWord][kindOf(b)]) {
            const Node& o = nodes_[n.out];
            best.offer(pos - o.depth, pos, o.own);
        }
        node = step(node, classes_.of(b), true);
        ++pos;
    }
    if (node != kNone) {
        const Node& n = nodes_[node];
        const int kind = stop < text.size() ? kindOf(p[stop]) : kTextEnd;
        if (n.out != kNone && endHolds_[n.lastWord][kind]) {
            const Node& o = nodes_[n.out];
            best.offer(stop - o.depth, stop, o.own);
        }
    }
    if (best.found() && best.begin >= startLimit) return std::nullopt;
    return best.result();
}

std::optional<LiteralMatch> LiteralSet::walk(std::string_view text, std::size_t at, std::size_t stop,
                                             std::uint32_t cap) const {
    if (nodes_.size() <= 2 || !before_.holdAt(lookAt(text, at))) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    Best best;
    std::uint32_t node = 0;
    for (std::size_t pos = at;; ++pos) {
        const Node& n = nodes_[node];
        if (n.own != kNone && n.own < cap && after_.holdAt(lookAt(text, pos))) {
            best.offer(at, pos, n.own);
            cap = n.own;
        }
        if (pos == stop) break;
        const std::uint32_t child = childOf(node, classes_.of(p[pos]));
        if (child == kNone || nodes_[child].subMin >= cap) break;
        node = child;
    }
    return best.result();
}

bool LiteralSet::emptyMatchesAt(std::string_view text, std::size_t pos) const {
    return (before_ | after_).holdAt(lookAt(text, pos));
}

std::size_t LiteralSet::nextEmptyPlace(std::string_view text, std::size_t pos, std::size_t stop) const {
    const Assertions both = before_ | after_;
    if (both.has(Op::TextBegin)) return pos == 0 && emptyMatchesAt(text, 0) ? 0 : npos;
    if (both.has(Op::TextEnd)) return stop == text.size() && emptyMatchesAt(text, stop) ? stop : npos;
    for (; pos <= stop; ++pos)
        if (emptyMatchesAt(text, pos)) return pos;
    return npos;
}

std::optional<LiteralMatch> LiteralSet::find(const Input& input, std::size_t end) const {
    const std::string_view text = input.text;
    const std::size_t stop = std::min(end, text.size());
    const std::size_t from = input.from;
    if (from > stop) return std::nullopt;
    if (before_.has(Op::TextBegin) && from != 0) return std::nullopt;
    if (after_.has(Op::TextEnd) && stop != text.size()) return std::nullopt;
    const bool hasEmpty = empty_ != kNone;
    if (input.anchored || before_.has(Op::TextBegin)) {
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
    if (q != from && nodes_.size() > 2) {
        std::size_t start = from;
        // Only the last bytes can hold a match that ends at the text's end.
        if (after_.has(Op::TextEnd) && text.size() - start > longest_) start = text.size() - longest_;
        if (auto m = search(text, start, stop, q)) return m;
    }
    if (q == npos) return std::nullopt;
    if (auto m = walk(text, q, stop, empty_)) return m;
    return LiteralMatch{q, q, empty_};
}

std::size_t LiteralSet::memoryUsage() const {
    std::size_t bytes = sizeof(*this);
    bytes += nodes_.capacity() * sizeof(Node) + edges_.capacity() * sizeof(Edge);
    bytes += (table_.capacity() + slotOf_.capacity() + nodeOfSlot_.capacity()) * sizeof(std::uint32_t);
    return bytes;
}

}  // namespace rx
