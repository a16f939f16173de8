#include "PieceKeeping.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace skel {

namespace {

using Word = BitGrid::Word;
// Sums of coordinates over a piece, and n^2 times squared distances.
__extension__ typedef __int128 Wide;

// A row's maximal run of shape cells, columns first to last.
struct Run {
    int first;
    int last;
};

// The runs of a grid, row by row, left to right: 8 bytes each and 4 a row, as a picture of
// noise has a run for every four cells.
struct Runs {
    std::vector<Run> runs;
    std::vector<std::uint32_t> rowStarts; // the first run of each row, then the count
};

// Found a word at a time.
Runs RunsOf(const BitGrid& grid) {
    Runs found;
    found.rowStarts.reserve(static_cast<std::size_t>(grid.height()) + 1);
    std::vector<Run>& runs = found.runs;
    for (int y = 0; y < grid.height(); ++y) {
        found.rowStarts.push_back(static_cast<std::uint32_t>(runs.size()));
        const Word* row = grid.row(y);
        int start = -1;
        for (int w = 0; w < grid.wordsPerRow(); ++w) {
            const Word word = row[w];
            const int base = w * BitGrid::kBitsPerWord;
            for (int bit = 0; bit < BitGrid::kBitsPerWord;) {
                if (start < 0) {
                    const Word ahead = word >> bit;
                    if (ahead == 0)
                        break;
                    bit += std::countr_zero(ahead);
                    start = base + bit;
                }
                // Zeros of ~word ahead are the run's ones; shifted-in zeros
                // mean it goes on into the next word.
                const Word gaps = ~word >> bit;
                if (gaps == 0)
                    break;
                bit += std::countr_zero(gaps);
                runs.push_back({start, base + bit - 1});
                start = -1;
            }
        }
        if (start >= 0)
            runs.push_back({start, grid.width() - 1});
    }
    if (runs.size() >= UINT32_MAX)
        throw std::length_error("too many runs of shape cells to find the pieces");
    found.rowStarts.push_back(static_cast<std::uint32_t>(runs.size()));
    return found;
}

class Pieces {
public:
    explicit Pieces(std::size_t runs) : parent_(runs) {
        std::iota(parent_.begin(), parent_.end(), std::uint32_t{0});
    }
    std::uint32_t Find(std::uint32_t run) {
        while (parent_[run] != run)
            run = parent_[run] = parent_[parent_[run]];
        return run;
    }
    void Join(std::uint32_t a, std::uint32_t b) {
        a = Find(a), b = Find(b);
        if (a != b)
            parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<std::uint32_t> parent_;
};

// Runs touching diagonally or side by side in consecutive rows are one piece.
Pieces Connect(const Runs& found) {
    const std::vector<Run>& runs = found.runs;
    Pieces pieces(runs.size());
    for (std::size_t y = 1; y + 1 < found.rowStarts.size(); ++y) {
        std::uint32_t touching = found.rowStarts[y - 1];
        const std::uint32_t aboveEnd = found.rowStarts[y];
        for (std::uint32_t i = found.rowStarts[y]; i < found.rowStarts[y + 1]; ++i) {
            while (touching < aboveEnd && runs[touching].last + 1 < runs[i].first)
                ++touching;
            for (std::uint32_t j = touching; j < aboveEnd && runs[j].first <= runs[i].last + 1; ++j)
                pieces.Join(i, j);
        }
    }
    return pieces;
}

bool AnyCell(const BitGrid& grid, int y, const Run& run) {
    const Word* row = grid.row(y);
    for (int w = run.first / 64; w <= run.last / 64; ++w) {
        Word mask = ~Word{0};
        if (w == run.first / 64)
            mask &= ~Word{0} << (run.first % 64);
        if (w == run.last / 64 && run.last % 64 != 63)
            mask &= (Word{1} << (run.last % 64 + 1)) - 1;
        if (row[w] & mask)
            return true;
    }
    return false;
}

// Calls visit(y, run, root) for every run, in reading order.
template <typename Visit> void ForEachRun(const Runs& found, Pieces& pieces, Visit visit) {
    for (std::size_t y = 0; y + 1 < found.rowStarts.size(); ++y)
        for (std::uint32_t i = found.rowStarts[y]; i < found.rowStarts[y + 1]; ++i)
            visit(static_cast<int>(y), found.runs[i], pieces.Find(i));
}

// The pieces of `shapes` without a cell in `skeleton`, each by its first run; visit is given
// the runs, the pieces and the vanished ones' first runs in ascending order.
template <typename Visit>
std::int64_t ForVanished(const BinaryGrid& shapes, const BinaryGrid& skeleton, Visit visit) {
    const Runs found = RunsOf(shapes);
    Pieces pieces = Connect(found);
    std::vector<bool> kept(found.runs.size());
    ForEachRun(found, pieces, [&](int y, const Run& run, std::uint32_t root) {
        if (!kept[root] && AnyCell(skeleton, y, run))
            kept[root] = true;
    });
    std::vector<std::uint32_t> vanished;
    for (std::uint32_t i = 0; i < found.runs.size(); ++i)
        if (pieces.Find(i) == i && !kept[i])
            vanished.push_back(i);
    visit(found, pieces, vanished);
    return static_cast<std::int64_t>(vanished.size());
}

// Sums over a vanished piece, and its cell nearest the centre so far.
struct Piece {
    Wide sumX = 0;
    Wide sumY = 0;
    Wide cells = 0;
    // n^2 times the squared distance of (x, y) to the centre.
    int x = -1;
    int y = -1;
    Wide distance = -1;
};

} // namespace

std::int64_t CountVanishedPieces(const BinaryGrid& shapes, const BinaryGrid& skeleton) {
    return ForVanished(shapes, skeleton, [](const Runs&, Pieces&, const auto&) {});
}

std::int64_t KeepVanishedPieces(const BinaryGrid& shapes, BinaryGrid& skeleton) {
    return ForVanished(
        shapes, skeleton,
        [&](const Runs& found, Pieces& pieces, const std::vector<std::uint32_t>& vanished) {
            if (vanished.empty())
                return;
            std::vector<Piece> piece(vanished.size());
            // The vanished piece of a root, or nullptr; few pieces vanish.
            const auto of = [&](std::uint32_t root) -> Piece* {
                const auto at = std::lower_bound(vanished.begin(), vanished.end(), root);
                return at != vanished.end() && *at == root
                           ? &piece[std::size_t(at - vanished.begin())]
                           : nullptr;
            };
            ForEachRun(found, pieces, [&](int y, const Run& r, std::uint32_t root) {
                if (Piece* p = of(root)) {
                    const Wide n = r.last - r.first + 1;
                    p->cells += n;
                    p->sumX += n * (r.first + r.last) / 2; // n and first + last never both odd
                    p->sumY += n * y;
                }
            });
            ForEachRun(found, pieces, [&](int y, const Run& r, std::uint32_t root) {
                Piece* p = of(root);
                if (p == nullptr)
                    return;
                // Compared as n * coordinate - sum, exactly: n^2 times the distance,
                // which fits while the piece has fewer than 2^31 cells. A piece
                // that large never vanishes; should one, its first cell stands.
                if (p->cells >= (Wide{1} << 31)) {
                    if (p->distance < 0)
                        p->x = r.first, p->y = y, p->distance = 0;
                    return;
                }
                const Wide dy = p->cells * y - p->sumY;
                // The run's cells nearest the centre's column: below and above it.
                const Wide below = std::clamp<Wide>(p->sumX / p->cells, r.first, r.last);
                for (Wide x = below; x <= std::min<Wide>(below + 1, r.last); ++x) {
                    const Wide dx = p->cells * x - p->sumX;
                    const Wide distance = dx * dx + dy * dy;
                    // Runs come row by row, left to right: the first of equals wins.
                    if (p->distance < 0 || distance < p->distance) {
                        p->distance = distance;
                        p->x = static_cast<int>(x);
                        p->y = y;
                    }
                }
            });
            for (const Piece& p : piece)
                skeleton.set(p.x, p.y, true);
        });
}

} // namespace skel
