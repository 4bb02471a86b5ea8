// The seam between the replace-all loop and whatever finds matches.
//
// A matcher is compiled once per pattern and then asked, over and over, for
// the next match in one text. Offsets are byte offsets into that text; the
// bytes before the search start stay visible to assertions (`\b` looks at the
// byte on the left), while `^` holds only at offset 0 of the whole text.
#ifndef RX_MATCHER_H
#define RX_MATCHER_H

#include <cstddef>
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

enum class SearchMode {
    // The leftmost match that starts at or after the search start.
    Leftmost,
    // A non-empty match that starts exactly at the search start: the retry
    // after an empty match.
    NonEmptyAtStart,
};

class Matcher {
public:
    virtual ~Matcher() = default;
    // Capturing groups including group 0 (the whole match).
    virtual std::size_t groupCount() const = 0;
    // Looks for a match in `text` from offset `from` (0 <= from <= size).
    // On success fills `groups` with groupCount() spans and returns true.
    virtual bool search(std::string_view text, std::size_t from, SearchMode mode,
                        std::vector<Span>& groups) = 0;
    // Engines may keep what they learn about a text between searches,
    // knowing it by its address and size. Before searching another text
    // that may sit at the same address with the same size, call this.
    virtual void newText() {}
    // A caller that reads only groups[0] may say so; a matcher is then free
    // to leave the other groups unset or stale, which can be much cheaper.
    virtual void setGroupsNeeded(bool needed) { (void)needed; }
};

}  // namespace rx

#endif
