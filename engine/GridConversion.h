#pragma once

#include "BinaryGrid.h"
#include "PixelSurface.h"
#include "ThreadTeam.h"

#include <cstdint>

namespace skel {

// Draws grid rows in two colours: `ink` where a cell is foreground, `paper` elsewhere. The
// colours are 32-bit pixels of whatever layout the caller's rows hold, so that every writer of
// red on black draws it here, in its own layout.
class RowPainter {
public:
    constexpr RowPainter(std::uint32_t ink, std::uint32_t paper) : ink_(ink), paper_(paper) {}

    // Sets the `width` pixels from the cells of one grid row.
    void draw(const BitGrid::Word* cells, int width, std::uint32_t* pixels) const;

private:
    std::uint32_t ink_;
    std::uint32_t paper_;
};

// The engine's result: red on black.
inline constexpr RowPainter kRedOnBlack(kRed, kBlack);

// Reads every pixel of source once; exactly white (0xFFFFFF) becomes foreground. A large
// source that allows it is read in bands of rows on up to `threads` threads.
BinaryGrid BuildGrid(const PixelSource& source, int threads = HardwareThreads());
BinaryGrid BuildGrid(const PixelSource& source, ThreadTeam& team);

// Writes every row of the target once: red where a cell is foreground, black elsewhere. The
// target must already be the grid's size. A large target that allows it is written in bands of
// rows on up to `threads` threads.
void DrawGrid(const BinaryGrid& grid, PixelTarget& target, int threads = HardwareThreads());
void DrawGrid(const BinaryGrid& grid, PixelTarget& target, ThreadTeam& team);

} // namespace skel
