#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace skel {

// A set of word indices below a fixed capacity, one bit per index, kept in blocks of 64. It
// remembers the span of blocks declared in use, so a set that stays within a few rows of a large
// grid is visited without scanning all of it.
class WordSet {
public:
    // Half-open range of blocks.
    struct Span {
        std::size_t begin;
        std::size_t end;
    };

    explicit WordSet(std::size_t capacity) : members_((capacity + 63) / 64, 0) {}

    // Only indices from first to last may be inserted until the span is released.
    void reserve(std::size_t first, std::size_t last) {
        span_.begin = std::min(span_.begin, first / 64);
        span_.end = std::max(span_.end, std::min(last / 64 + 1, members_.size()));
    }

    // Inserts through a pointer of its own, which the compiler can keep in a register across the
    // caller's stores to other words.
    class Inserter {
    public:
        void insert(std::size_t index) const {
            blocks_[index / 64] |= std::uint64_t{1} << (index % 64);
        }

        // Branch-free, as whether to insert is hard to predict.
        void insertIf(std::size_t index, bool wanted) const {
            blocks_[index / 64] |= std::uint64_t{wanted} << (index % 64);
        }

    private:
        friend class WordSet;
        explicit Inserter(std::uint64_t* blocks) : blocks_(blocks) {}
        std::uint64_t* blocks_;
    };

    Inserter inserter() { return Inserter(members_.data()); }

    // The blocks that hold every member of this set or of other.
    Span spanWith(const WordSet& other) const {
        return {std::min(span_.begin, other.span_.begin), std::max(span_.end, other.span_.end)};
    }

    // Calls visit once for every index in the given blocks of this set or of other, in ascending
    // order, and removes those blocks' members from this set; other is left as it was. Drains of
    // disjoint spans may run at the same time.
    template <class Visit> void drainUnion(const WordSet& other, Span span, Visit&& visit) {
        for (std::size_t block = span.begin; block < span.end; ++block) {
            Bits bits = members_[block] | other.members_[block];
            members_[block] = 0;
            while (bits != 0) {
                visit(block * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
                bits &= bits - 1;
            }
        }
    }

    // Declares this set empty once all of its span has been drained.
    void release() { span_ = {SIZE_MAX, 0}; }

private:
    using Bits = std::uint64_t;

    std::vector<Bits> members_;
    // Declared by one thread between drains, apart from what every draining thread reads.
    alignas(64) Span span_{SIZE_MAX, 0};
};

} // namespace skel
