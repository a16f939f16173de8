#pragma once

#include "HugePages.h"

#include <cstddef>
#include <cstdlib>
#include <new>

// Memory for buffers of a megabyte and more in 2 MB pages where the system gives them. A fresh
// 4 KB page costs tens of microseconds on some virtual machines, as much as deflating it, and
// a band's buffers are several hundred of them; smaller buffers come as usual.
template <typename T> struct LargePageAllocator {
    using value_type = T;

    LargePageAllocator() = default;
    template <typename U> LargePageAllocator(const LargePageAllocator<U>&) {}

    T* allocate(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        void* memory = bytes < kLarge ? std::malloc(bytes) : skel::MapZeroedHugePages(Whole(bytes));
        if (!memory)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kLarge)
            std::free(memory);
        else
            skel::UnmapHugePages(memory, Whole(bytes));
    }

    template <typename U> bool operator==(const LargePageAllocator<U>&) const { return true; }

private:
    static constexpr std::size_t kLarge = std::size_t(1) << 20;

    // Rounded up to whole huge pages, so that a buffer under two megabytes gets one too.
    static std::size_t Whole(std::size_t bytes) {
        return (bytes + skel::kHugePageBytes - 1) / skel::kHugePageBytes * skel::kHugePageBytes;
    }
};
