#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <vector>

namespace skel {

// Every step-th value of a sequence given a run at a time, the first included. Whenever kBound
// values are kept, every other one is dropped and the step doubles, so that memory stays fixed
// however long the sequence, while the value at any position is known to within 2 / kBound of
// the sequence, or of the length expected when cleared if that is longer.
class PositionSample {
public:
    static constexpr std::size_t kBound = 256;

    // Starting at the step that a sequence of the expected length would end with spares most of
    // the keeping and halving, which for short sequences cost as much as what they sample.
    void clear(std::size_t expected = 0) {
        kept_.clear();
        step_ = std::bit_floor(std::max<std::size_t>(1, expected / (kBound / 2)));
        given_ = 0;
        nextKept_ = 0;
    }

    // Gives the values of the items from first to last, taken by value(item).
    template <class It, class Value> void add(It first, It last, Value&& value) {
        const std::size_t end = given_ + static_cast<std::size_t>(last - first);
        // In locals, as the stores to kept_ could otherwise alias them.
        std::size_t next = nextKept_;
        for (; next < end; next += step_) {
            if (kept_.size() == kBound)
                halve();
            kept_.push_back(value(first[static_cast<std::ptrdiff_t>(next - given_)]));
        }
        nextKept_ = next;
        given_ = end;
    }

    // The value kept at position or the nearest before it; position must be below the number of
    // values given.
    std::size_t at(std::size_t position) const { return kept_[position / step_]; }

private:
    // Keeps positions 0, 2 step, 4 step, ...; the next one to keep, kBound steps on, is among
    // them.
    void halve() {
        for (std::size_t k = 0; k < kBound / 2; ++k)
            kept_[k] = kept_[2 * k];
        kept_.resize(kBound / 2);
        step_ *= 2;
    }

    std::vector<std::size_t> kept_;
    std::size_t step_ = 1;
    std::size_t given_ = 0;
    std::size_t nextKept_ = 0;
};

} // namespace skel
