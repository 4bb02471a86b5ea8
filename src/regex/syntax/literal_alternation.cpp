#include "regex/syntax/literal_alternation.h"

#include <algorithm>
#include <utility>

namespace rx {

namespace {

// An assertion standing `offset` bytes into a string.
struct Mark {
    std::uint32_t offset;
    NodeKind kind;
};

// One way through a part of the pattern.
struct Piece {
    std::string bytes;
    std::vector<Mark> marks;
};

// The ways through a part of the pattern, in the order it prefers them.
using List = std::vector<Piece>;

std::size_t bytesOf(const List& list) {
    std::size_t n = 0;
    for (const Piece& p : list) n += p.bytes.size();
    return n;
}

void append(Piece& to, const Piece& from) {
    const auto shift = static_cast<std::uint32_t>(to.bytes.size());
    for (const Mark& m : from.marks) to.marks.push_back(Mark{m.offset + shift, m.kind});
    to.bytes += from.bytes;
}

bool fits(const List& list) { return list.size() <= kMaxLiteralStrings && bytesOf(list) <= kMaxLiteralBytes; }

// `acc` followed by `next`: each way of `acc` with each way of `next`, the
// later part varying fastest (a backtracking search changes its latest
// choice first). False when the result would pass the limits.
bool product(List& acc, const List& next) {
    if (!next.empty() && acc.size() > kMaxLiteralStrings / next.size()) return false;
    const std::size_t total = bytesOf(acc) * next.size() + bytesOf(next) * acc.size();
    if (total > kMaxLiteralBytes) return false;
    if (next.size() == 1) {
        for (Piece& p : acc) append(p, next[0]);
        return true;
    }
    List out;
    out.reserve(acc.size() * next.size());
    for (const Piece& a : acc) {
        for (const Piece& b : next) {
            out.push_back(a);
            append(out.back(), b);
        }
    }
    acc = std::move(out);
    return true;
}

// The same, taking `next` over where nothing comes before it.
bool product(List& acc, List&& next) {
    if (acc.size() == 1 && acc[0].bytes.empty() && acc[0].marks.empty()) {
        if (!fits(next)) return false;
        acc = std::move(next);
        return true;
    }
    return product(acc, static_cast<const List&>(next));
}

// The bytes of a node that is one byte or a sequence of bytes only (the
// words of a word list), appended to `out`; false for any other node.
bool plainBytes(const Ast& ast, const Node& n, std::string& out) {
    if (n.kind == NodeKind::Byte) {
        out += static_cast<char>(n.value);
        return true;
    }
    if (n.kind != NodeKind::Concat) return false;
    for (std::uint32_t i = 0; i < n.kidCount; ++i)
        if (ast.nodes[ast.kids[n.firstKid + i]].kind != NodeKind::Byte) return false;
    for (std::uint32_t i = 0; i < n.kidCount; ++i) out += static_cast<char>(ast.nodes[ast.kids[n.firstKid + i]].value);
    return true;
}

// A word list's alternation, or a word, read in one go: each alternative
// one string.
bool plainList(const Ast& ast, const Node& n, List& out) {
    const std::uint32_t* kids = &n.firstKid;
    std::uint32_t count = 1;
    if (n.kind == NodeKind::Alternate) {
        kids = ast.kids.data() + n.firstKid;
        count = n.kidCount;
    } else if (n.kind != NodeKind::Concat) {
        return false;
    }
    List list;
    list.reserve(count);
    std::size_t bytes = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        list.emplace_back();
        const Node& kid = n.kind == NodeKind::Alternate ? ast.nodes[kids[i]] : n;
        if (!plainBytes(ast, kid, list.back().bytes)) return false;
        bytes += list.back().bytes.size();
    }
    if (list.size() > kMaxLiteralStrings || bytes > kMaxLiteralBytes) return false;
    out = std::move(list);
    return true;
}

// Whether X{min,max} stays within the limits, reckoned before it is made
// (making it first could take time far beyond what the limits allow):
// s^k strings of k copies for each k, k * s^(k-1) * (the bytes of X's
// strings) bytes in them.
bool repeatFits(const List& body, std::uint32_t min, std::uint32_t max) {
    constexpr std::uint64_t kHuge = std::uint64_t{1} << 62;
    auto times = [&](std::uint64_t a, std::uint64_t b) { return a != 0 && b > kHuge / a ? kHuge : a * b; };
    const std::uint64_t s = body.size();
    const std::uint64_t bytes = bytesOf(body);
    std::uint64_t strings = 0;
    std::uint64_t total = 0;
    std::uint64_t power = 1;     // s^k
    std::uint64_t previous = 0;  // s^(k-1)
    for (std::uint64_t k = 0; k <= max; ++k) {
        if (k >= min) {
            strings = std::min(kHuge, strings + power);
            total = std::min(kHuge, total + times(times(k, previous), bytes));
            if (strings > kMaxLiteralStrings || total > kMaxLiteralBytes) return false;
        }
        if (power == 0 && k >= min) break;  // X matches nothing: no more strings
        previous = power;
        power = times(power, s);
    }
    return true;
}

// The ways through the subtree at `root`, which holds no capturing group;
// walked with a stack of nodes to visit and one of finished lists.
bool expand(const Ast& ast, std::uint32_t root, List& result) {
    struct Visit {
        std::uint32_t node;
        bool kidsDone;
        std::uint32_t depth;
    };
    std::vector<Visit> todo = {{root, false, 1}};
    std::vector<List> done;
    while (!todo.empty()) {
        const Visit v = todo.back();
        todo.pop_back();
        const Node& n = ast.nodes[v.node];
        if (!v.kidsDone) {
            if (v.depth > kMaxLiteralNesting) return false;
            switch (n.kind) {
                case NodeKind::Empty:
                    done.push_back(List{Piece{}});
                    continue;
                case NodeKind::Byte:
                    done.push_back(List{Piece{std::string(1, static_cast<char>(n.value)), {}}});
                    continue;
                case NodeKind::Set: {
                    const ByteSet& set = ast.sets[n.value];
                    if (set.count() > kMaxExpandedClass) return false;
                    List list;
                    for (unsigned b = 0; b < 256; ++b)
                        if (set.contains(static_cast<unsigned char>(b)))
                            list.push_back(Piece{std::string(1, static_cast<char>(b)), {}});
                    done.push_back(std::move(list));
                    continue;
                }
                case NodeKind::TextBegin:
                case NodeKind::TextEnd:
                case NodeKind::WordBoundary:
                case NodeKind::NotWordBoundary:
                case NodeKind::UnicodeWordBoundary:
                case NodeKind::NotUnicodeWordBoundary:
                    done.push_back(List{Piece{std::string(), {Mark{0, n.kind}}}});
                    continue;
                case NodeKind::Concat:
                case NodeKind::Alternate:
                case NodeKind::Repeat: {
                    List plain;
                    if (plainList(ast, n, plain)) {
                        done.push_back(std::move(plain));
                        continue;
                    }
                    if (n.kind == NodeKind::Repeat && n.max == kUnbounded) return false;
                    todo.push_back(Visit{v.node, true, v.depth});
                    for (std::uint32_t i = n.kidCount; i > 0; --i)
                        todo.push_back(Visit{ast.kids[n.firstKid + i - 1], false, v.depth + 1});
                    continue;
                }
                case NodeKind::Group:
                case NodeKind::Lookahead:
                case NodeKind::Backref:
                case NodeKind::Chars:  // a class of characters: many byte strings
                    return false;
            }
        }
        // The lists of the kids are the last kidCount ones done, in order.
        const std::size_t base = done.size() - n.kidCount;
        List acc;
        if (n.kind == NodeKind::Concat) {
            acc = std::move(done[base]);
            for (std::size_t i = base + 1; i < done.size(); ++i)
                if (!product(acc, std::move(done[i]))) return false;
        } else if (n.kind == NodeKind::Alternate) {
            for (std::size_t i = base; i < done.size(); ++i) {
                if (acc.size() + done[i].size() > kMaxLiteralStrings) return false;
                for (Piece& p : done[i]) acc.push_back(std::move(p));
            }
            if (!fits(acc)) return false;
        } else if (!repeatFits(done[base], n.min, n.max)) {
            return false;
        } else if (done[base].size() == 1) {
            // One string: its copies, the most first where greedy.
            const Piece& once = done[base][0];
            for (std::uint32_t i = 0; i <= n.max - n.min; ++i) {
                const std::uint32_t copies = n.greedy ? n.max - i : n.min + i;
                Piece p;
                p.bytes.reserve(once.bytes.size() * copies);
                for (std::uint32_t k = 0; k < copies; ++k) append(p, once);
                acc.push_back(std::move(p));
            }
        } else {
            // X{min,max}: min copies, then max - min optional ones, each
            // inside the one before: X(?:X(?:X)?)? for X{1,3}. A greedy
            // optional tries its copy first, a lazy one last.
            const List& body = done[base];
            acc = List{Piece{}};
            for (std::uint32_t i = 0; i < n.min; ++i)
                if (!product(acc, body)) return false;
            List tail = {Piece{}};
            for (std::uint32_t k = n.max - n.min; k > 0; --k) {
                List with = body;
                if (!product(with, std::move(tail))) return false;
                if (n.greedy) with.push_back(Piece{});
                else with.insert(with.begin(), Piece{});
                if (!fits(with)) return false;
                tail = std::move(with);
            }
            if (!product(acc, std::move(tail))) return false;
        }
        done.resize(base);
        done.push_back(std::move(acc));
    }
    result = std::move(done.back());
    return true;
}

void add(EdgeAssertions& e, NodeKind kind) {
    switch (kind) {
        case NodeKind::TextBegin: e.textBegin = true; break;
        case NodeKind::TextEnd: e.textEnd = true; break;
        case NodeKind::WordBoundary: e.wordBoundary = true; break;
        case NodeKind::NotWordBoundary: e.notWordBoundary = true; break;
        case NodeKind::UnicodeWordBoundary: e.charBoundary = true; break;
        case NodeKind::NotUnicodeWordBoundary: e.notCharBoundary = true; break;
        default: break;
    }
}

EdgeAssertions both(const EdgeAssertions& a, const EdgeAssertions& b) {
    return EdgeAssertions{a.textBegin || b.textBegin,         a.textEnd || b.textEnd,
                          a.wordBoundary || b.wordBoundary,   a.notWordBoundary || b.notWordBoundary,
                          a.charBoundary || b.charBoundary, a.notCharBoundary || b.notCharBoundary};
}

// An assertion between two bytes of a string, which it decides alone.
}  // namespace

