#include "SkeletonGraph.h"

#include "AnalysisKernels.h"
#include "HugePages.h"
#include "NeighbourWords.h"
#include "Neighbourhood.h"
#include "ThinningRule.h"
#include "ThreadTeam.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <memory>
#include <numeric>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace skel {
namespace {

using Word = BitGrid::Word;
constexpr std::uint32_t kNone = UINT32_MAX;
constexpr std::uint32_t kManyEnds = 3;
// Words whose ports a byte can count: three hold at most 192.
constexpr int kWordsPerGroup = 4;
// Measuring traces a dense skeleton's branches on several threads once its nodes are found, a
// chunk of nodes to each, but then follows each line from both ends: only on kFewestThreads and
// more does that save time, and only where chunks of kNodesPerChunk nodes are many.
constexpr int kFewestThreads = 4;
constexpr std::uint32_t kNodesPerChunk = 4096;

// Which cells of its paths and nodes a graph lists.
enum class PathCells : std::uint8_t {
    All,
    // Each cycle's and node's first cell alone; branches list none, and only those that joins
    // replace are SkeletonPaths while they are traced.
    CycleStarts,
};

// A cell as the number of its bit among a grid's words, padding included: the same in every
// grid of one size, in reading order, and a step to a neighbour is one addition. Lines are
// followed cell by cell, and x and y would cost a row's arithmetic at every step.
struct Place {
    std::size_t bit;
    auto operator<=>(const Place&) const = default;
};

// Places of the grids of one size.
class Places {
public:
    explicit Places(const BitGrid& grid) : stride_(grid.stride()) {
        const auto rowBits = static_cast<std::ptrdiff_t>(stride_) * BitGrid::kBitsPerWord;
        for (int direction = 0; direction < 8; ++direction)
            steps_[static_cast<std::size_t>(direction)] =
                static_cast<std::size_t>(kStepX[direction] + kStepY[direction] * rowBits);
    }

    Place of(Pixel cell) const {
        return {(static_cast<std::size_t>(cell.y + 1) * stride_ + 1) * BitGrid::kBitsPerWord +
                static_cast<std::size_t>(cell.x)};
    }

    Pixel pixel(Place cell) const {
        const std::size_t word = cell.bit / BitGrid::kBitsPerWord;
        return {static_cast<int>((word % stride_ - 1) * BitGrid::kBitsPerWord +
                                 cell.bit % BitGrid::kBitsPerWord),
                static_cast<int>(word / stride_) - 1};
    }

    // Steps back wrap round, as unsigned sums do, to the place before.
    Place step(Place cell, int direction) const {
        return {cell.bit + steps_[static_cast<std::size_t>(direction)]};
    }

private:
    std::size_t stride_;
    std::array<std::size_t, 8> steps_;
};

Word BitOf(Place cell) {
    return Word{1} << (cell.bit % BitGrid::kBitsPerWord);
}

Word& WordOf(BitGrid& grid, Place cell) {
    return grid.words()[cell.bit / BitGrid::kBitsPerWord];
}

Word WordOf(const BitGrid& grid, Place cell) {
    return grid.words()[cell.bit / BitGrid::kBitsPerWord];
}

bool IsSet(const BitGrid& grid, Place cell) {
    return (WordOf(grid, cell) & BitOf(cell)) != 0;
}

unsigned RingOf(const BitGrid& grid, Place cell) {
    return NeighbourhoodAt(grid, cell.bit);
}

// Joins walk through junctions as pixels: they are few.
Pixel Step(Pixel cell, int direction) {
    return {cell.x + kStepX[direction], cell.y + kStepY[direction]};
}

Word BitOf(Pixel cell) {
    return Word{1} << (cell.x % BitGrid::kBitsPerWord);
}

Word& WordOf(BitGrid& grid, Pixel cell) {
    return grid.row(cell.y)[cell.x / BitGrid::kBitsPerWord];
}

unsigned RingOf(const BitGrid& grid, Pixel cell) {
    return Neighbourhood(grid, cell.x, cell.y);
}

// The cells of a word with any neighbour among the cells the words around them hold.
Word AnyAround(const NeighbourWords& n) {
    return n.west | n.southWest | n.south | n.southEast | n.east | n.northEast | n.north |
           n.northWest;
}

// How many neighbours the given cells of a word have among the cells the words around hold.
std::size_t CountAround(Word cells, const NeighbourWords& n) {
    if (cells == 0)
        return 0;
    return static_cast<std::size_t>(CountCells(cells & n.west) + CountCells(cells & n.southWest) +
                                    CountCells(cells & n.south) + CountCells(cells & n.southEast) +
                                    CountCells(cells & n.east) + CountCells(cells & n.northEast) +
                                    CountCells(cells & n.north) + CountCells(cells & n.northWest));
}

// The neighbours of each cell of a word in a, but not in b.
NeighbourWords Without(const NeighbourWords& a, const NeighbourWords& b) {
    return {a.west & ~b.west,           a.southWest & ~b.southWest, a.south & ~b.south,
            a.southEast & ~b.southEast, a.east & ~b.east,           a.northEast & ~b.northEast,
            a.north & ~b.north,         a.northWest & ~b.northWest};
}

// Room for size items, on huge pages where the system has them: the lists are written through
// from the start, unlike the grids, of which a sparse skeleton touches only a few pages.
template <typename Item> void Reserve(std::vector<Item>& list, std::size_t size) {
    list.reserve(size);
    AskForHugePages(list.data(), size * sizeof(Item));
}

// Lines are followed through the grid alone and node cells are told apart by bit grids, so
// beyond the graph itself the builder holds a few bits per cell of the picture and, while it
// traces branches, a node number per port, the node cells where branches end. Branches and
// pixels are allocated once, at the size counted from the cells beforehand, so that no large
// list grows to twice what it holds.
class GraphBuilder {
public:
    GraphBuilder(const BitGrid& grid, PathCells cells, ThreadTeam* team = nullptr)
        : grid_(grid), paths_(cells), team_(team), junctions_(grid.width(), grid.height()),
          ports_(grid.width(), grid.height()), visited_(grid.width(), grid.height()),
          kernels_(ActiveAnalysisKernels()), rowEnds_(static_cast<std::size_t>(grid.wordsPerRow())),
          rowLines_(rowEnds_.size()), rowJunctions_(rowEnds_.size()), places_(grid) {}

    SkeletonGraph graph() && {
        build();
        return std::move(graph_);
    }

    MeasuredGraph measured() && {
        build();
        return {
            graph_.components,        std::move(graph_.nodes),      std::move(measured_),
            std::move(graph_.cycles), std::move(graph_.nodePixels), std::move(graph_.pathPixels)};
    }

private:
    void build() {
        classifyCells();
        findPorts();
        findNodes();
        resolveArrivals();
        traceCycles();
        listNodes();
        numberComponents();
        joinNodesWithTwoEnds();
        finish();
        if (paths_ == PathCells::CycleStarts)
            keepCycleStartsOnly();
    }

