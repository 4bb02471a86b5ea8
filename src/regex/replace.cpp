#include "regex/replace.h"

namespace rx {

bool replaceAll(std::string_view text, const Matcher& matcher, const Format& format, std::string& out,
                ReplaceObserver* observer, MakeRoom makeRoom) {
    Cache cache;  // what the searches learn about this text
    return replaceAll(text, matcher, format, out, cache, observer, makeRoom);
}

bool replaceAll(std::string_view text, const Matcher& matcher, const Format& format, std::string& out, Cache& cache,
                ReplaceObserver* observer, MakeRoom makeRoom) {
    cache.nextText();
    Captures groups = format.captures();
    if (!matcher.search(Input{text, 0}, cache, groups)) {
        if (observer) observer->onCounts(cache.counts());
        return false;
    }

    std::string& result = out;
    result.clear();
    // A buffer that was the text of an earlier rule is nearly always large
    // enough: taking it as it is saves a fresh allocation, whose every page
    // the kernel must then hand out one fault at a time.
    if (!hasOutputRoom(result.capacity(), text.size())) {
        if (makeRoom) {
            makeRoom(result, outputRoom(text.size()), text.size());
        } else {
            result.reserve(outputRoom(text.size()));
        }
    }
    Appender sink(result, makeRoom);
    std::size_t previousEnd = 0;
    for (;;) {
        const std::size_t b = groups[0].begin;
        const std::size_t e = groups[0].end;
        sink.append(text.substr(previousEnd, b - previousEnd));
        const std::size_t outBegin = sink.size();
        format.expand(sink, text, groups, previousEnd);
        if (observer) observer->onChange(Change{b, e, outBegin, sink.size()});
        previousEnd = e;

        std::size_t next = e;
        if (b == e) {
            if (e == text.size()) break;
            if (matcher.search(Input{text, e, true, true}, cache, groups)) continue;
            next = e + 1;
        }
        if (!matcher.search(Input{text, next}, cache, groups)) break;
    }
    sink.append(text.substr(previousEnd));
    sink.flush();
    if (observer) observer->onCounts(cache.counts());
    return true;
}

std::string replaceAll(std::string_view text, const Matcher& matcher, std::string_view replacement) {
    const Format format(replacement, matcher.groupCount());
    std::string out;
    if (!replaceAll(text, matcher, format, out)) out.assign(text);
    return out;
}

}  // namespace rx
