#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace skel {

// A set of word indices below a fixed capacity, one bit per index. Visiting it scans only the
// blocks of 64 indices between the lowest and highest that were declared in use, so a set that
// stays within a few rows of a large grid stays cheap.
class WordSet {
public:
    explicit WordSet(std::size_t capacity) : members_((capacity + 63) / 64, 0) {}

    // Only indices from first to last may be inserted until the next drain.
    void reserveRange(std::size_t first, std::size_t last) {
        first_ = std::min(first_, first / 64);
        last_ = std::max(last_, std::min(last / 64, members_.size() - 1));
    }

    void insert(std::size_t index) { members_[index / 64] |= Bits{1} << (index % 64); }

    // Calls visit once for every index in this set or in other, in ascending order, and empties
    // this set; other is left as it was.
    template <class Visit> void drainUnion(const WordSet& other, Visit&& visit) {
        const std::size_t first = std::min(first_, other.first_);
        const std::size_t last = std::max(last_, other.last_);
        for (std::size_t block = first; block <= last; ++block) {
            Bits bits = members_[block] | other.members_[block];
            members_[block] = 0;
            while (bits != 0) {
                visit(block * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
                bits &= bits - 1;
            }
        }
        first_ = kEmpty;
        last_ = 0;
    }

private:
    using Bits = std::uint64_t;
    static constexpr std::size_t kEmpty = SIZE_MAX;

    std::vector<Bits> members_;
    std::size_t first_ = kEmpty;
    std::size_t last_ = 0;
};

} // namespace skel