    // A node with exactly two branch ends, and which branches those are.
    struct TwoEnds {
        std::uint32_t node;
        std::array<std::uint32_t, 2> branches;
    };
    // A cell a way through a junction reached, and the one it was reached from.
    struct Reached {
        Pixel cell;
        std::size_t from; // into the way
    };

    // Sorts the cells of row y by their count of neighbours into rowEnds_, rowLines_ and
    // rowJunctions_, several words at once where the processor can.
    void sortRow(int y) {
        kernels_.degreesRun(grid_.words(), grid_.wordIndex(y, 0),
                            static_cast<std::size_t>(grid_.wordsPerRow()), grid_.stride(),
                            rowEnds_.data(), rowLines_.data(), rowJunctions_.data());
    }

    // End points are the ports outside junctions.
    Word endPointsAt(std::size_t i) const { return ports_.words()[i] & ~junctions_.words()[i]; }

    bool isNodeCell(Place cell) const {
        return ((WordOf(junctions_, cell) | WordOf(ports_, cell)) & BitOf(cell)) != 0;
    }

    // The number of a port among all of them in reading order: the count before its word's
    // group, before its word within the group, and before it in its word.
    std::uint32_t portNumber(Place cell) const {
        const std::size_t i = cell.bit / BitGrid::kBitsPerWord;
        return portsBefore_[i / kWordsPerGroup] + portsInGroupBefore_[i] +
               static_cast<std::uint32_t>(CountCells(ports_.words()[i] & (BitOf(cell) - 1)));
    }

    // Sorts the cells by their count of neighbours, whole words at once: junction cells and end
    // points into grids of their own, only where there are any, so that the pages of a sparse
    // skeleton's empty parts are never touched; cells inside lines are counted and lone dots
    // listed.
    void classifyCells() {
        std::uint64_t nodeCells = 0;
        for (int y = 0; y < grid_.height(); ++y) {
            sortRow(y);
            for (int w = 0; w < grid_.wordsPerRow(); ++w) {
                const std::size_t i = grid_.wordIndex(y, w);
                const Word self = grid_.words()[i];
                if (self == 0)
                    continue;
                const auto at = static_cast<std::size_t>(w);
                const Word ends = rowEnds_[at], lines = rowLines_[at],
                           junctions = rowJunctions_[at];
                if (junctions != 0)
                    junctions_.words()[i] = junctions;
                if (ends != 0)
                    ports_.words()[i] = ends;
                nodeCells += static_cast<std::uint64_t>(CountCells(ends | junctions));
                lineCells_ += static_cast<std::size_t>(CountCells(lines));
                for (Word bits = self & ~(ends | lines | junctions); bits != 0; bits &= bits - 1)
                    dots_.push_back({w * BitGrid::kBitsPerWord + std::countr_zero(bits), y});
            }
            // Node cells and the pixels of a path are counted in 32 bits, and so are nodes and
            // ports.
            if (nodeCells + lineCells_ >= kNone)
                throw std::length_error("too many skeleton cells to analyse");
        }
        nodeCellCount_ = static_cast<std::uint32_t>(nodeCells);
    }

    // Adds to the end points the junction cells next to a cell outside junctions, the only
    // cells of a junction a branch can end at, and counts them per word. Inside a dense tangle
    // most junction cells touch only junction cells, so only ports are numbered. Rows above
    // hold ports already, and the end points among them are still the ports outside junctions.
    void findPorts() {
        // Written only where there are ports, the only counts looked up.
        portsBefore_ =
            std::make_unique_for_overwrite<std::uint32_t[]>(grid_.wordCount() / kWordsPerGroup + 1);
        portsInGroupBefore_ = std::make_unique_for_overwrite<std::uint8_t[]>(grid_.wordCount());
        std::uint32_t ports = 0;
        std::size_t counted = SIZE_MAX; // the last group whose count was written
        for (int y = 0; y < grid_.height(); ++y)
            for (int w = 0; w < grid_.wordsPerRow(); ++w) {
                const std::size_t i = grid_.wordIndex(y, w);
                if (grid_.words()[i] == 0)
                    continue;
                const Word junctions = junctions_.words()[i];
                Word portWord = endPointsAt(i);
                nodeBound_ += static_cast<std::size_t>(CountCells(portWord));
                if (junctions != 0) {
                    const NeighbourWords around = NeighbourWordsAt(junctions_, i);
                    portWord |= junctions & AnyAround(Without(NeighbourWordsAt(grid_, i), around));
                    // A junction's first cell has no junction cell before it in reading order.
                    nodeBound_ += static_cast<std::size_t>(
                        CountCells(junctions & ~(around.west | around.northWest | around.north |
                                                 around.northEast)));
                }
                if (portWord == 0)
                    continue;
                ports_.words()[i] = portWord;
                // The words before it in its group hold no port.
                if (const std::size_t group = i / kWordsPerGroup; group != counted) {
                    portsBefore_[group] = ports;
                    counted = group;
                }
                portsInGroupBefore_[i] = static_cast<std::uint8_t>(ports - portsBefore_[counted]);
                ports += static_cast<std::uint32_t>(CountCells(portWord));
            }
        portCount_ = ports;
    }

    // The branches findNodes traces, counted from the cells alone: a line of cells with two
    // neighbours touches a node cell at either end, and an end point touching another node cell
    // is a branch without inner cells, met from both ends where two end points touch.
    std::size_t countBranches() {
        std::size_t lineEnds = 0, endsTouchingNodes = 0, endsTouchingEnds = 0;
        for (int y = 0; y < grid_.height(); ++y) {
            sortRow(y);
            for (int w = 0; w < grid_.wordsPerRow(); ++w) {
                const std::size_t i = grid_.wordIndex(y, w);
                if (grid_.words()[i] == 0)
                    continue;
                const NeighbourWords junctions = NeighbourWordsAt(junctions_, i);
                const NeighbourWords ends =
                    Without(NeighbourWordsAt(ports_, i), NeighbourWordsAt(junctions_, i));
                const Word lines = rowLines_[static_cast<std::size_t>(w)];
                lineEnds += CountAround(lines, junctions) + CountAround(lines, ends);
                const Word self = endPointsAt(i);
                endsTouchingNodes += static_cast<std::size_t>(
                    CountCells(self & (AnyAround(junctions) | AnyAround(ends))));
                endsTouchingEnds += static_cast<std::size_t>(CountCells(self & AnyAround(ends)));
            }
        }
        return lineEnds / 2 + endsTouchingNodes - endsTouchingEnds / 2;
    }

    void claim(Place cell, std::uint32_t node) {
        if (IsSet(ports_, cell))
            nodeOf_[portNumber(cell)] = node;
        cells_.push_back(cell);
    }

