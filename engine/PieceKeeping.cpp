#include "PieceKeeping.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <vector>

namespace skel {

namespace {

using Word = BitGrid::Word;
// Sums of coordinates over a piece, and n^2 times squared distances.
__extension__ typedef __int128 Wide;

// A row's maximal run of shape cells, columns first to last.
struct Run {
    int y;
    int first;
    int last;
};

// The runs of `grid`, row by row, left to right, found a word at a time.
std::vector<Run> RunsOf(const BitGrid& grid) {
    std::vector<Run> runs;
    for (int y = 0; y < grid.height(); ++y) {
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
                runs.push_back({y, start, base + bit - 1});
                start = -1;
            }
        }
        if (start >= 0)
            runs.push_back({y, start, grid.width() - 1});
    }
    return runs;
}

class Pieces {
public:
    explicit Pieces(std::size_t runs) : parent_(runs) {
        std::iota(parent_.begin(), parent_.end(), std::size_t{0});
    }
    std::size_t Find(std::size_t run) {
        while (parent_[run] != run)
            run = parent_[run] = parent_[parent_[run]];
        return run;
    }
    void Join(std::size_t a, std::size_t b) {
        a = Find(a), b = Find(b);
        if (a != b)
            parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<std::size_t> parent_;
};

// Runs touching diagonally or side by side in consecutive rows are one piece.
Pieces Connect(const std::vector<Run>& runs) {
    Pieces pieces(runs.size());
    // The runs of the row above: [aboveStart, aboveEnd); the first that may touch.
    std::size_t aboveStart = 0, aboveEnd = 0, rowStart = 0, touching = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i == 0 || runs[i].y != runs[i - 1].y) {
            const bool adjacent = i > 0 && runs[i - 1].y + 1 == runs[i].y;
            aboveStart = adjacent ? rowStart : i;
            aboveEnd = i;
            rowStart = i;
            touching = aboveStart;
        }
        while (touching < aboveEnd && runs[touching].last + 1 < runs[i].first)
            ++touching;
        for (std::size_t j = touching; j < aboveEnd && runs[j].first <= runs[i].last + 1; ++j)
            pieces.Join(i, j);
    }
    return pieces;
}

bool AnyCell(const BitGrid& grid, const Run& run) {
    const Word* row = grid.row(run.y);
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

struct Piece {
    Wide sumX = 0;
    Wide sumY = 0;
    Wide cells = 0;
    bool kept = false; // a cell remains in the skeleton
    // The nearest cell so far and n^2 times its squared distance to the centre.
    int x = -1;
    int y = -1;
    Wide distance = -1;
};

template <typename Visit>
std::int64_t ForVanished(const BinaryGrid& shapes, const BinaryGrid& skeleton, Visit visit) {
    const std::vector<Run> runs = RunsOf(shapes);
    Pieces pieces = Connect(runs);
    std::vector<Piece> piece(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Piece& p = piece[pieces.Find(i)];
        const Run& r = runs[i];
        const Wide n = r.last - r.first + 1;
        p.cells += n;
        p.sumX += n * (r.first + r.last) / 2; // n and first + last never both odd
        p.sumY += n * r.y;
        p.kept = p.kept || AnyCell(skeleton, r);
    }
    std::int64_t vanished = 0;
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (pieces.Find(i) == i && !piece[i].kept)
            ++vanished;
    visit(runs, pieces, piece);
    return vanished;
}

} // namespace

std::int64_t CountVanishedPieces(const BinaryGrid& shapes, const BinaryGrid& skeleton) {
    return ForVanished(shapes, skeleton, [](auto&, auto&, auto&) {});
}

std::int64_t KeepVanishedPieces(const BinaryGrid& shapes, BinaryGrid& skeleton) {
    return ForVanished(
        shapes, skeleton,
        [&](const std::vector<Run>& runs, Pieces& pieces, std::vector<Piece>& piece) {
            for (std::size_t i = 0; i < runs.size(); ++i) {
                Piece& p = piece[pieces.Find(i)];
                if (p.kept)
                    continue;
                const Run& r = runs[i];
                // Compared as n * coordinate - sum, exactly: n^2 times the distance,
                // which fits while the piece has fewer than 2^31 cells. A piece
                // that large never vanishes; should one, its first cell stands.
                if (p.cells >= (Wide{1} << 31)) {
                    if (p.distance < 0)
                        p.x = r.first, p.y = r.y, p.distance = 0;
                    continue;
                }
                const Wide dy = p.cells * r.y - p.sumY;
                // The run's cells nearest the centre's column: below and above it.
                const Wide below = std::clamp<Wide>(p.sumX / p.cells, r.first, r.last);
                for (Wide x = below; x <= std::min<Wide>(below + 1, r.last); ++x) {
                    const Wide dx = p.cells * x - p.sumX;
                    const Wide distance = dx * dx + dy * dy;
                    // Runs come row by row, left to right: the first of equals wins.
                    if (p.distance < 0 || distance < p.distance) {
                        p.distance = distance;
                        p.x = static_cast<int>(x);
                        p.y = r.y;
                    }
                }
            }
            for (std::size_t i = 0; i < runs.size(); ++i)
                if (pieces.Find(i) == i && !piece[i].kept)
                    skeleton.set(piece[i].x, piece[i].y, true);
        });
}

} // namespace skel
