#pragma once

#include "BitGrid.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace skel {

// One mark per word of a volume, 64 to a block, so that marking the neighbours of every marked
// word is a handful of shifted ORs over the blocks rather than 27 look-ups per word.
class WordMarks {
public:
    explicit WordMarks(std::size_t words) : blocks_((words + 63) / 64, 0) {}

    void mark(std::size_t index) { blocks_[index / 64] |= Block{1} << (index % 64); }
    // Marks the indices from 64 * block to 64 * block + 63 whose bits are set in marks.
    void markBlock(std::size_t block, std::uint64_t marks) { blocks_[block] |= marks; }
    // The same beside other threads doing the same.
    void markShared(std::size_t block, std::uint64_t marks) {
        std::atomic_ref<Block>(blocks_[block]).fetch_or(marks, std::memory_order_relaxed);
    }
    void clear() { std::fill(blocks_.begin(), blocks_.end(), 0); }

    // Marks exactly the indices marked in any of marks.
    template <class Range> void setUnion(const Range& marks) {
        for (std::size_t block = 0; block < blocks_.size(); ++block) {
            Block all = 0;
            for (const WordMarks& some : marks)
                all |= some.blocks_[block];
            blocks_[block] = all;
        }
    }

    // Marks exactly the indices marked in other and those offset away either side.
    void setSpread(const WordMarks& other, std::size_t offset) {
        const std::size_t whole = offset / 64, part = offset % 64, count = blocks_.size();
        for (std::size_t block = 0; block < count; ++block) {
            Block up = 0, down = 0;
            if (block >= whole) {
                up = other.blocks_[block - whole] << part;
                if (part != 0 && block > whole)
                    up |= other.blocks_[block - whole - 1] >> (64 - part);
            }
            if (block + whole < count) {
                down = other.blocks_[block + whole] >> part;
                if (part != 0 && block + whole + 1 < count)
                    down |= other.blocks_[block + whole + 1] << (64 - part);
            }
            blocks_[block] = other.blocks_[block] | up | down;
        }
    }

    // How many indices are marked.
    std::size_t count() const {
        std::size_t total = 0;
        for (const Block block : blocks_)
            total += static_cast<std::size_t>(CountCells(block));
        return total;
    }

    // Calls visit(index), in ascending order, for every index from first to end - 1 that is
    // marked and for which keep(index) holds. keep is asked about every index between the
    // first and last marks of a block, marked or not: a cheap test costs less run on all of
    // them without a branch than behind a branch per mark, which goes either way at random.
    template <class Keep, class Visit>
    void forEachKeptIn(std::size_t first, std::size_t end, Keep&& keep, Visit&& visit) const {
        if (first >= end)
            return;
        const std::size_t last = (end - 1) / 64;
        for (std::size_t block = first / 64; block <= last; ++block) {
            Block bits = blocks_[block];
            if (block == first / 64)
                bits &= ~Block{0} << (first % 64);
            if (block == last)
                bits &= ~Block{0} >> (63 - (end - 1) % 64);
            if (bits == 0)
                continue;
            const std::size_t base = block * 64;
            const auto to = static_cast<std::size_t>(64 - std::countl_zero(bits));
            Block kept = 0;
            for (auto i = static_cast<std::size_t>(std::countr_zero(bits)); i < to; ++i)
                kept |= Block{keep(base + i) ? 1u : 0u} << i;
            for (bits &= kept; bits != 0; bits &= bits - 1)
                visit(base + static_cast<std::size_t>(std::countr_zero(bits)));
        }
    }

private:
    using Block = std::uint64_t;

    std::vector<Block> blocks_;
};

} // namespace skel
