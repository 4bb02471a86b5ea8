// The replace-all loop: every match of a pattern in a text, left to right,
// replaced by the expansion of a format.
//
// After a match [b, e) the search goes on at e. After an empty match a
// non-empty match anchored at the same offset is tried first; failing that
// the search resumes one byte further on, and the skipped byte is copied with
// the text in front of the next match. Matches therefore never overlap and a
// replacement is never searched again.
#ifndef RX_REPLACE_H
#define RX_REPLACE_H

#include <string>
#include <string_view>

#include "regex/format.h"
#include "regex/matcher.h"

namespace rx {

// One replacement the loop made: the match [begin, end) of the text, and
// [outBegin, outEnd) where its expansion stands in the output.
struct Change {
    std::size_t begin;
    std::size_t end;
    std::size_t outBegin;
    std::size_t outEnd;
};

// Told of each replacement, in order (a preview counts and shows them),
// and at the end of what the searches did beyond their plan's plain path.
class ReplaceObserver {
public:
    virtual ~ReplaceObserver() = default;
    virtual void onChange(const Change& change) = 0;
    virtual void onCounts(const Counts&) {}
};

// The room replaceAll makes in `out` for a text of `size` bytes: a buffer
// without room to grow by a sixteenth is first given room for a half.
// Room never written costs no memory, and a text that grows rule by rule
// (a separator put into every number) then keeps finding its two buffers
// large enough, where each fresh one costs a page fault per page written.
// Outgrowing a buffer mid-way costs a copy into fresh memory, which the
// kernel clears first: brackets around every word of Czech prose make it
// 1.3 times as long, and with room for a quarter such a rule took some 5 %
// more CPU time on 20 MB.
inline bool hasOutputRoom(std::size_t capacity, std::size_t size) { return capacity >= size + size / 16; }
inline std::size_t outputRoom(std::size_t size) { return size + size / 2; }

// A caller that allocates its buffers its own way passes its MakeRoom
// (appender.h): called once the first match is found, so that a pattern
// with no match in the text costs no buffer, and again where the text
// outgrows that room.

// Writes the rewritten text to `out` and returns true when there is at least
// one match; returns false, leaving `out` untouched, when there is none (the
// text stands as it is). `out` keeps its storage, so a caller that passes the
// same string again and again allocates once. `out` must not be `text`.
// The search asks for the groups the format names and for no other.
bool replaceAll(std::string_view text, const Matcher& matcher, const Format& format, std::string& out,
                ReplaceObserver* observer = nullptr, MakeRoom makeRoom = nullptr);
// The same with the caller's cache for `matcher`, readied for this text
// (Cache::nextText): a caller that rewrites many texts with one pattern
// keeps what the searches built that holds for any text.
bool replaceAll(std::string_view text, const Matcher& matcher, const Format& format, std::string& out,
                Cache& cache, ReplaceObserver* observer = nullptr, MakeRoom makeRoom = nullptr);

// Convenience form: the rewritten text, or a copy when nothing matched.
std::string replaceAll(std::string_view text, const Matcher& matcher, std::string_view replacement);

}  // namespace rx

#endif
