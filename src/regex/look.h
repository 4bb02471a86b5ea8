// What ^ $ \b \B mean, for every engine: they look at one position between
// bytes of the whole text, never at where a search started.
//   ^   offset 0 of the text
//   $   the end of the text
//   \b  the bytes on either side differ in being word bytes ([A-Za-z0-9_];
//       the text's edges count as non-word), \B they do not
// An automaton that has not read the byte after a position yet builds the
// same LookAround from what it knows (dfa.cpp) and asks holds() as well.
#ifndef RX_LOOK_H
#define RX_LOOK_H

#include <string_view>

#include "regex/program.h"

namespace rx {

struct LookAround {
    bool atStart = false;    // offset 0
    bool atEnd = false;      // end of the text
    bool leftWord = false;   // the byte before is a word byte
    bool rightWord = false;  // the byte after is a word byte
};

inline LookAround lookAt(std::string_view text, std::size_t pos) {
    LookAround a;
    a.atStart = pos == 0;
    a.atEnd = pos == text.size();
    a.leftWord = pos > 0 && classes::isWord(static_cast<unsigned char>(text[pos - 1]));
    a.rightWord = pos < text.size() && classes::isWord(static_cast<unsigned char>(text[pos]));
    return a;
}

// Whether the assertion `op` holds; false for anything that is not one.
inline bool holds(Op op, const LookAround& a) {
    switch (op) {
        case Op::TextBegin: return a.atStart;
        case Op::TextEnd: return a.atEnd;
        case Op::WordBoundary: return a.leftWord != a.rightWord;
        case Op::NotWordBoundary: return a.leftWord == a.rightWord;
        default: return false;
    }
}

inline bool holdsAt(Op op, std::string_view text, std::size_t pos) { return holds(op, lookAt(text, pos)); }

}  // namespace rx

#endif
