#include "ArrayGrid.h"

#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace skel::python {
namespace {

using Word = BitGrid::Word;
constexpr int kBits = BitGrid::kBitsPerWord;
constexpr std::uint64_t kOnes = 0x0101010101010101;

template <typename Element> Element load(const std::byte* at) {
    Element value;
    std::memcpy(&value, at, sizeof value); // strided elements need not be aligned
    return value;
}

// Bit i set where byte i of eight is nonzero: each byte's top bit, set by adding to its low
// seven bits or by itself, then the eight top bits gathered by one multiplication.
Word NonzeroBytes(std::uint64_t eight) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
    const std::uint64_t tops = (((eight & kLow7) + kLow7) | eight) & ~kLow7;
    return ((tops >> 7) * 0x0102040810204080) >> 56;
}

// One row into words; a separate loop for contiguous rows lets the compiler vectorise it, and
// contiguous bytes, the commonest case (bool arrays), go eight at a time.
template <typename Element>
void packRow(const std::byte* row, std::ptrdiff_t step, int width, Element nonzeroBits,
             Word* words) {
    for (int start = 0, w = 0; start < width; start += kBits, ++w) {
        const int count = width - start < kBits ? width - start : kBits;
        Word bits = 0;
        if (sizeof(Element) == 1 && step == 1 && count == kBits &&
            std::endian::native == std::endian::little) {
            const std::byte* at = row + start;
            for (int i = 0; i < kBits; i += 8)
                bits |= NonzeroBytes(load<std::uint64_t>(at + i) & (nonzeroBits * kOnes)) << i;
        } else if (step == static_cast<std::ptrdiff_t>(sizeof(Element))) {
            const std::byte* at = row + start * step;
            for (int i = 0; i < count; ++i)
                bits |= Word{(load<Element>(at + i * sizeof(Element)) & nonzeroBits) != 0} << i;
        } else {
            const std::byte* at = row + start * step;
            for (int i = 0; i < count; ++i, at += step)
                bits |= Word{(load<Element>(at) & nonzeroBits) != 0} << i;
        }
        words[w] = bits;
    }
}

// rowWords(y) names where row y's words go.
template <typename Element, class RowWords>
void packRows(const ElementView& view, RowWords&& rowWords) {
    const auto nonzeroBits = static_cast<Element>(view.nonzeroBits);
    for (int y = 0; y < view.height; ++y)
        packRow<Element>(view.data + y * view.rowStride, view.columnStride, view.width, nonzeroBits,
                         rowWords(y));
}

template <class RowWords> void packAnyRows(const ElementView& view, RowWords&& rowWords) {
    switch (view.itemSize) {
    case 1:
        packRows<std::uint8_t>(view, rowWords);
        break;
    case 2:
        packRows<std::uint16_t>(view, rowWords);
        break;
    case 4:
        packRows<std::uint32_t>(view, rowWords);
        break;
    case 8:
        packRows<std::uint64_t>(view, rowWords);
        break;
    default:
        throw std::invalid_argument("elements must be 1, 2, 4 or 8 bytes wide");
    }
}

// The eight bytes of every 8-cell pattern, so that eight cells are written by one copy.
constexpr auto kOctets = [] {
    std::array<std::array<std::uint8_t, 8>, 256> octets{};
    for (unsigned pattern = 0; pattern < 256; ++pattern)
        for (unsigned i = 0; i < 8; ++i)
            octets[pattern][i] = static_cast<std::uint8_t>((pattern >> i) & 1);
    return octets;
}();

void unpackRow(const Word* words, int width, std::uint8_t* out) {
    int x = 0;
    for (; x + 8 <= width; x += 8)
        std::memcpy(out + x, kOctets[(words[x / kBits] >> (x % kBits)) & 0xFF].data(), 8);
    for (; x < width; ++x)
        out[x] = static_cast<std::uint8_t>((words[x / kBits] >> (x % kBits)) & 1);
}

// Planes are shared out among threads once each thread gets a few million voxels, so that the
// fresh pages of a large result are first touched on every thread.
int ThreadsForVolume(const BitVolume& volume, const ThreadTeam& team) {
    constexpr std::size_t kWorthwhileVoxels = std::size_t{1} << 22;
    return team.threadsFor(static_cast<std::size_t>(volume.width()) * volume.height() *
                               volume.depth(),
                           kWorthwhileVoxels);
}

} // namespace

BinaryGrid PackNonzero(const ElementView& view) {
    BinaryGrid grid(view.width, view.height);
    packAnyRows(view, [&](int y) { return grid.row(y); });
    return grid;
}

BitVolume PackNonzero(const ElementView& slice, int depth, std::ptrdiff_t sliceStride,
                      ThreadTeam& team) {
    BitVolume volume(slice.width, slice.height, depth);
    team.forEach(static_cast<std::size_t>(depth), ThreadsForVolume(volume, team),
                 [&](std::size_t plane) {
                     const int z = static_cast<int>(plane);
                     ElementView view = slice;
                     view.data += z * sliceStride;
                     packAnyRows(view, [&](int y) { return volume.row(z, y); });
                 });
    return volume;
}

BitVolume PackNonzero(const ElementView& slice, int depth, std::ptrdiff_t sliceStride) {
    ThreadTeam one(1);
    return PackNonzero(slice, depth, sliceStride, one);
}

void UnpackToBytes(const BinaryGrid& grid, std::uint8_t* out) {
    for (int y = 0; y < grid.height(); ++y, out += grid.width())
        unpackRow(grid.row(y), grid.width(), out);
}

void UnpackToBytes(const BitVolume& volume, std::uint8_t* out, ThreadTeam& team) {
    const std::size_t slice = static_cast<std::size_t>(volume.width()) * volume.height();
    team.forEach(static_cast<std::size_t>(volume.depth()), ThreadsForVolume(volume, team),
                 [&](std::size_t plane) {
                     const int z = static_cast<int>(plane);
                     std::uint8_t* row = out + plane * slice;
                     for (int y = 0; y < volume.height(); ++y, row += volume.width())
                         unpackRow(volume.row(z, y), volume.width(), row);
                 });
}

void UnpackToBytes(const BitVolume& volume, std::uint8_t* out) {
    ThreadTeam one(1);
    UnpackToBytes(volume, out, one);
}

} // namespace skel::python
