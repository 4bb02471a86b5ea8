// A set of code points as sorted ranges: what a character class stands for
// in Unicode mode, and what the Unicode tables give. In byte mode the parser
// reads classes into the same sets, a byte b standing for the value b, so
// that one bracket grammar serves both modes.
//
// Invariant: the ranges are sorted, disjoint and never adjacent (two
// ranges that touch are one), so equal sets have equal range lists.
#ifndef RX_UNICODE_CODE_POINT_SET_H
#define RX_UNICODE_CODE_POINT_SET_H

#include <cstdint>
#include <vector>

namespace rx {

inline constexpr char32_t kMaxCodePoint = 0x10FFFF;
inline constexpr char32_t kSurrogateFirst = 0xD800;
inline constexpr char32_t kSurrogateLast = 0xDFFF;

struct CodePointRange {
    char32_t lo;
    char32_t hi;
    bool operator==(const CodePointRange&) const = default;
};

class CodePointSet {
public:
    CodePointSet() = default;
    CodePointSet(char32_t lo, char32_t hi) { add(lo, hi); }

    void add(char32_t c) { add(c, c); }
    void add(char32_t lo, char32_t hi);  // lo <= hi
    void add(const CodePointSet& other);
    // Everything in [0, max] that was not in the set, and nothing above.
    void invert(char32_t max = kMaxCodePoint);
    void intersect(const CodePointSet& other);
    void remove(char32_t lo, char32_t hi);

    bool contains(char32_t c) const;
    bool empty() const { return ranges_.empty(); }
    // The members' count.
    std::uint64_t size() const;
    char32_t min() const { return ranges_.front().lo; }  // when not empty
    char32_t max() const { return ranges_.back().hi; }
    const std::vector<CodePointRange>& ranges() const { return ranges_; }
    bool operator==(const CodePointSet&) const = default;

    // Appends a range above every range already held (for readers of sorted
    // tables); `lo` must lie above max() + 1.
    void append(char32_t lo, char32_t hi) { ranges_.push_back({lo, hi}); }

private:
    std::vector<CodePointRange> ranges_;
};

}  // namespace rx

#endif
