// The one search interface: every engine, the strategy that picks among
// them, and the standard-library oracle of the tests answer it.
//
//   Input     the text, where to start, anchored or not, and whether an
//             empty match at the start counts
//   Captures  the group spans the caller asks for, sized by the caller:
//             asking for one span asks only where the match is
//   Cache     what searches learn about one text (a lookahead table,
//             automaton states, scratch space), owned by the caller
//
// Offsets are byte offsets into the whole text. The bytes before `from` stay
// visible to assertions (\b looks at the byte on the left), and ^ holds only
// at offset 0 of the text (look.h).
#ifndef RX_MATCHER_H
#define RX_MATCHER_H

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace rx {

inline constexpr std::size_t npos = static_cast<std::size_t>(-1);

// One capturing group of a match: [begin, end), or npos/npos when the group
// took no part in the match.
struct Span {
    std::size_t begin = npos;
    std::size_t end = npos;
    bool matched() const { return begin != npos; }
    bool operator==(const Span&) const = default;
};

struct Input {
    std::string_view text;
    std::size_t from = 0;  // 0 <= from <= text.size()
    // Only a match that starts at `from` counts.
    bool anchored = false;
    // An empty match at `from` does not count (the retry after an empty match).
    bool nonEmptyAtStart = false;
};

// The spans of groups 0 .. size()-1 that a caller asks for. A search that
// finds a match sets every one of them: the span of each group that took
// part, npos/npos for the others. Groups outside `wanted` (when given) are
// set to npos/npos without being computed.
class Captures {
public:
    explicit Captures(std::size_t count = 1) : spans_(count == 0 ? 1 : count), wantsGroups_(spans_.size() > 1) {}

    std::size_t size() const { return spans_.size(); }
    Span& operator[](std::size_t g) { return spans_[g]; }
    const Span& operator[](std::size_t g) const { return spans_[g]; }
    const std::vector<Span>& spans() const { return spans_; }

    // Only the groups g with wanted[g] need computing; group 0 always is.
    void setWanted(std::vector<bool> wanted) {
        wanted_ = std::move(wanted);
        wantsGroups_ = false;
        for (std::size_t g = 1; g < spans_.size(); ++g) wantsGroups_ = wantsGroups_ || this->wanted(g);
    }
    bool wanted(std::size_t g) const {
        return g < spans_.size() && (g == 0 || wanted_.empty() || (g < wanted_.size() && wanted_[g]));
    }
    // More than the match itself is wanted (known from setWanted, as a
    // search asks once per match).
    bool wantsGroups() const { return wantsGroups_; }
    void clear() { std::fill(spans_.begin(), spans_.end(), Span{}); }

private:
    std::vector<Span> spans_;
    std::vector<bool> wanted_;
    bool wantsGroups_;
};

// Scratch space and knowledge of one engine about one text, kept between the
// searches of that text.
struct Scratch {
    virtual ~Scratch() = default;
};

// Everything the searches of one text keep between calls, made lazily: a
// search that needs nothing allocates nothing. One Cache serves one text;
// searching another text (or the same text changed) takes a new Cache.
class Cache {
public:
    Cache() = default;
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;
    Cache(Cache&&) = default;
    Cache& operator=(Cache&&) = default;

    // The scratch that `owner` (an engine) keeps here, made by `make` the
    // first time.
    template <class T, class Make>
    T& get(const void* owner, Make make) {
        for (Entry& e : entries_)
            if (e.owner == owner) return static_cast<T&>(*e.scratch);
        entries_.push_back(Entry{owner, make()});
        return static_cast<T&>(*entries_.back().scratch);
    }

private:
    struct Entry {
        const void* owner;
        std::unique_ptr<Scratch> scratch;
    };
    std::vector<Entry> entries_;
};

class Matcher {
public:
    virtual ~Matcher() = default;
    // Capturing groups including group 0 (the whole match).
    virtual std::size_t groupCount() const = 0;
    // The first match that `input` allows, leftmost and then in the
    // pattern's order of preference. On success sets every span of
    // `captures` and returns true; otherwise leaves them as they were.
    virtual bool search(const Input& input, Cache& cache, Captures& captures) const = 0;
};

}  // namespace rx

#endif
