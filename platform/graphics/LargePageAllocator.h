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
        if (bytes < kLarge) {
            void* memory = std::malloc(bytes);
            if (!memory)
                throw std::bad_alloc();
            return static_cast<T*>(memory);
        }
        const std::size_t rounded = (bytes + kPage - 1) / kPage * kPage;
        void* memory = std::aligned_alloc(kPage, rounded);
        if (!memory)
            throw std::bad_alloc();
        skel::AskForHugePages(memory, rounded);
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t) { std::free(memory); }

    template <typename U> bool operator==(const LargePageAllocator<U>&) const { return true; }

private:
    static constexpr std::size_t kPage = std::size_t(2) << 20;
    static constexpr std::size_t kLarge = std::size_t(1) << 20;
};
