#include "HugePages.h"

#include <cstdint>
#include <sys/mman.h>

namespace skel {

void AskForHugePages(void* data, std::size_t bytes) {
    constexpr std::uintptr_t kHugePage = kHugePageBytes;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
    // Only a hint: where it is refused, pages come as before.
    if (first < end)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

namespace {

constexpr std::uintptr_t kSmallPage = 4096;

std::uintptr_t RoundUp(std::uintptr_t value, std::uintptr_t to) {
    return (value + to - 1) & ~(to - 1);
}

} // namespace

void* MapZeroedHugePages(std::size_t bytes) {
    // Map a huge page more than asked for, then give back what lies before the first boundary
    // and after the block.
    const std::size_t reserved = RoundUp(bytes, kSmallPage) + kHugePageBytes;
    void* mapped =
        mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t block = RoundUp(begin, kHugePageBytes);
    const std::uintptr_t blockEnd = block + RoundUp(bytes, kSmallPage);
    if (block > begin)
        munmap(mapped, block - begin);
    if (begin + reserved > blockEnd)
        munmap(reinterpret_cast<void*>(blockEnd), begin + reserved - blockEnd);
    AskForHugePages(reinterpret_cast<void*>(block), bytes);
    return reinterpret_cast<void*>(block);
}

void UnmapHugePages(void* data, std::size_t bytes) {
    munmap(data, RoundUp(bytes, kSmallPage));
}

} // namespace skel
