#include "TextBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

// Below this a buffer is not worth a system call.
constexpr std::size_t kLarge = std::size_t{8} << 20;

}  // namespace

void reserveText(std::string& s, std::size_t size) {
    const bool fresh = size > s.capacity();
    s.reserve(size);
    if (!fresh || s.capacity() < kLarge) return;
#ifdef MADV_HUGEPAGE
    // Only whole pages inside the buffer: the allocator's own header lies
    // just before it.
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(s.data()) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(s.data()) + s.capacity()) & ~(page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}
