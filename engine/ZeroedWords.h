#pragma once

#include "HugePages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace skel {

// Remembers how a block was obtained, as huge-page blocks go back to the system directly.
struct FreeWords {
    std::size_t mappedBytes = 0;
    void operator()(std::uint64_t* words) const {
        if (mappedBytes > 0)
            UnmapHugePages(words, mappedBytes);
        else
            std::free(words);
    }
};

// Words that start at zero without being written: a large block comes from
// the system as untouched zero pages, so a grid costs memory only for the
// rows actually stored, and a picture whose header promises more rows than
// its file holds is refused before it takes gigabytes.
class ZeroedWords {
public:
    using Word = std::uint64_t;

    explicit ZeroedWords(std::size_t count) : count_(count), words_(Allocate(count)) {}
    ZeroedWords(const ZeroedWords& other) : ZeroedWords(other.count_) {
        if (count_ > 0)
            std::memcpy(words_.get(), other.words_.get(), count_ * sizeof(Word));
    }
    ZeroedWords& operator=(const ZeroedWords& other) {
        if (this != &other)
            *this = ZeroedWords(other);
        return *this;
    }
    ZeroedWords(ZeroedWords&& other) noexcept
        : count_(std::exchange(other.count_, 0)), words_(std::move(other.words_)) {}
    ZeroedWords& operator=(ZeroedWords&& other) noexcept {
        count_ = std::exchange(other.count_, 0);
        words_ = std::move(other.words_);
        return *this;
    }

    std::size_t size() const { return count_; }
    Word* data() { return words_.get(); }
    const Word* data() const { return words_.get(); }

    bool operator==(const ZeroedWords& other) const {
        return count_ == other.count_ &&
               (count_ == 0 || std::memcmp(data(), other.data(), count_ * sizeof(Word)) == 0);
    }

private:
    using Free = FreeWords;

    static std::unique_ptr<Word, Free> Allocate(std::size_t count) {
        if (count == 0)
            return nullptr;
        if (count <= SIZE_MAX / sizeof(Word) && count * sizeof(Word) >= kHugePageBytes) {
            const std::size_t bytes = count * sizeof(Word);
            if (void* block = MapZeroedHugePages(bytes))
                return std::unique_ptr<Word, Free>(static_cast<Word*>(block), Free{bytes});
        }
        auto* words = static_cast<Word*>(std::calloc(count, sizeof(Word)));
        if (!words)
            throw std::bad_alloc();
        return std::unique_ptr<Word, Free>(words);
    }

    std::size_t count_;
    std::unique_ptr<Word, Free> words_;
};

} // namespace skel