    // A node from its first cell in reading order: an end point alone, or a junction grown
    // breadth first over the touching junction cells not yet visited, its cells being the queue.
    // Returns how many branch ends meet it: one per neighbour outside it, so a loop counts twice.
    std::uint32_t addNode(Place start, bool junction) {
        const auto id = static_cast<std::uint32_t>(endCount_.size());
        cells_.clear();
        claim(start, id);
        if (!junction)
            return 1;
        WordOf(visited_, start) |= BitOf(start);
        std::uint32_t ends = 0;
        for (std::size_t next = 0; next < cells_.size(); ++next) {
            const Place cell = cells_[next];
            const unsigned junctions = RingOf(junctions_, cell);
            if (IsSet(ports_, cell))
                ends += static_cast<std::uint32_t>(CountInRing(RingOf(grid_, cell) & ~junctions));
            for (unsigned around = junctions & ~RingOf(visited_, cell); around != 0;
                 around &= around - 1) {
                const Place neighbour = places_.step(cell, std::countr_zero(around));
                WordOf(visited_, neighbour) |= BitOf(neighbour);
                claim(neighbour, id);
            }
        }
        return ends;
    }

    // End points, and junctions grown over every touching cell with three or more neighbours,
    // numbered in the reading order of their first cell, each one's branches traced as soon as
    // it is found, while its cells are at hand. A dense tangle is mostly junction cells;
    // measuring lists only each node's first.
    void findNodes() {
        nodeOf_ = std::make_unique_for_overwrite<std::uint32_t[]>(portCount_);
        AskForHugePages(nodeOf_.get(), portCount_ * sizeof(std::uint32_t));
        const bool allCells = paths_ == PathCells::All;
        if (allCells)
            Reserve(graph_.nodePixels, nodeCellCount_);
        const std::size_t branches = countBranches();
        if (allCells) {
            Reserve(graph_.branches, branches);
            // Every cell inside a line ends up once in a branch or in a cycle; the branches
            // joined through a node with two ends gain at most its cells, as room that is never
            // touched unless they do.
            Reserve(graph_.pathPixels, lineCells_ + 2 * branches + nodeCellCount_);
        } else {
            Reserve(measured_, branches);
        }
        // Reserved at the most there can be, as they grow together with the branches.
        if (allCells)
            starts_.reserve(nodeBound_ + 1);
        endCount_.reserve(nodeBound_);
        if (!allCells)
            Reserve(graph_.nodePixels, nodeBound_);
        const int threads = paths_ == PathCells::CycleStarts && team_ != nullptr
                                ? team_->threadsFor(nodeBound_, kNodesPerChunk)
                                : 1;
        if (threads >= kFewestThreads) {
            numberNodes();
            claimShared(threads);
            traceShared(threads);
            return;
        }
        growNodes([&](std::uint32_t id, Place start, bool junction) {
            // A piece's first cell in reading order is one of its nodes' or its branches' inner
            // cells; few of those come before their node's first.
            Place first = start;
            for (const Place cell : cells_)
                if (IsSet(ports_, cell))
                    traceFrom(id, cell, junction, first);
            if (first < start)
                firstBefore_.push_back({id, first.bit});
        });
    }

    // Calls found(first cell, its pixel, whether a junction) for each node in the reading order
    // of its first cell: every end point, and every junction cell not yet in a node, which
    // visited_ holds unmarked, or marked where `marksUnclaimed`. found takes the junction's
    // cells before the scan goes on.
    template <bool marksUnclaimed, typename Found> void forEachNodeStart(Found found) {
        for (int y = 0; y < grid_.height(); ++y)
            for (int w = 0; w < grid_.wordsPerRow(); ++w) {
                const std::size_t i = grid_.wordIndex(y, w);
                if (grid_.words()[i] == 0)
                    continue;
                const Word ends = endPointsAt(i);
                const Word& junctions = junctions_.words()[i];
                const Word& visited = visited_.words()[i];
                const auto unclaimed = [&] {
                    if constexpr (marksUnclaimed)
                        return visited;
                    else
                        return junctions & ~visited;
                };
                for (Word left = ends | unclaimed(); left != 0;) {
                    const int bit = std::countr_zero(left);
                    found(Place{i * BitGrid::kBitsPerWord + static_cast<std::size_t>(bit)},
                          Pixel{w * BitGrid::kBitsPerWord + bit, y}, ((ends >> bit) & 1u) == 0);
                    // A junction may have claimed cells further along the word.
                    left = (ends | unclaimed()) & ~((Word{2} << bit) - 1);
                }
            }
    }

    // End points and junctions in the reading order of their first cell, each grown into cells_
    // and handed to grown(id, first cell, whether a junction).
    template <typename Grown> void growNodes(Grown grown) {
        const bool allCells = paths_ == PathCells::All;
        std::uint32_t cellsSoFar = 0;
        forEachNodeStart<false>([&](Place start, Pixel pixel, bool junction) {
            const auto id = static_cast<std::uint32_t>(endCount_.size());
            if (allCells)
                starts_.push_back(cellsSoFar);
            endCount_.push_back(static_cast<std::uint8_t>(
                std::min<std::uint32_t>(addNode(start, junction), kManyEnds)));
            cellsSoFar += static_cast<std::uint32_t>(cells_.size());
            if (allCells)
                for (const Place cell : cells_)
                    graph_.nodePixels.push_back(places_.pixel(cell));
            else
                graph_.nodePixels.push_back(pixel);
            if (!allCells && endCount_[id] == 2)
                for (const Place cell : cells_)
                    if (IsSet(ports_, cell))
                        twoEndPorts_.push_back({portNumber(cell), cell});
            grown(id, start, junction);
        });
        if (allCells)
            starts_.push_back(nodeCellCount_);
    }

    // End points and junctions numbered in the reading order of their first cell, for measuring
    // on several threads: what addNode also does, which takes as long again, is left to
    // claimShared. Junction cells not yet in a node are those still marked in visited_, so that
    // one neighbourhood of a cell tells which of its neighbours to take; none is marked after.
    void numberNodes() {
        for (std::size_t i = 0; i < junctions_.wordCount(); ++i)
            if (const Word junctions = junctions_.words()[i]; junctions != 0)
                visited_.words()[i] = junctions;
        forEachNodeStart<true>([&](Place start, Pixel pixel, bool junction) {
            graph_.nodePixels.push_back(pixel);
            if (!junction)
                return;
            WordOf(visited_, start) &= ~BitOf(start);
            cells_.assign(1, start);
            while (!cells_.empty()) {
                const Place cell = cells_.back();
                cells_.pop_back();
                for (unsigned around = RingOf(visited_, cell); around != 0; around &= around - 1) {
                    const Place neighbour = places_.step(cell, std::countr_zero(around));
                    WordOf(visited_, neighbour) &= ~BitOf(neighbour);
                    cells_.push_back(neighbour);
                }
            }
        });
        endCount_.resize(graph_.nodePixels.size());
    }

    // How many nodes a chunk of those shared out takes.
    static std::uint32_t NodesPerChunk(std::uint32_t nodes, int threads) {
        // A few chunks a thread at least, which only small graphs shared for testing fall short
        // of.
        return std::clamp<std::uint32_t>(nodes / (4 * static_cast<std::uint32_t>(threads)), 1,
                                         kNodesPerChunk);
    }

