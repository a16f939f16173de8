#pragma once

#include "BinaryGrid.h"

#include <cstdint>

namespace skel {

// The thinning rule erases some small pieces entirely (a lone 2 x 2 block
// loses all four cells in one pass), so a full stop or the dot of an "i"
// would leave no trace. For every 8-connected piece of `shapes` that has no
// cell left in `skeleton`, this sets one cell of the piece in `skeleton`:
// the one nearest the piece's centre of mass, ties going to the upper row,
// then the left column. `skeleton` must be thinned from `shapes` (a subset
// of it, same size). Returns how many pieces it kept.
std::int64_t KeepVanishedPieces(const BinaryGrid& shapes, BinaryGrid& skeleton);

// How many 8-connected pieces of `shapes` have no cell in `skeleton`.
std::int64_t CountVanishedPieces(const BinaryGrid& shapes, const BinaryGrid& skeleton);

} // namespace skel
