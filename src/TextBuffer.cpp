#include "TextBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::size_t kHuge = std::size_t{2} << 20;
// Below this a buffer is left to the allocator as it comes: a few pages,
// or memory the allocator has handed out before.
constexpr std::size_t kSmall = std::size_t{128} << 10;
// Below this a buffer lies in 4 KiB pages (a huge page would be cleared
// whole for a part of it).
constexpr std::size_t kMid = std::size_t{1} << 20;
// From this on a buffer spans several huge pages whatever its alignment.
constexpr std::size_t kLarge = std::size_t{8} << 20;

// Faults in the pages of [from, the first `fill` bytes of s's buffer) by one
// call instead of a fault per page: for a megabyte, some 3 ms of faults
// became 1.7 ms here. The advice changes no byte, so `from` may lie in a
// page that the buffer shares with the allocator's bookkeeping.
void populate(const std::string& s, std::uintptr_t from, std::size_t fill) {
#if defined(MADV_POPULATE_WRITE)
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = from & ~(page - 1);
    const std::uintptr_t end =
        (reinterpret_cast<std::uintptr_t>(s.data()) + std::min(fill, s.capacity()) + page - 1) & ~(page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)s, (void)from, (void)fill;
#endif
}

}  // namespace

void reserveText(std::string& s, std::size_t size, std::size_t fill) {
    if (size <= s.capacity()) return;
    if (size < kMid) {
        s.reserve(size);
        if (size >= kSmall) populate(s, reinterpret_cast<std::uintptr_t>(s.data()), fill);
        return;
    }
    const bool mid = size < kLarge;
    // A mid-sized buffer is asked for as a whole number of huge pages,
    // counting the allocator's header and the terminating byte: the
    // allocator then maps exactly that, and the kernel places such a mapping
    // on a huge-page boundary, so that the buffer lies in huge pages and not
    // in the 4 KiB pages around one.
    s.reserve(mid ? (size + 64 + kHuge - 1) / kHuge * kHuge - 64 : size);
#if defined(MADV_HUGEPAGE)
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t data = reinterpret_cast<std::uintptr_t>(s.data());
    // The advice changes no byte, so a mid-sized buffer's may take in the
    // page of the allocator's header (the first huge page is the mapping's
    // start). A large one keeps to its own pages.
    const std::uintptr_t begin = mid ? data & ~(page - 1) : (data + page - 1) & ~(page - 1);
    const std::uintptr_t end = (data + s.capacity()) & ~(page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    // The part about to be written (a large buffer gained nothing by it in
    // the runs measured).
    if (mid) populate(s, begin, fill);
#endif
}
