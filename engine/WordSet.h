#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace skel {

// A set of word indices below a fixed capacity: one bit per index, plus one summary bit per 64
// of those so that visiting a sparse set does not scan all of it.
class WordSet {
public:
    explicit WordSet(std::size_t capacity)
        : members_((capacity + 63) / 64, 0), summary_((members_.size() + 63) / 64, 0) {}

    void insert(std::size_t index) {
        const std::size_t block = index / 64;
        members_[block] |= Bits{1} << (index % 64);
        summary_[block / 64] |= Bits{1} << (block % 64);
    }

    // Calls visit once for every index in this set or in other, in ascending order, and empties
    // this set; other is left as it was.
    template <class Visit> void drainUnion(const WordSet& other, Visit&& visit) {
        for (std::size_t group = 0; group < summary_.size(); ++group) {
            Bits blocks = summary_[group] | other.summary_[group];
            summary_[group] = 0;
            while (blocks != 0) {
                const std::size_t block =
                    group * 64 + static_cast<std::size_t>(std::countr_zero(blocks));
                blocks &= blocks - 1;
                Bits bits = members_[block] | other.members_[block];
                members_[block] = 0;
                while (bits != 0) {
                    visit(block * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
                    bits &= bits - 1;
                }
            }
        }
    }

private:
    using Bits = std::uint64_t;
    std::vector<Bits> members_;
    std::vector<Bits> summary_;
};

} // namespace skel