    // Grows node id again from its first cell into cells, breadth first in the order addNode
    // took. The junction cells not yet reached again hold `unreached` in visited_, and each is
    // turned as it is reached: only the thread growing a junction changes its cells, though
    // other threads change other cells of the same words.
    void regrow(std::uint32_t id, std::vector<Place>& cells, bool unreached) {
        const Place start = places_.of(graph_.nodePixels[id]);
        cells.assign(1, start);
        if (!IsSet(junctions_, start))
            return;
        // Most cells looked at are reached already, and a read is far cheaper than a change.
        const auto reach = [&](Place cell) {
            std::atomic_ref<Word> word(WordOf(visited_, cell));
            if (((word.load(std::memory_order_relaxed) & BitOf(cell)) != 0) != unreached)
                return false;
            if (unreached)
                word.fetch_and(~BitOf(cell), std::memory_order_relaxed);
            else
                word.fetch_or(BitOf(cell), std::memory_order_relaxed);
            return true;
        };
        reach(start);
        for (std::size_t next = 0; next < cells.size(); ++next) {
            const Place cell = cells[next];
            for (unsigned around = RingOf(junctions_, cell); around != 0; around &= around - 1) {
                const Place neighbour = places_.step(cell, std::countr_zero(around));
                if (reach(neighbour))
                    cells.push_back(neighbour);
            }
        }
    }

    // The node of each port and the branch ends of each node, a chunk of nodes to a thread,
    // each grown again; the ports of nodes with two ends for measuring.
    void claimShared(int threads) {
        const auto nodes = static_cast<std::uint32_t>(endCount_.size());
        const std::uint32_t perChunk = NodesPerChunk(nodes, threads);
        const std::uint32_t chunks = (nodes + perChunk - 1) / perChunk;
        std::vector<std::vector<std::pair<std::uint32_t, Place>>> twoEndPorts(chunks);
        team_->forEach(chunks, threads, [&](std::size_t chunk) {
            std::vector<Place> own;
            const std::uint32_t first = static_cast<std::uint32_t>(chunk) * perChunk;
            const std::uint32_t end = std::min(first + perChunk, nodes);
            for (std::uint32_t id = first; id < end; ++id) {
                regrow(id, own, false);
                std::uint32_t ends = 0;
                const bool junction = IsSet(junctions_, own.front());
                for (const Place cell : own)
                    if (IsSet(ports_, cell)) {
                        nodeOf_[portNumber(cell)] = id;
                        ends += static_cast<std::uint32_t>(CountInRing(waysOut(cell, junction)));
                    }
                endCount_[id] = static_cast<std::uint8_t>(std::min(ends, kManyEnds));
                if (ends == 2)
                    for (const Place cell : own)
                        if (IsSet(ports_, cell))
                            twoEndPorts[chunk].push_back({portNumber(cell), cell});
            }
        });
        for (const auto& ports : twoEndPorts)
            twoEndPorts_.insert(twoEndPorts_.end(), ports.begin(), ports.end());
    }

    // What tracing a chunk of nodes on a thread of its own found, appended in the order of the
    // chunks once a round of them is done, so that the lists are as tracing them in turn leaves
    // them. A cache line of its own, as its lists grow with every branch on different threads.
    struct alignas(64) ChunkTrace {
        std::vector<MeasuredBranch> branches;
        std::vector<std::array<Pixel, 2>> leavingTwoEnds;
        std::vector<std::pair<std::uint32_t, std::uint64_t>> firstBefore;
        std::size_t followed = 0;
        std::vector<Place> cells; // of the node being traced
        // Where the lines back to it that were kept arrive, and whence they would leave again.
        std::vector<std::pair<Place, int>> returns;
    };

    // Measuring's branches, traced a chunk of nodes to a thread, a round of chunks at a time to
    // bound what waits to be appended. Tracing in turn keeps a branch where it is first found;
    // here a thread cannot know that before it reaches the other end, so it follows every line
    // from its node and keeps those whose start comes first in that order.
    void traceShared(int threads) {
        const auto nodes = static_cast<std::uint32_t>(endCount_.size());
        std::vector<ChunkTrace> chunks(static_cast<std::size_t>(threads));
        const std::uint32_t perChunk = NodesPerChunk(nodes, threads);
        const std::size_t perRound = std::size_t{perChunk} * chunks.size();
        for (std::size_t round = 0; round < nodes; round += perRound) {
            const std::size_t count =
                (std::min<std::size_t>(perRound, nodes - round) + perChunk - 1) / perChunk;
            team_->forEach(count, threads, [&](std::size_t c) {
                ChunkTrace& chunk = chunks[c];
                const auto first = static_cast<std::uint32_t>(round + c * perChunk);
                const std::uint32_t end = std::min(first + perChunk, nodes);
                for (std::uint32_t id = first; id < end; ++id)
                    traceNodeShared(id, chunk);
            });
            for (std::size_t c = 0; c < count; ++c) {
                ChunkTrace& chunk = chunks[c];
                measured_.insert(measured_.end(), chunk.branches.begin(), chunk.branches.end());
                leavingTwoEnds_.insert(leavingTwoEnds_.end(), chunk.leavingTwoEnds.begin(),
                                       chunk.leavingTwoEnds.end());
                firstBefore_.insert(firstBefore_.end(), chunk.firstBefore.begin(),
                                    chunk.firstBefore.end());
                followedCells_ += chunk.followed;
                chunk.branches.clear();
                chunk.leavingTwoEnds.clear();
                chunk.firstBefore.clear();
                chunk.followed = 0;
            }
        }
    }

    // Grows node id again into chunk.cells, taking back the marks claimShared gave its junction
    // cells, and traces the branches it keeps.
    void traceNodeShared(std::uint32_t id, ChunkTrace& chunk) {
        std::vector<Place>& cells = chunk.cells;
        regrow(id, cells, true);
        chunk.returns.clear();
        const Place start = cells.front();
        const bool junction = IsSet(junctions_, start);
        Place first = start;
        for (const Place cell : cells)
            if (IsSet(ports_, cell))
                traceFromShared(id, cell, junction, chunk, first);
        if (first < start)
            chunk.firstBefore.push_back({id, first.bit});
    }

    // The branches leaving port `cell` of node id that tracing in turn would keep here: those to
    // a later node, those back to this one not yet traced from their other end, and those without
    // inner cells to a later cell.
    void traceFromShared(std::uint32_t id, Place cell, bool junction, ChunkTrace& chunk,
                         Place& firstPlace) {
        for (unsigned around = waysOut(cell, junction); around != 0; around &= around - 1) {
            const int direction = std::countr_zero(around);
            const Place next = places_.step(cell, direction);
            double length = 0;
            Place last = next;
            Place lowest = firstPlace;
            std::size_t inner = 0;
            if (isNodeCell(next)) {
                if (next < cell)
                    continue;
                length = StepLength(direction);
            } else if (std::find(chunk.returns.begin(), chunk.returns.end(),
                                 std::pair{cell, direction}) != chunk.returns.end()) {
                continue;
            } else {
                int step = direction;
                last = walk(cell, next, step, length, [&](Place passed) {
                    lowest = std::min(lowest, passed);
                    ++inner;
                    // The other end marks the same cells, and nothing reads them until every
                    // branch is traced.
                    std::atomic_ref<Word>(WordOf(visited_, passed))
                        .fetch_or(BitOf(passed), std::memory_order_relaxed);
                });
                const std::uint32_t to = nodeOf_[portNumber(last)];
                // A line back to the same node is kept from its end that is traced first here,
                // as tracing in turn keeps it; its other end is then passed over.
                if (to < id)
                    continue;
                if (to == id)
                    chunk.returns.push_back({last, (step + 4) % 8});
            }
            chunk.followed += inner;
            firstPlace = lowest;
            if (endCount_[id] == 2)
                chunk.leavingTwoEnds.push_back({places_.pixel(cell), places_.pixel(last)});
            chunk.branches.push_back({id, portNumber(last), length});
        }
    }

