#include "TextBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::size_t kHuge = std::size_t{2} << 20;
// Below this a buffer is left to the allocator as it comes.
constexpr std::size_t kMid = std::size_t{1} << 20;
// From this on a buffer spans several huge pages whatever its alignment.
constexpr std::size_t kLarge = std::size_t{8} << 20;

}  // namespace

void reserveText(std::string& s, std::size_t size, std::size_t fill) {
    if (size <= s.capacity()) return;
    if (size < kMid) {
        s.reserve(size);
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
#if defined(MADV_POPULATE_WRITE)
    // The part about to be written, faulted in by one call instead of a
    // fault per page: for a megabyte, 4 ms of faults became 0.3 ms here. (A
    // large buffer gained nothing by it in the runs measured.)
    const std::uintptr_t filled = (data + std::min(fill, s.capacity()) + page - 1) & ~(page - 1);
    if (mid && filled > begin) ::madvise(reinterpret_cast<void*>(begin), filled - begin, MADV_POPULATE_WRITE);
#endif
#endif
}
