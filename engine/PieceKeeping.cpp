#include "PieceKeeping.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace skel {

namespace {

using Word = BitGrid::Word;
// Sums of coordinates over a piece, and n^2 times squared distances.
__extension__ typedef __int128 Wide;

// A row's maximal run of shape cells, columns first to last, with its provisional label.
struct Run {
    int first;
    int last;
    std::uint32_t label;
};

// Labels joined into pieces; a label's piece is known by its root.
class Pieces {
public:
    std::uint32_t Add() {
        if (parent_.size() >= UINT32_MAX)
            throw std::length_error("too many runs of shape cells to find the pieces");
        parent_.push_back(static_cast<std::uint32_t>(parent_.size()));
        return parent_.back();
    }
    std::uint32_t Find(std::uint32_t label) {
        while (parent_[label] != label)
            label = parent_[label] = parent_[parent_[label]];
        return label;
    }
    // Returns the root the two pieces share and the one that stopped being a root, or the same
    // root twice.
    std::pair<std::uint32_t, std::uint32_t> Join(std::uint32_t a, std::uint32_t b) {
        a = Find(a), b = Find(b);
        const std::uint32_t root = std::min(a, b), other = std::max(a, b);
        parent_[other] = root;
        return {root, other};
    }
    std::size_t size() const { return parent_.size(); }

private:
    std::vector<std::uint32_t> parent_;
};

// The runs of row y, a word at a time, labelled after the runs of the row above: a run touching
// none of them, side by side or diagonally, starts a label; any other takes the label of the
// first it touches, and join(a, b) is called for the labels of every further one. Only two
// rows' runs are held, so the memory follows the labels, a fraction of the runs, and the
// labels come out the same on every walk.
template <typename Join>
void LabelRow(const BitGrid& grid, int y, const std::vector<Run>& above, std::vector<Run>& runs,
              Pieces* pieces, Join join) {
    runs.clear();
    std::size_t touching = 0;
    const auto add = [&](int first, int last) {
        while (touching < above.size() && above[touching].last + 1 < first)
            ++touching;
        std::uint32_t label = UINT32_MAX;
        for (std::size_t j = touching; j < above.size() && above[j].first <= last + 1; ++j) {
            if (label == UINT32_MAX)
                label = above[j].label;
            else
                join(label, above[j].label);
        }
        if (label == UINT32_MAX)
            label = pieces ? pieces->Add() : UINT32_MAX;
        runs.push_back({first, last, label});
    };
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
            // Zeros of ~word ahead are the run's ones; shifted-in zeros mean it goes on into
            // the next word.
            const Word gaps = ~word >> bit;
            if (gaps == 0)
                break;
            bit += std::countr_zero(gaps);
            add(start, base + bit - 1);
            start = -1;
        }
    }
    if (start >= 0)
        add(start, grid.width() - 1);
}

// Whether row y of `grid` has a cell in columns first to last, where first may be -1 and last the
// width, the padding either side.
template <typename Words> bool AnyCell(Words words, int y, int first, int last) {
    const int from = (first + BitGrid::kBitsPerWord) / BitGrid::kBitsPerWord - 1;
    const int to = last / BitGrid::kBitsPerWord;
    for (int w = from; w <= to; ++w) {
        Word mask = ~Word{0};
        if (w == from)
            mask &= ~Word{0} << (first - w * BitGrid::kBitsPerWord);
        if (w == to && last % BitGrid::kBitsPerWord != BitGrid::kBitsPerWord - 1)
            mask &= (Word{1} << (last % BitGrid::kBitsPerWord + 1)) - 1;
        if (words(y, w) & mask)
            return true;
    }
    return false;
}

