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

// Labels the runs of `shapes` into pieces, each kept where one of its runs has a cell in
// `skeleton`. Returns the roots of the pieces without one, ascending.
std::vector<std::uint32_t> Vanished(const BinaryGrid& shapes, const BinaryGrid& skeleton,
                                    Pieces& pieces) {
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
            if (!kept[root] && AnyCell(skeleton, y, run))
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

std::int64_t CountVanishedPieces(const BinaryGrid& shapes, const BinaryGrid& skeleton) {
    Pieces pieces;
    return static_cast<std::int64_t>(Vanished(shapes, skeleton, pieces).size());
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