    // Only their cells could be counted beforehand, so the nodes are listed at their size once
    // all are found, and once what tracing needed is gone.
    void listNodes() {
        visited_ = BitGrid(0, 0);
        const bool allCells = paths_ == PathCells::All;
        Reserve(graph_.nodes, endCount_.size());
        for (std::uint32_t id = 0; id < endCount_.size(); ++id)
            graph_.nodes.push_back(allCells ? SkeletonNode{NodeKind::Junction, 0, starts_[id],
                                                           starts_[id + 1] - starts_[id]}
                                            : SkeletonNode{NodeKind::Junction, 0, id, 1});
        starts_ = std::vector<std::uint32_t>();
    }

    // Follows cells with two neighbours from first, one step from start, until it comes to a
    // node or back to start, and returns where. Appends each cell but that last one to the
    // pixels where all are listed, marks it visited and lowers firstPlace to its place.
    Place follow(Place start, Place first, int direction, double& length, Place& firstPlace) {
        return walk(start, first, direction, length, [&](Place cell) {
            if (paths_ == PathCells::All)
                graph_.pathPixels.push_back(places_.pixel(cell));
            firstPlace = std::min(firstPlace, cell);
            ++followedCells_;
            WordOf(visited_, cell) |= BitOf(cell);
        });
    }

    // Steps from first, reached from start in `direction`, along cells with two neighbours until
    // a node or start again, calling passed(cell) for each cell on the way; returns where it
    // stops, with the length added and `direction` the last step's.
    template <typename Passed>
    Place walk(Place start, Place first, int& direction, double& length, Passed passed) const {
        Place cell = first;
        length += StepLength(direction);
        for (unsigned around = RingOf(grid_, cell); CountInRing(around) == 2 && cell != start;
             around = RingOf(grid_, cell)) {
            passed(cell);
            // Onwards is the neighbour that is not the one we came from.
            const unsigned back = 1u << ((direction + 4) % 8);
            direction = std::countr_zero(around & ~back);
            cell = places_.step(cell, direction);
            length += StepLength(direction);
        }
        return cell;
    }

    // The neighbours of a port that its branches leave by: touching junction cells are one node.
    unsigned waysOut(Place port, bool junction) const {
        const unsigned around = RingOf(grid_, port);
        return junction ? around & ~RingOf(junctions_, port) : around;
    }

    // The branches leaving a port of node id that were not found from their other end, lowering
    // firstPlace to the place of their first inner cell.
    void traceFrom(std::uint32_t id, Place cell, bool junction, Place& firstPlace) {
        for (unsigned around = waysOut(cell, junction); around != 0; around &= around - 1) {
            const int direction = std::countr_zero(around);
            const Place next = places_.step(cell, direction);
            // A line already followed from its other end arrived here; two touching nodes are
            // joined by a branch without inner cells, found from both sides, kept once.
            if (isNodeCell(next) ? next < cell : IsSet(visited_, next))
                continue;
            SkeletonPath branch{0, id};
            branch.firstPixel = graph_.pathPixels.size();
            if (paths_ == PathCells::All)
                graph_.pathPixels.push_back(places_.pixel(cell));
            const Place last = follow(cell, next, direction, branch.length, firstPlace);
            // The node it arrives at may be found later; until all are, its port stands for it.
            branch.to = portNumber(last);
            if (paths_ == PathCells::CycleStarts) {
                if (endCount_[id] == 2)
                    leavingTwoEnds_.push_back({places_.pixel(cell), places_.pixel(last)});
                measured_.push_back({id, branch.to, branch.length});
                continue;
            }
            graph_.pathPixels.push_back(places_.pixel(last));
            branch.pixelCount =
                static_cast<std::uint32_t>(graph_.pathPixels.size() - branch.firstPixel);
            graph_.branches.push_back(branch);
        }
    }

    // The cell of a port of a node with two ends.
    Pixel twoEndPort(std::uint32_t port) const {
        return places_.pixel(std::lower_bound(twoEndPorts_.begin(), twoEndPorts_.end(), port,
                                              [](const auto& entry, std::uint32_t number) {
                                                  return entry.first < number;
                                              })
                                 ->second);
    }