// Labels the runs of `shapes` into pieces, each kept where marked(y, run) holds for one of its
// runs. Returns the roots of the pieces without one, ascending.
template <typename Marked>
std::vector<std::uint32_t> Vanished(const BitGrid& shapes, Marked marked, Pieces& pieces) {
    std::vector<bool> kept;
    std::vector<Run> above, runs;
    for (int y = 0; y < shapes.height(); ++y) {
        LabelRow(shapes, y, above, runs, &pieces, [&](std::uint32_t a, std::uint32_t b) {
            const auto [root, other] = pieces.Join(a, b);
            if (root != other && kept[other])
                kept[root] = true;
        });
        kept.resize(pieces.size());
        for (const Run& run : runs) {
            const std::uint32_t root = pieces.Find(run.label);
            if (!kept[root] && marked(y, run))
                kept[root] = true;
        }
        std::swap(above, runs);
    }
    std::vector<std::uint32_t> vanished;
    for (std::uint32_t label = 0; label < pieces.size(); ++label)
        if (pieces.Find(label) == label && !kept[label])
            vanished.push_back(label);
    return vanished;
}

// The pieces of `shapes` with no cell in `skeleton`.
std::vector<std::uint32_t> Vanished(const BinaryGrid& shapes, const BinaryGrid& skeleton,
                                    Pieces& pieces) {
    return Vanished(
        shapes,
        [&](int y, const Run& run) {
            return AnyCell([&](int row, int w) { return skeleton.row(row)[w]; }, y, run.first,
                           run.last);
        },
        pieces);
}

// The cells of a row of shapes in the same run as one of `seeds`, which they replace.
void FillRuns(const Word* shapes, Word* seeds, int words) {
    // Towards higher columns a carry runs from a seed through the cells above it in its run and
    // out of the run's end, and on into the next word where the run goes on.
    bool carry = false;
    for (int w = 0; w < words; ++w) {
        const Word cells = shapes[w], from = seeds[w] & cells;
        if (from == 0 && !carry) {
            seeds[w] = 0;
            continue;
        }
        Word sum;
        const bool out = __builtin_add_overflow(cells, from, &sum);
        const bool onwards = __builtin_add_overflow(sum, Word{carry}, &sum);
        carry = out || onwards;
        seeds[w] = ((sum ^ cells) | from) & cells;
    }
    // Towards lower columns, doubling the reach at each step.
    Word below = 0; // the first cell of the word above, as the top bit
    for (int w = words - 1; w >= 0; --w) {
        Word open = shapes[w];
        Word filled = seeds[w] | (below & open);
        // Most words are empty, filled or unreached.
        for (int shift = 1; shift < BitGrid::kBitsPerWord && (open & ~filled) != 0 && filled != 0;
             shift *= 2) {
            filled |= open & (filled >> shift);
            open &= open >> shift;
        }
        seeds[w] = filled;
        below = filled << (BitGrid::kBitsPerWord - 1);
    }
}

// Adds to row y of `reached` the shapes' cells touching a reached cell of row `from`, the row
// above or below.
void SeedFrom(const BitGrid& shapes, BitGrid& reached, int y, int from) {
    const Word* cells = shapes.row(y);
    const Word* near = reached.row(from);
    Word* seeds = reached.row(y);
    for (int w = 0; w < shapes.wordsPerRow(); ++w)
        if (cells[w] != 0)
            seeds[w] |= cells[w] & (near[w] | near[w] << 1 | near[w - 1] >> 63 | near[w] >> 1 |
                                    near[w + 1] << 63);
}

// How many runs of cells `shapes` has, a word at a time.
std::size_t CountRuns(const BitGrid& shapes) {
    std::size_t runs = 0;
    for (int y = 0; y < shapes.height(); ++y) {
        const Word* row = shapes.row(y);
        for (int w = 0; w < shapes.wordsPerRow(); ++w)
            if (row[w] != 0)
                runs += static_cast<std::size_t>(CountCells(
                    row[w] & ~(row[w] << 1 | row[w - 1] >> (BitGrid::kBitsPerWord - 1))));
    }
    return runs;
}