bool findLiteralAlternation(const Ast& ast, LiteralAlternation& found) {
    if (ast.hasBackrefs || ast.hasLookaheads) return false;

    // The outermost sequence, with the sequences and capturing groups in it
    // laid flat: its items, and where each group opens and closes.
    struct Item {
        enum Kind { Part, Open, Close } kind;
        std::uint32_t value;  // Part: a node; Open, Close: a group
    };
    std::vector<Item> items;
    {
        std::vector<Item> todo = {Item{Item::Part, ast.root}};
        while (!todo.empty()) {
            const Item it = todo.back();
            todo.pop_back();
            if (it.kind != Item::Part) {
                items.push_back(it);
                continue;
            }
            const Node& n = ast.nodes[it.value];
            if (n.kind == NodeKind::Concat) {
                for (std::uint32_t i = n.kidCount; i > 0; --i) todo.push_back(Item{Item::Part, ast.kids[n.firstKid + i - 1]});
            } else if (n.kind == NodeKind::Group) {
                todo.push_back(Item{Item::Close, n.value});
                todo.push_back(Item{Item::Part, ast.kids[n.firstKid]});
                todo.push_back(Item{Item::Open, n.value});
            } else {
                items.push_back(it);
            }
        }
    }

    // A greedy run of a byte class last, `*` or `+`, perhaps with \b after
    // it where the class holds word bytes alone (only groups and empty ones
    // around): the tail, taken off before the parts are expanded.
    LiteralAlternation result;
    {
        // The last two parts that are not empty, last first.
        std::size_t at[2] = {0, 0};
        int found = 0;
        for (std::size_t i = items.size(); i > 0 && found < 2; --i) {
            const Item& it = items[i - 1];
            if (it.kind == Item::Part && ast.nodes[it.value].kind != NodeKind::Empty) at[found++] = i - 1;
        }
        const auto isBoundary = [&](const Node& n) {
            return n.kind == (ast.unicode ? NodeKind::UnicodeWordBoundary : NodeKind::WordBoundary);
        };
        int run = -1;  // which of the two is the run
        if (found >= 1) {
            const Node& last = ast.nodes[items[at[0]].value];
            if (isBoundary(last)) {
                if (found == 2) run = 1;
            } else {
                run = 0;
            }
        }
        const Node* n = run < 0 ? nullptr : &ast.nodes[items[at[run]].value];
        if (n && n->kind == NodeKind::Repeat && n->greedy && n->min <= 1 && n->max == kUnbounded) {
            const Node& body = ast.nodes[ast.kidsOf(*n)[0]];
            bool byteClass = true;
            if (body.kind == NodeKind::Set) result.tail = ast.sets[body.value];
            else if (body.kind == NodeKind::Byte) result.tail.add(static_cast<unsigned char>(body.value));
            else byteClass = false;
            if (byteClass) {
                // Over characters a byte class holds ASCII alone; anything
                // else would split a character.
                const ByteSet words = classes::word();
                for (unsigned b = 0; b < 256; ++b) {
                    if (!result.tail.contains(static_cast<unsigned char>(b))) continue;
                    if (ast.unicode && b >= 0x80) return false;
                    if (run == 1 && !words.contains(static_cast<unsigned char>(b))) return false;
                }
                result.hasTail = true;
                result.tailMin = n->min;
                result.tailBoundary = run == 1;
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(at[0]));
                if (run == 1) items.erase(items.begin() + static_cast<std::ptrdiff_t>(at[1]));
            }
        }
    }

    // Each part's ways, one after another.
    List all = {Piece{}};
    for (const Item& it : items) {
        if (it.kind != Item::Part) continue;
        List part;
        if (!expand(ast, it.value, part)) return false;
        if (!product(all, std::move(part))) return false;
    }

    // The assertions: the same for all strings at their ends. One inside a
    // string is refused (the literal automaton decides assertions at its
    // ends only).
    bool haveEnds = false;
    bool haveEmpty = false;
    EdgeAssertions emptyAt;
    for (Piece& p : all) {
        const std::size_t length = p.bytes.size();
        EdgeAssertions start;
        EdgeAssertions end;
        bool possible = true;
        for (const Mark& m : p.marks) {
            if (length == 0) {
                add(start, m.kind);
            } else if (m.offset == 0) {
                possible = possible && m.kind != NodeKind::TextEnd;
                add(start, m.kind);
            } else if (m.offset == length) {
                possible = possible && m.kind != NodeKind::TextBegin;
                add(end, m.kind);
            } else {
                return false;
            }
        }
        if (!possible) continue;  // never matches: dropping it changes no other's rank
        if (length == 0) {
            if (haveEmpty && !(start == emptyAt)) return false;
            haveEmpty = true;
            emptyAt = start;
        } else if (!haveEnds) {
            haveEnds = true;
            result.before = start;
            result.after = end;
        } else if (!(start == result.before) || !(end == result.after)) {
            return false;
        }
        result.strings.push_back(std::move(p.bytes));
    }
    if (haveEmpty) {
        if (result.hasTail || emptyAt.charBoundary || emptyAt.notCharBoundary) return false;
        if (!haveEnds) {
            // Only empty strings: ^ \b \B count as the start's, $ as the end's.
            result.before = emptyAt;
            result.before.textEnd = false;
            result.after.textEnd = emptyAt.textEnd;
        } else if (!(both(result.before, result.after) == emptyAt)) {
            return false;
        }
    }
    found = std::move(result);
    return true;
}

}  // namespace rx