    // With every node found, each branch's port becomes its node. Measuring puts aside as paths
    // the branches that joins replace, those at a node with two ends, with the cells where they
    // meet their nodes; where one leaves a node without two ends is no join's, so that node's
    // first cell stands in for it.
    void resolveArrivals() {
        for (SkeletonPath& branch : graph_.branches)
            branch.to = nodeOf_[branch.to];
        if (paths_ == PathCells::CycleStarts) {
            std::sort(twoEndPorts_.begin(), twoEndPorts_.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            std::size_t kept = 0, leaving = 0;
            for (MeasuredBranch branch : measured_) {
                const std::uint32_t port = branch.to;
                branch.to = nodeOf_[port];
                std::array<Pixel, 2> ends;
                if (endCount_[branch.from] == 2)
                    ends = leavingTwoEnds_[leaving++];
                else if (endCount_[branch.to] == 2)
                    ends = {graph_.nodePixels[branch.from], twoEndPort(port)};
                else {
                    measured_[kept++] = branch;
                    continue;
                }
                graph_.branches.push_back(
                    {0, branch.from, branch.to, 2, graph_.pathPixels.size(), branch.length});
                graph_.pathPixels.insert(graph_.pathPixels.end(), ends.begin(), ends.end());
            }
            measured_.resize(kept);
            twoEndPorts_ = {};
            leavingTwoEnds_ = {};
        }
        cells_ = std::vector<Place>();
        tracedBranches_ = graph_.branches.size();
        tracedBranchPixels_ = graph_.pathPixels.size();
        // Only where branches arrive was the node of a port looked up.
        nodeOf_.reset();
        portsBefore_.reset();
        portsInGroupBefore_.reset();
        ports_ = BitGrid(0, 0);
    }

    // Cells inside lines that no branch went through run round without a node.
    void traceCycles() {
        if (followedCells_ == lineCells_)
            return;
        for (int y = 0; y < grid_.height(); ++y) {
            sortRow(y);
            for (int w = 0; w < grid_.wordsPerRow(); ++w) {
                const std::size_t i = grid_.wordIndex(y, w);
                if (grid_.words()[i] == 0)
                    continue;
                for (Word bits = rowLines_[static_cast<std::size_t>(w)] & ~visited_.words()[i];
                     bits != 0; bits &= bits - 1) {
                    const int bit = std::countr_zero(bits);
                    if ((visited_.words()[i] >> bit) & 1u)
                        continue;
                    const Place start{i * BitGrid::kBitsPerWord + static_cast<std::size_t>(bit)};
                    SkeletonPath cycle{0};
                    cycle.firstPixel = graph_.pathPixels.size();
                    graph_.pathPixels.push_back(places_.pixel(start));
                    WordOf(visited_, start) |= BitOf(start);
                    const int direction = std::countr_zero(RingOf(grid_, start));
                    // The start is the cycle's first cell in reading order.
                    Place unused = start;
                    ++followedCells_;
                    follow(start, places_.step(start, direction), direction, cycle.length, unused);
                    cycle.pixelCount =
                        static_cast<std::uint32_t>(graph_.pathPixels.size() - cycle.firstPixel);
                    graph_.cycles.push_back(cycle);
                }
            }
        }
        tracedCycles_ = graph_.cycles.size();
    }

    // Pieces are numbered in the reading order of their first cell: a piece with nodes is
    // found by joining the nodes of each branch, and its first cell is one of its nodes' or
    // branches' cells; a cycle starts at its first cell; a dot is a piece of its own.
    void numberComponents() {
        std::vector<SkeletonNode>& nodes = graph_.nodes;
        std::vector<std::uint32_t> root(nodes.size());
        std::iota(root.begin(), root.end(), 0u);
        const auto find = [&](std::uint32_t node) {
            while (root[node] != node)
                node = root[node] = root[root[node]];
            return node;
        };
        const auto join = [&](std::uint32_t from, std::uint32_t to) {
            const std::uint32_t a = find(from), b = find(to);
            root[std::max(a, b)] = std::min(a, b);
        };
        for (const SkeletonPath& branch : graph_.branches)
            join(branch.from, branch.to);
        for (const MeasuredBranch& branch : measured_)
            join(branch.from, branch.to);
        enum class Kind : std::uint8_t { Nodes, Cycle, Dot };
        struct Piece {
            std::uint64_t first;
            Kind kind;
            std::uint32_t index; // of the root node or of the cycle
        };
        // Nodes are numbered in the reading order of their first cell and a piece's root is its
        // lowest-numbered node, so only inner cells of branches can come before the root's.
        std::vector<Piece> pieces;
        for (std::uint32_t id = 0; id < nodes.size(); ++id)
            if (root[id] == id)
                pieces.push_back({places_.of(graph_.position(nodes[id])).bit, Kind::Nodes, id});
        for (const auto& [id, place] : firstBefore_) {
            Piece& piece = *std::lower_bound(
                pieces.begin(), pieces.end(), find(id),
                [](const Piece& listed, std::uint32_t node) { return listed.index < node; });
            piece.first = std::min(piece.first, place);
        }
        firstBefore_ = {};
        for (std::uint32_t i = 0; i < graph_.cycles.size(); ++i)
            pieces.push_back(
                {places_.of(graph_.pathPixels[graph_.cycles[i].firstPixel]).bit, Kind::Cycle, i});
        for (const Pixel dot : dots_)
            pieces.push_back({places_.of(dot).bit, Kind::Dot, 0});
        if (pieces.size() >= kNone)
            throw std::length_error("too many skeleton cells to analyse");
        std::sort(pieces.begin(), pieces.end(),
                  [](const Piece& a, const Piece& b) { return a.first < b.first; });
        for (std::uint32_t number = 0; number < pieces.size(); ++number) {
            const Piece& piece = pieces[number];
            if (piece.kind == Kind::Nodes)
                nodes[piece.index].component = number;
            else if (piece.kind == Kind::Cycle)
                graph_.cycles[piece.index].component = number;
        }
        for (std::uint32_t id = 0; id < nodes.size(); ++id)
            nodes[id].component = nodes[find(id)].component;
        graph_.components = static_cast<std::uint32_t>(pieces.size());
    }

    TwoEnds* twoEndsOf(std::uint32_t node) {
        const auto found = std::lower_bound(
            twoEnds_.begin(), twoEnds_.end(), node,
            [](const TwoEnds& entry, std::uint32_t id) { return entry.node < id; });
        return found != twoEnds_.end() && found->node == node ? &*found : nullptr;
    }

    // Where a merged node has only two branch ends, as a thick bend can leave, the branches
    // are one line through it; a loop on such a node alone is a cycle. Such nodes are few, so
    // only they list their branches.
    void joinNodesWithTwoEnds() {
        for (std::uint32_t id = 0; id < graph_.nodes.size(); ++id)
            if (endCount_[id] == 2)
                twoEnds_.push_back({id, {kNone, kNone}});
        if (twoEnds_.empty())
            return;
        for (std::uint32_t id = 0; id < graph_.branches.size(); ++id)
            for (const std::uint32_t node : {graph_.branches[id].from, graph_.branches[id].to})
                if (TwoEnds* at = twoEndsOf(node))
                    at->branches[at->branches[0] == kNone ? 0 : 1] = id;
        replaced_.assign(tracedBranches_, false);
        BitGrid reached(grid_.width(), grid_.height());
        for (std::size_t i = 0; i < twoEnds_.size(); ++i)
            joinAt(twoEnds_[i], reached);
    }

    // Branches joins made are numbered on from those traced, and keep their pixels apart.
    SkeletonPath& branchAt(std::uint32_t id) {
        return id < tracedBranches_ ? graph_.branches[id] : joined_[id - tracedBranches_];
    }

    // The pixels of a branch read away from node.
    std::vector<Pixel> leaving(std::uint32_t id, std::uint32_t node) {
        const SkeletonPath& branch = branchAt(id);
        const Pixel* first =
            (id < tracedBranches_ ? graph_.pathPixels : joinedPixels_).data() + branch.firstPixel;
        std::vector<Pixel> pixels(first, first + branch.pixelCount);
        if (branch.from != node)
            std::reverse(pixels.begin(), pixels.end());
        return pixels;
    }

    // Where the pixels of a joined path start in joinedPixels_.
    std::size_t append(const std::vector<Pixel>& pixels) {
        const std::size_t first = joinedPixels_.size();
        joinedPixels_.insert(joinedPixels_.end(), pixels.begin(), pixels.end());
        return first;
    }

    // The cells strictly between two cells of a junction on a shortest way through it, and that
    // way's length: breadth first over its cells, each reached from the first listed next to it.
    std::pair<std::vector<Pixel>, double> wayThrough(Pixel from, Pixel to, BitGrid& reached) const {
        std::vector<Reached> way{{from, 0}};
        WordOf(reached, from) |= BitOf(from);
        constexpr std::size_t kNotYet = SIZE_MAX;
        std::size_t goal = from == to ? 0 : kNotYet;
        for (std::size_t next = 0; next < way.size() && goal == kNotYet; ++next) {
            const Pixel cell = way[next].cell;
            for (unsigned around = RingOf(junctions_, cell) & ~RingOf(reached, cell); around != 0;
                 around &= around - 1) {
                const Pixel neighbour = Step(cell, std::countr_zero(around));
                WordOf(reached, neighbour) |= BitOf(neighbour);
                if (neighbour == to)
                    goal = way.size();
                way.push_back({neighbour, next});
            }
        }
        std::vector<Pixel> between;
        double length = 0;
        for (std::size_t i = goal; i != 0; i = way[i].from) {
            const Pixel here = way[i].cell, before = way[way[i].from].cell;
            length += here.x != before.x && here.y != before.y ? kDiagonalStep : 1.0;
            if (i != goal)
                between.push_back(here);
        }
        // All unset again, so each way costs only the cells it reaches.
        for (const Reached& step : way)
            WordOf(reached, step.cell) &= ~BitOf(step.cell);
        std::reverse(between.begin(), between.end());
        return {std::move(between), length};
    }

    void joinAt(TwoEnds& at, BitGrid& reached) {
        const std::uint32_t id = at.node, a = at.branches[0], b = at.branches[1];
        endCount_[id] = 0;
        replaced_[a] = replaced_[b] = true;
        std::vector<Pixel> pixels = leaving(a, id);
        if (a == b) {
            auto [between, length] = wayThrough(pixels.back(), pixels.front(), reached);
            if (pixels.back() == pixels.front())
                pixels.pop_back();
            pixels.insert(pixels.end(), between.begin(), between.end());
            SkeletonPath cycle{graph_.nodes[id].component};
            cycle.length = branchAt(a).length + length;
            cycle.firstPixel = append(pixels);
            cycle.pixelCount = static_cast<std::uint32_t>(pixels.size());
            graph_.cycles.push_back(cycle);
            return;
        }
        std::reverse(pixels.begin(), pixels.end());
        const std::vector<Pixel> rest = leaving(b, id);
        auto [between, length] = wayThrough(pixels.back(), rest.front(), reached);
        length += branchAt(a).length + branchAt(b).length;
        if (pixels.back() == rest.front())
            pixels.pop_back();
        pixels.insert(pixels.end(), between.begin(), between.end());
        pixels.insert(pixels.end(), rest.begin(), rest.end());
        const SkeletonPath& first = branchAt(a);
        const SkeletonPath& second = branchAt(b);
        const std::uint32_t from = first.from == id ? first.to : first.from;
        const std::uint32_t to = second.from == id ? second.to : second.from;
        const auto joined = static_cast<std::uint32_t>(tracedBranches_ + joined_.size());
        for (const std::uint32_t end : {from, to})
            if (TwoEnds* other = twoEndsOf(end))
                *std::find_if(other->branches.begin(), other->branches.end(),
                              [&](std::uint32_t branch) { return branch == a || branch == b; }) =
                    joined;
        SkeletonPath path{0, from, to};
        path.length = length;
        path.firstPixel = append(pixels);
        path.pixelCount = static_cast<std::uint32_t>(pixels.size());
        joined_.push_back(path);
        replaced_.push_back(false);
    }

    // Drops the nodes whose branches were joined, in place, numbering the rest afresh; a node
    // is an end point where one branch ends.
    std::vector<std::uint32_t> keepNodesWithEnds() {
        std::vector<SkeletonNode>& nodes = graph_.nodes;
        std::vector<std::uint32_t> number(nodes.size(), kNone);
        std::uint32_t kept = 0, pixels = 0;
        for (std::uint32_t id = 0; id < nodes.size(); ++id) {
            const SkeletonNode node = nodes[id];
            if (endCount_[id] == 0)
                continue;
            const auto from =
                graph_.nodePixels.begin() + static_cast<std::ptrdiff_t>(node.firstPixel);
            if (node.firstPixel != pixels)
                std::copy(from, from + static_cast<std::ptrdiff_t>(node.pixelCount),
                          graph_.nodePixels.begin() + static_cast<std::ptrdiff_t>(pixels));
            number[id] = kept;
            nodes[kept++] = {endCount_[id] == 1 ? NodeKind::EndPoint : NodeKind::Junction,
                             node.component, pixels, node.pixelCount};
            pixels += node.pixelCount;
        }
        nodes.resize(kept);
        graph_.nodePixels.resize(pixels);
        return number;
    }

    // Packs the branches joins left, then those they made, then the cycles, with their pixels in
    // that order, into the room findNodes reserved. The traced branches only move down; the
    // cycles traced after them are copied out first, as joined branches take their place.
    void packPaths() {
        std::vector<Pixel>& pixels = graph_.pathPixels;
        const auto traced = static_cast<std::ptrdiff_t>(tracedBranchPixels_);
        const std::vector<Pixel> tracedCycles(pixels.begin() + traced, pixels.end());
        std::size_t kept = 0, size = 0;
        for (std::uint32_t id = 0; id < tracedBranches_; ++id) {
            SkeletonPath branch = graph_.branches[id];
            if (replaced_[id])
                continue;
            const auto from = pixels.begin() + static_cast<std::ptrdiff_t>(branch.firstPixel);
            if (branch.firstPixel != size)
                std::copy(from, from + static_cast<std::ptrdiff_t>(branch.pixelCount),
                          pixels.begin() + static_cast<std::ptrdiff_t>(size));
            branch.firstPixel = size;
            size += branch.pixelCount;
            graph_.branches[kept++] = branch;
        }
        graph_.branches.resize(kept);
        pixels.resize(size);
        const auto move = [&](SkeletonPath& path, const std::vector<Pixel>& from,
                              std::size_t offset) {
            const auto first = from.begin() + static_cast<std::ptrdiff_t>(path.firstPixel - offset);
            path.firstPixel = pixels.size();
            pixels.insert(pixels.end(), first,
                          first + static_cast<std::ptrdiff_t>(path.pixelCount));
        };
        for (std::size_t i = 0; i < joined_.size(); ++i)
            if (!replaced_[tracedBranches_ + i]) {
                move(joined_[i], joinedPixels_, 0);
                graph_.branches.push_back(joined_[i]);
            }
        for (std::size_t i = 0; i < graph_.cycles.size(); ++i)
            if (i < tracedCycles_)
                move(graph_.cycles[i], tracedCycles, tracedBranchPixels_);
            else
                move(graph_.cycles[i], joinedPixels_, 0);
    }

    void finish() {
        if (!replaced_.empty())
            packPaths();
        const std::vector<std::uint32_t> number = keepNodesWithEnds();
        for (SkeletonPath& branch : graph_.branches) {
            branch.from = number[branch.from];
            branch.to = number[branch.to];
            branch.component = graph_.nodes[branch.from].component;
        }
        for (MeasuredBranch& branch : measured_) {
            branch.from = number[branch.from];
            branch.to = number[branch.to];
        }
    }

    // Measured branches end with those joins made, all that is left of the traced ones put
    // aside; each cycle keeps only its first cell. The cycles come last, so each cell moves down.
    void keepCycleStartsOnly() {
        for (const SkeletonPath& branch : graph_.branches)
            measured_.push_back({branch.from, branch.to, branch.length});
        graph_.branches = std::vector<SkeletonPath>();
        std::vector<Pixel>& pixels = graph_.pathPixels;
        for (std::size_t i = 0; i < graph_.cycles.size(); ++i) {
            SkeletonPath& cycle = graph_.cycles[i];
            pixels[i] = pixels[cycle.firstPixel];
            cycle.firstPixel = i;
            cycle.pixelCount = 1;
        }
        pixels.resize(graph_.cycles.size());
        pixels.shrink_to_fit();
    }

    const BitGrid& grid_;
    PathCells paths_;
    ThreadTeam* team_;  // for measuring, or none
    BitGrid junctions_; // cells with three or more neighbours
    // End points, and junction cells next to a cell outside junctions; until branches are traced.
    BitGrid ports_;
    // Junction cells already in a node, and cells inside lines already in a branch or cycle;
    // until cycles are traced.
    BitGrid visited_;
    const AnalysisKernels& kernels_;
    std::vector<Word> rowEnds_, rowLines_, rowJunctions_; // of the row sortRow last sorted
    Places places_;
    // Per group of words of a row, how many ports come before it in reading order, and per word
    // how many come before it in its group: a dense skeleton looks up a port for each cell of
    // its nodes and each branch, and counting the ports of the words before it costs more than
    // the pages of a byte per word. And per port, its node, while branches are traced.
    std::unique_ptr<std::uint32_t[]> portsBefore_;
    std::unique_ptr<std::uint8_t[]> portsInGroupBefore_;
    std::unique_ptr<std::uint32_t[]> nodeOf_;
    std::uint32_t nodeCellCount_ = 0;
    std::uint32_t portCount_ = 0;
    std::size_t nodeBound_ = 0;     // end points and junction cells without any before them
    std::size_t lineCells_ = 0;     // cells with two neighbours
    std::size_t followedCells_ = 0; // of them, those in a branch or cycle so far
    // Nodes with a branch traced from them whose inner cells start before the node in reading
    // order, and the place of the first of those.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> firstBefore_;
    // Where each node's cells start among all nodes', and where they end; with all cells only.
    std::vector<std::uint32_t> starts_;
    std::vector<Pixel> dots_;
    std::vector<Place> cells_; // of the node being found or traced
    SkeletonGraph graph_;
    std::size_t tracedBranches_ = 0;
    std::size_t tracedBranchPixels_ = 0;
    std::size_t tracedCycles_ = 0;
    // Per node, the branch ends meeting it, a loop twice: up to kManyEnds, as only whether there
    // are none, one, two or more tells what it is.
    std::vector<std::uint8_t> endCount_;
    std::vector<TwoEnds> twoEnds_; // by node
    std::vector<bool> replaced_;   // per branch, by a join
    std::vector<SkeletonPath> joined_;
    std::vector<Pixel> joinedPixels_; // of the branches and cycles joins made
    // Measuring's branches in the order they were traced, each arriving at a port until every
    // node is found; then only those that no join replaces.
    std::vector<MeasuredBranch> measured_;
    // While nodes are found, for measuring: the ports of nodes with two ends, by number, and
    // where each branch leaving such a node starts and ends.
    std::vector<std::pair<std::uint32_t, Place>> twoEndPorts_;
    std::vector<std::array<Pixel, 2>> leavingTwoEnds_;
};

} // namespace

SkeletonGraph BuildSkeletonGraph(const BitGrid& minimal) {
    return GraphBuilder(minimal, PathCells::All).graph();
}

MeasuredGraph MeasureSkeletonGraph(const BitGrid& minimal, int threads) {
    ThreadTeam team(threads);
    return MeasureSkeletonGraph(minimal, team);
}

MeasuredGraph MeasureSkeletonGraph(const BitGrid& minimal, ThreadTeam& team) {
    return GraphBuilder(minimal, PathCells::CycleStarts, &team).measured();
}

MeasuredGraph MeasuredGraphOf(SkeletonGraph graph) {
    MeasuredGraph measured{
        graph.components, std::move(graph.nodes), {}, std::move(graph.cycles), {}, {}};
    measured.branches.reserve(graph.branches.size());
    for (const SkeletonPath& branch : graph.branches)
        measured.branches.push_back({branch.from, branch.to, branch.length});
    graph.branches = std::vector<SkeletonPath>();
    measured.nodePixels.reserve(measured.nodes.size());
    for (std::uint32_t i = 0; i < measured.nodes.size(); ++i) {
        measured.nodePixels.push_back(graph.nodePixels[measured.nodes[i].firstPixel]);
        measured.nodes[i].firstPixel = i;
        measured.nodes[i].pixelCount = 1;
    }
    measured.cycleStarts.reserve(measured.cycles.size());
    for (std::size_t i = 0; i < measured.cycles.size(); ++i) {
        SkeletonPath& cycle = measured.cycles[i];
        measured.cycleStarts.push_back(graph.pathPixels[cycle.firstPixel]);
        cycle.firstPixel = i;
        cycle.pixelCount = 1;
    }
    return measured;
}

namespace {

// Every node has a branch, so a piece with nodes is one whose nodes are listed.
template <typename Branch>
SkeletonFigures FiguresOfPaths(std::uint32_t components, std::span<const SkeletonNode> nodes,
                               std::span<const Branch> branches,
                               std::span<const SkeletonPath> cycles) {
    SkeletonFigures figures;
    figures.components = components;
    for (const SkeletonNode& node : nodes)
        ++(node.kind == NodeKind::EndPoint ? figures.endPoints : figures.junctions);
    figures.branches = branches.size();
    figures.isolatedLoops = cycles.size();
    std::vector<bool> withNodes(components, false);
    std::size_t piecesWithNodes = 0;
    for (const SkeletonNode& node : nodes)
        if (!withNodes[node.component]) {
            withNodes[node.component] = true;
            ++piecesWithNodes;
        }
    figures.loops = figures.branches + piecesWithNodes + figures.isolatedLoops - nodes.size();
    for (const Branch& branch : branches)
        figures.length += branch.length;
    for (const SkeletonPath& cycle : cycles)
        figures.length += cycle.length;
    return figures;
}

} // namespace

SkeletonFigures FiguresOf(const SkeletonGraph& graph) {
    return FiguresOf(graph.components, graph.nodes, graph.branches, graph.cycles);
}

SkeletonFigures FiguresOf(const MeasuredGraph& graph) {
    return FiguresOfPaths<MeasuredBranch>(graph.components, graph.nodes, graph.branches,
                                          graph.cycles);
}

SkeletonFigures FiguresOf(std::uint32_t components, std::span<const SkeletonNode> nodes,
                          std::span<const SkeletonPath> branches,
                          std::span<const SkeletonPath> cycles) {
    return FiguresOfPaths(components, nodes, branches, cycles);
}

} // namespace skel