// Calls visit(y, run, root) for every run of `shapes`, in reading order, once its pieces are
// known: the rows are labelled again, to the same labels.
template <typename Visit> void ForEachRun(const BinaryGrid& shapes, Pieces& pieces, Visit visit) {
    std::vector<Run> above, runs;
    // The labels a row starts are numbered on from those of the rows before it.
    std::uint32_t next = 0;
    for (int y = 0; y < shapes.height(); ++y) {
        LabelRow(shapes, y, above, runs, nullptr, [](std::uint32_t, std::uint32_t) {});
        for (Run& run : runs) {
            if (run.label == UINT32_MAX)
                run.label = next++;
            visit(y, run, pieces.Find(run.label));
        }
        std::swap(above, runs);
    }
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

// Labelling a dense picture's runs, several to a word, costs more than sweeping its words, so
// there the cells reached from the skeleton through the shapes are found first, sweeping down
// the rows a word at a time and back up, and only what is left is labelled: a piece of it
// touching a reached cell is part of a piece that keeps one; any other is a whole piece without.
// Only the parts of winding pieces that the two sweeps miss are labelled beside the erased
// pieces. Sweeping fills a grid, whose fresh pages cost about as much as labelling a run per
// word, so pictures with fewer runs are labelled as they are.
std::int64_t CountVanishedPieces(const BinaryGrid& shapes, const BinaryGrid& skeleton) {
    const int height = shapes.height(), words = shapes.wordsPerRow();
    if (CountRuns(shapes) <= static_cast<std::size_t>(height) * static_cast<std::size_t>(words)) {
        Pieces pieces;
        return static_cast<std::int64_t>(Vanished(shapes, skeleton, pieces).size());
    }
    BitGrid reached = skeleton;
    for (int y = 0; y < height; ++y) {
        if (y > 0)
            SeedFrom(shapes, reached, y, y - 1);
        FillRuns(shapes.row(y), reached.row(y), words);
    }
    for (int y = height - 2; y >= 0; --y) {
        SeedFrom(shapes, reached, y, y + 1);
        FillRuns(shapes.row(y), reached.row(y), words);
    }
    // What is left of the shapes, in place.
    for (int y = 0; y < height; ++y)
        for (int w = 0; w < words; ++w)
            reached.row(y)[w] = shapes.row(y)[w] & ~reached.row(y)[w];
    const BitGrid& left = reached;
    const auto reachedWord = [&](int y, int w) { return shapes.row(y)[w] & ~left.row(y)[w]; };
    Pieces pieces;
    return static_cast<std::int64_t>(
        Vanished(
            left,
            [&](int y, const Run& run) {
                return AnyCell(reachedWord, y - 1, run.first - 1, run.last + 1) ||
                       AnyCell(reachedWord, y, run.first - 1, run.last + 1) ||
                       AnyCell(reachedWord, y + 1, run.first - 1, run.last + 1);
            },
            pieces)
            .size());
}

std::int64_t KeepVanishedPieces(const BinaryGrid& shapes, BinaryGrid& skeleton) {
    Pieces pieces;
    const std::vector<std::uint32_t> vanished = Vanished(shapes, skeleton, pieces);
    if (vanished.empty())
        return 0;
    std::vector<Piece> piece(vanished.size());
    // The vanished piece of a root, or nullptr; few pieces vanish.
    const auto of = [&](std::uint32_t root) -> Piece* {
        const auto at = std::lower_bound(vanished.begin(), vanished.end(), root);
        return at != vanished.end() && *at == root ? &piece[std::size_t(at - vanished.begin())]
                                                   : nullptr;
    };
    ForEachRun(shapes, pieces, [&](int y, const Run& r, std::uint32_t root) {
        if (Piece* p = of(root)) {
            const Wide n = r.last - r.first + 1;
            p->cells += n;
            p->sumX += n * (r.first + r.last) / 2; // n and first + last never both odd
            p->sumY += n * y;
        }
    });
    ForEachRun(shapes, pieces, [&](int y, const Run& r, std::uint32_t root) {
        Piece* p = of(root);
        if (p == nullptr)
            return;
        // Compared as n * coordinate - sum, exactly: n^2 times the distance, which fits while
        // the piece has fewer than 2^31 cells. A piece that large never vanishes; should one,
        // its first cell stands.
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
    return static_cast<std::int64_t>(vanished.size());
}

} // namespace skel
