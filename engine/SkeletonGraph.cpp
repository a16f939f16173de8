#include "SkeletonGraph.h"

#include "NeighbourWords.h"
#include "Neighbourhood.h"
#include "ThinningRule.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace skel {
namespace {

using Word = BitGrid::Word;
constexpr std::uint32_t kNone = UINT32_MAX;

// The cells of a word by their count of neighbours, all 64 at once.
struct Degrees {
    Word none; // a lone dot
    Word one;  // an end point
    Word two;  // inside a line
    Word more; // part of a junction
};

// Adds three words column by column into the low and high bit of each column's sum.
void AddThree(Word a, Word b, Word c, Word& low, Word& high) {
    const Word ab = a ^ b;
    low = ab ^ c;
    high = (a & b) | (ab & c);
}

// Word i must be inside the grid.
Degrees DegreesAt(const BitGrid& grid, std::size_t i) {
    const NeighbourWords n = NeighbourWordsAt(grid, i);
    Word low1, high1, low2, high2, low3, high3;
    AddThree(n.west, n.southWest, n.south, low1, high1);
    AddThree(n.southEast, n.east, n.northEast, low2, high2);
    AddThree(low1, low2, n.north, low3, high3);
    const Word ones = low3 ^ n.northWest;
    // Four words of twos; add them up to the twos bit and whether four or more are set.
    Word twosLow, twosHigh;
    AddThree(high1, high2, high3, twosLow, twosHigh);
    const Word lastTwo = low3 & n.northWest;
    const Word twos = twosLow ^ lastTwo;
    const Word fourOrMore = twosHigh | (twosLow & lastTwo);
    const Word self = grid.words()[i];
    const Word none = self & ~(ones | twos | fourOrMore);
    const Word one = self & ones & ~twos & ~fourOrMore;
    const Word two = self & ~ones & twos & ~fourOrMore;
    return {none, one, two, self & ~(none | one | two)};
}

// Reading order.
std::uint64_t PlaceOf(Pixel cell) {
    return static_cast<std::uint64_t>(cell.y) << 32 | static_cast<std::uint32_t>(cell.x);
}

// A span of a shared vector of cells or pixels.
struct Span {
    std::size_t first = 0;
    std::size_t count = 0;
};

// Only end point and junction cells, a small part of a skeleton, are numbered and looked up;
// lines are followed through the grid alone, so the memory the graph needs beyond its own
// pixels follows its nodes.
class GraphBuilder {
public:
    explicit GraphBuilder(const BitGrid& grid) : grid_(grid) {}

    SkeletonGraph build() {
        findNodeCells();
        linkRows();
        findNodes();
        traceBranches();
        traceCycles();
        numberComponents();
        listBranchEnds();
        for (std::uint32_t id = 0; id < nodes_.size(); ++id)
            if (nodes_[id].ends == 2)
                joinAt(id);
        return compacted();
    }

private:
    struct RawNode {
        std::uint32_t component;
        Span cells;       // into nodeCells_
        Span endsSpan;    // into ends_
        std::size_t ends; // branch ends still meeting here, a loop counting twice
    };
    struct RawBranch {
        std::uint32_t from, to;
        double length;
        Span pixels; // into pixels_
        bool alive = true;
    };
    // The last cell of a line followed and the direction of the step onto it.
    struct Arrival {
        Pixel cell;
        int direction;
    };

    static Pixel Step(Pixel cell, int direction) {
        return {cell.x + kStepX[direction], cell.y + kStepY[direction]};
    }

    unsigned ring(Pixel cell) const { return Neighbourhood(grid_, cell.x, cell.y); }

    // The first node cell of row y at or right of x, or the row's end. Branch-free, as the rows
    // of a tangle hold many.
    std::uint32_t firstNodeCellFrom(int x, int y) const {
        const std::uint32_t rowFirst = rowStarts_[static_cast<std::size_t>(y)];
        std::uint32_t count = rowStarts_[static_cast<std::size_t>(y) + 1] - rowFirst;
        if (count == 0)
            return rowFirst;
        const Pixel* first = nodeCellPlaces_.data() + rowFirst;
        while (count > 1) {
            const std::uint32_t half = count / 2;
            first += first[half].x < x ? half : 0;
            count -= half;
        }
        return static_cast<std::uint32_t>(first - nodeCellPlaces_.data()) + (first->x < x ? 1 : 0);
    }

    // The number of a node cell, or kNone for any other cell.
    std::uint32_t nodeCellAt(Pixel cell) const {
        const std::uint32_t found = firstNodeCellFrom(cell.x, cell.y);
        return found < rowStarts_[static_cast<std::size_t>(cell.y) + 1] &&
                       nodeCellPlaces_[found].x == cell.x
                   ? found
                   : kNone;
    }

    // The numbers of the node cells next to node cell number by direction, kNone where there
    // is none.
    std::array<std::uint32_t, 8> nodeCellsAround(std::uint32_t number) const {
        std::array<std::uint32_t, 8> around;
        around.fill(kNone);
        const Pixel cell = nodeCellPlaces_[number];
        const auto at = [&](std::uint32_t other, int y) {
            return other < nodeCellPlaces_.size() && nodeCellPlaces_[other].y == y &&
                   nodeCellPlaces_[other].x <= cell.x + 1;
        };
        if (number > 0 && nodeCellPlaces_[number - 1] == Pixel{cell.x - 1, cell.y})
            around[0] = number - 1;
        if (at(number + 1, cell.y))
            around[4] = number + 1;
        for (std::uint32_t other = above_[number]; at(other, cell.y - 1); ++other)
            around[static_cast<std::size_t>(7 - (nodeCellPlaces_[other].x - cell.x + 1))] = other;
        for (std::uint32_t other = below_[number]; at(other, cell.y + 1); ++other)
            around[static_cast<std::size_t>(1 + nodeCellPlaces_[other].x - cell.x + 1)] = other;
        return around;
    }

    // Links each node cell to the first in the rows above and below from the column to its
    // left on, going through every two rows side by side.
    void linkRows() {
        above_.resize(nodeCellPlaces_.size());
        below_.resize(nodeCellPlaces_.size());
        const auto link = [&](std::size_t row, std::size_t otherRow,
                              std::vector<std::uint32_t>& to) {
            std::uint32_t other = rowStarts_[otherRow];
            for (std::uint32_t i = rowStarts_[row]; i < rowStarts_[row + 1]; ++i) {
                while (other < rowStarts_[otherRow + 1] &&
                       nodeCellPlaces_[other].x < nodeCellPlaces_[i].x - 1)
                    ++other;
                to[i] = other;
            }
        };
        const auto height = static_cast<std::size_t>(grid_.height());
        for (std::size_t row = 0; row < height; ++row) {
            // The first and last rows link to their own, which nodeCellsAround tells apart.
            link(row, row > 0 ? row - 1 : row, above_);
            link(row, row + 1 < height ? row + 1 : row, below_);
        }
    }

    // Numbers the end point and junction cells in reading order, counts the cells inside lines
    // and lists the lone dots, classifying whole words at once.
    void findNodeCells() {
        rowStarts_.reserve(static_cast<std::size_t>(grid_.height()) + 1);
        for (int y = 0; y < grid_.height(); ++y) {
            rowStarts_.push_back(static_cast<std::uint32_t>(nodeCellPlaces_.size()));
            const std::size_t rowFirst = grid_.wordIndex(y, 0);
            for (int w = 0; w < grid_.wordsPerRow(); ++w) {
                const std::size_t i = rowFirst + static_cast<std::size_t>(w);
                if (grid_.words()[i] == 0)
                    continue;
                const Degrees degrees = DegreesAt(grid_, i);
                lineCells_ += static_cast<std::size_t>(CountCells(degrees.two));
                const int left = w * BitGrid::kBitsPerWord;
                for (Word bits = degrees.one | degrees.more; bits != 0; bits &= bits - 1) {
                    const int bit = std::countr_zero(bits);
                    nodeCellPlaces_.push_back({left + bit, y});
                    junction_.push_back(static_cast<std::uint8_t>((degrees.more >> bit) & 1u));
                }
                for (Word bits = degrees.none; bits != 0; bits &= bits - 1)
                    dots_.push_back({left + std::countr_zero(bits), y});
            }
            if (nodeCellPlaces_.size() >= kNone)
                throw std::length_error("too many skeleton cells to analyse");
        }
        rowStarts_.push_back(static_cast<std::uint32_t>(nodeCellPlaces_.size()));
        nodeOf_.assign(nodeCellPlaces_.size(), kNone);
        arrived_.assign(nodeCellPlaces_.size(), 0);
        // A branch holds its inner cells and a node cell at either end: seldom more than two
        // such per node cell.
        pixels_.reserve(lineCells_ + 2 * nodeCellPlaces_.size());
    }

    // End points, and junctions grown over every touching cell with three or more neighbours.
    void findNodes() {
        for (std::uint32_t start = 0; start < nodeCellPlaces_.size(); ++start) {
            if (nodeOf_[start] != kNone)
                continue;
            const auto id = static_cast<std::uint32_t>(nodes_.size());
            const std::size_t first = nodeCells_.size();
            nodeOf_[start] = id;
            nodeCells_.push_back(start);
            if (junction_[start])
                for (std::size_t next = first; next < nodeCells_.size(); ++next) {
                    for (const std::uint32_t neighbour : nodeCellsAround(nodeCells_[next]))
                        if (neighbour != kNone && nodeOf_[neighbour] == kNone &&
                            junction_[neighbour]) {
                            nodeOf_[neighbour] = id;
                            nodeCells_.push_back(neighbour);
                        }
                }
            nodes_.push_back({0, {first, nodeCells_.size() - first}, {}, 0});
        }
    }

    // Follows cells with two neighbours from first, one step from start, until it comes to a
    // node or back to start. Appends each cell but the last to pixels_.
    Arrival follow(Pixel start, Pixel first, int direction, double& length) {
        Pixel cell = first;
        length += StepLength(direction);
        for (unsigned around = ring(cell); CountInRing(around) == 2 && !(cell == start);
             around = ring(cell)) {
            pixels_.push_back(cell);
            // Onwards is the neighbour that is not the one we came from.
            const unsigned back = 1u << ((direction + 4) % 8);
            direction = std::countr_zero(around & ~back);
            cell = Step(cell, direction);
            length += StepLength(direction);
        }
        return {cell, direction};
    }

    void traceBranches() {
        for (std::uint32_t id = 0; id < nodes_.size(); ++id) {
            const Span span = nodes_[id].cells;
            for (std::size_t i = span.first; i < span.first + span.count; ++i) {
                const std::uint32_t number = nodeCells_[i];
                const Pixel cell = nodeCellPlaces_[number];
                const std::array<std::uint32_t, 8> nodeCellsNext = nodeCellsAround(number);
                for (unsigned around = ring(cell); around != 0; around &= around - 1) {
                    const int direction = std::countr_zero(around);
                    const Pixel next = Step(cell, direction);
                    const std::uint32_t nextCell =
                        nodeCellsNext[static_cast<std::size_t>(direction)];
                    // A line already followed from its other end arrived here; two touching
                    // nodes are joined by a branch without inner cells, found from both sides,
                    // kept once.
                    if (nextCell == kNone
                            ? ((arrived_[number] >> direction) & 1u) != 0
                            : nodeOf_[nextCell] == id || PlaceOf(next) < PlaceOf(cell))
                        continue;
                    RawBranch branch{id, kNone, 0, {pixels_.size(), 0}};
                    pixels_.push_back(cell);
                    const Arrival arrival = follow(cell, next, direction, branch.length);
                    pixels_.push_back(arrival.cell);
                    const std::uint32_t last = nodeCellAt(arrival.cell);
                    arrived_[last] |=
                        static_cast<std::uint8_t>(1u << ((arrival.direction + 4) % 8));
                    branch.to = nodeOf_[last];
                    branch.pixels.count = pixels_.size() - branch.pixels.first;
                    branches_.push_back(branch);
                }
            }
        }
        tracedBranchPixels_ = pixels_.size();
    }

    // Cells inside lines that no branch went through run round without a node. Rare, so only
    // then are the cells gone through marked, on a grid of their own.
    void traceCycles() {
        if (pixels_.size() - 2 * branches_.size() == lineCells_)
            return;
        BitGrid traced(grid_.width(), grid_.height());
        const auto mark = [&](Span span) {
            for (std::size_t i = span.first; i < span.first + span.count; ++i)
                traced.set(pixels_[i].x, pixels_[i].y, true);
        };
        for (const RawBranch& branch : branches_)
            mark(branch.pixels);
        for (int y = 0; y < grid_.height(); ++y)
            for (int w = 0; w < grid_.wordsPerRow(); ++w) {
                const std::size_t i = grid_.wordIndex(y, w);
                if (grid_.words()[i] == 0)
                    continue;
                for (Word bits = DegreesAt(grid_, i).two & ~traced.words()[i]; bits != 0;
                     bits &= bits - 1) {
                    const int bit = std::countr_zero(bits);
                    if ((traced.words()[i] >> bit) & 1u)
                        continue;
                    const Pixel start{w * BitGrid::kBitsPerWord + bit, y};
                    RawBranch cycle{kNone, kNone, 0, {pixels_.size(), 1}};
                    pixels_.push_back(start);
                    const int direction = std::countr_zero(ring(start));
                    follow(start, Step(start, direction), direction, cycle.length);
                    cycle.pixels.count = pixels_.size() - cycle.pixels.first;
                    mark(cycle.pixels);
                    cycles_.push_back(cycle);
                }
            }
    }

    // Pieces are numbered in the reading order of their first cell: a piece with nodes is
    // found by joining the nodes of each branch, and its first cell is one of its nodes' or
    // branches' cells; a cycle starts at its first cell; a dot is a piece of its own.
    void numberComponents() {
        std::vector<std::uint32_t> root(nodes_.size());
        std::iota(root.begin(), root.end(), 0u);
        const auto find = [&](std::uint32_t node) {
            while (root[node] != node)
                node = root[node] = root[root[node]];
            return node;
        };
        for (const RawBranch& branch : branches_) {
            const std::uint32_t a = find(branch.from), b = find(branch.to);
            root[std::max(a, b)] = std::min(a, b);
        }
        std::vector<std::uint64_t> firstPlace(nodes_.size(), UINT64_MAX);
        for (std::uint32_t id = 0; id < nodes_.size(); ++id) {
            std::uint64_t& first = firstPlace[find(id)];
            first = std::min(first, PlaceOf(nodeCellPlaces_[nodeCells_[nodes_[id].cells.first]]));
        }
        for (const RawBranch& branch : branches_) {
            std::uint64_t& first = firstPlace[find(branch.from)];
            for (std::size_t i = branch.pixels.first + 1;
                 i + 1 < branch.pixels.first + branch.pixels.count; ++i)
                first = std::min(first, PlaceOf(pixels_[i]));
        }
        enum class Kind : std::uint8_t { Nodes, Cycle, Dot };
        struct Piece {
            std::uint64_t first;
            Kind kind;
            std::uint32_t index; // of the root node or of the cycle
        };
        std::vector<Piece> pieces;
        for (std::uint32_t id = 0; id < nodes_.size(); ++id)
            if (root[id] == id)
                pieces.push_back({firstPlace[id], Kind::Nodes, id});
        for (std::uint32_t i = 0; i < cycles_.size(); ++i)
            pieces.push_back({PlaceOf(pixels_[cycles_[i].pixels.first]), Kind::Cycle, i});
        for (const Pixel dot : dots_)
            pieces.push_back({PlaceOf(dot), Kind::Dot, 0});
        if (pieces.size() >= kNone)
            throw std::length_error("too many skeleton cells to analyse");
        std::sort(pieces.begin(), pieces.end(),
                  [](const Piece& a, const Piece& b) { return a.first < b.first; });
        cycleComponents_.resize(cycles_.size());
        for (std::uint32_t number = 0; number < pieces.size(); ++number) {
            const Piece& piece = pieces[number];
            if (piece.kind == Kind::Nodes)
                nodes_[piece.index].component = number;
            else if (piece.kind == Kind::Cycle)
                cycleComponents_[piece.index] = number;
        }
        for (std::uint32_t id = 0; id < nodes_.size(); ++id)
            nodes_[id].component = nodes_[find(id)].component;
        components_ = static_cast<std::uint32_t>(pieces.size());
    }

    void listBranchEnds() {
        for (const RawBranch& branch : branches_) {
            ++nodes_[branch.from].ends;
            ++nodes_[branch.to].ends;
        }
        std::size_t first = 0;
        for (RawNode& node : nodes_) {
            node.endsSpan = {first, 0};
            first += node.ends;
        }
        ends_.resize(first);
        for (std::uint32_t id = 0; id < branches_.size(); ++id)
            for (const std::uint32_t node : {branches_[id].from, branches_[id].to})
                ends_[nodes_[node].endsSpan.first + nodes_[node].endsSpan.count++] = id;
    }

    std::uint32_t* endsOf(std::uint32_t node) { return ends_.data() + nodes_[node].endsSpan.first; }

    // The cells strictly between two cells of a node on a shortest way through it, and that
    // way's length.
    std::pair<std::vector<Pixel>, double> wayThrough(Pixel from, Pixel to) {
        const std::uint32_t start = nodeCellAt(from);
        const std::uint32_t goal = nodeCellAt(to);
        // Kept all unset between calls, so each way costs only the cells it reaches.
        std::vector<std::uint32_t>& cameFrom = cameFrom_;
        cameFrom.resize(nodeCellPlaces_.size(), kNone);
        cameFrom[start] = start;
        std::vector<std::uint32_t> frontier{start};
        for (std::size_t next = 0; next < frontier.size() && cameFrom[goal] == kNone; ++next) {
            for (const std::uint32_t neighbour : nodeCellsAround(frontier[next]))
                if (neighbour != kNone && nodeOf_[neighbour] == nodeOf_[start] &&
                    cameFrom[neighbour] == kNone) {
                    cameFrom[neighbour] = frontier[next];
                    frontier.push_back(neighbour);
                }
        }
        std::vector<Pixel> between;
        double length = 0;
        for (std::uint32_t cell = goal; cell != start; cell = cameFrom[cell]) {
            const Pixel here = nodeCellPlaces_[cell], before = nodeCellPlaces_[cameFrom[cell]];
            length += here.x != before.x && here.y != before.y ? kDiagonalStep : 1.0;
            if (cell != goal)
                between.push_back(here);
        }
        for (const std::uint32_t cell : frontier)
            cameFrom[cell] = kNone;
        std::reverse(between.begin(), between.end());
        return {std::move(between), length};
    }

    // The pixels of a branch read away from node.
    std::vector<Pixel> leaving(const RawBranch& branch, std::uint32_t node) const {
        const auto first = pixels_.begin() + static_cast<std::ptrdiff_t>(branch.pixels.first);
        std::vector<Pixel> pixels(first, first + static_cast<std::ptrdiff_t>(branch.pixels.count));
        if (branch.from != node)
            std::reverse(pixels.begin(), pixels.end());
        return pixels;
    }

    Span append(const std::vector<Pixel>& pixels) {
        const Span span{pixels_.size(), pixels.size()};
        pixels_.insert(pixels_.end(), pixels.begin(), pixels.end());
        return span;
    }

    // Where a merged node has only two branch ends, as a thick bend can leave, the branches
    // are one line through it; a loop on such a node alone is a cycle.
    void joinAt(std::uint32_t id) {
        RawNode& node = nodes_[id];
        const std::uint32_t a = endsOf(id)[0], b = endsOf(id)[1];
        node.ends = 0;
        branches_[a].alive = branches_[b].alive = false;
        std::vector<Pixel> pixels = leaving(branches_[a], id);
        if (a == b) {
            auto [between, length] = wayThrough(pixels.back(), pixels.front());
            if (pixels.back() == pixels.front())
                pixels.pop_back();
            pixels.insert(pixels.end(), between.begin(), between.end());
            cycles_.push_back({kNone, kNone, branches_[a].length + length, append(pixels)});
            cycleComponents_.push_back(node.component);
            return;
        }
        std::reverse(pixels.begin(), pixels.end());
        const std::vector<Pixel> rest = leaving(branches_[b], id);
        auto [between, length] = wayThrough(pixels.back(), rest.front());
        length += branches_[a].length + branches_[b].length;
        if (pixels.back() == rest.front())
            pixels.pop_back();
        pixels.insert(pixels.end(), between.begin(), between.end());
        pixels.insert(pixels.end(), rest.begin(), rest.end());
        const std::uint32_t from = branches_[a].from == id ? branches_[a].to : branches_[a].from;
        const std::uint32_t to = branches_[b].from == id ? branches_[b].to : branches_[b].from;
        const auto joined = static_cast<std::uint32_t>(branches_.size());
        for (const std::uint32_t end : {from, to}) {
            std::uint32_t* ends = endsOf(end);
            *std::find_if(ends, ends + nodes_[end].endsSpan.count, [&](std::uint32_t branch) {
                return branch == a || branch == b;
            }) = joined;
        }
        branches_.push_back({from, to, length, append(pixels)});
    }

    SkeletonGraph compacted() {
        SkeletonGraph graph;
        graph.components = components_;
        std::vector<std::uint32_t> renumbered(nodes_.size(), kNone);
        std::size_t nodes = 0, nodePixels = 0;
        for (const RawNode& node : nodes_)
            if (node.ends != 0) {
                ++nodes;
                nodePixels += node.cells.count;
            }
        graph.nodes.reserve(nodes);
        graph.nodePixels.reserve(nodePixels);
        const auto alive = static_cast<std::size_t>(
            std::count_if(branches_.begin(), branches_.end(),
                          [](const RawBranch& branch) { return branch.alive; }));
        graph.branches.reserve(alive);
        graph.cycles.reserve(cycles_.size());
        for (std::uint32_t id = 0; id < nodes_.size(); ++id) {
            const RawNode& node = nodes_[id];
            if (node.ends == 0)
                continue;
            renumbered[id] = static_cast<std::uint32_t>(graph.nodes.size());
            graph.nodes.push_back({node.ends == 1 ? NodeKind::EndPoint : NodeKind::Junction,
                                   node.component, graph.nodePixels.size(), node.cells.count});
            for (std::size_t i = node.cells.first; i < node.cells.first + node.cells.count; ++i)
                graph.nodePixels.push_back(nodeCellPlaces_[nodeCells_[i]]);
        }
        if (alive < branches_.size())
            dropUnusedPixels();
        const auto add = [&](const RawBranch& raw, std::uint32_t component,
                             std::vector<SkeletonPath>& into) {
            SkeletonPath path{component};
            path.from = raw.from == kNone ? kNone : renumbered[raw.from];
            path.to = raw.to == kNone ? kNone : renumbered[raw.to];
            path.length = raw.length;
            path.firstPixel = raw.pixels.first;
            path.pixelCount = raw.pixels.count;
            into.push_back(path);
        };
        for (const RawBranch& branch : branches_)
            if (branch.alive)
                add(branch, nodes_[branch.from].component, graph.branches);
        for (std::size_t i = 0; i < cycles_.size(); ++i)
            add(cycles_[i], cycleComponents_[i], graph.cycles);
        graph.pathPixels = std::move(pixels_);
        return graph;
    }

    // Packs the pixels of the branches still alive and of the cycles, in that order, over those
    // of the branches joins replaced. The branches traced from the nodes, first in pixels_, only
    // move down; what came after them is copied out first, as its paths may pass each other.
    void dropUnusedPixels() {
        const auto traced = static_cast<std::ptrdiff_t>(tracedBranchPixels_);
        const std::vector<Pixel> later(pixels_.begin() + traced, pixels_.end());
        std::size_t size = 0;
        const auto pack = [&](Span& span) {
            const auto first = static_cast<std::ptrdiff_t>(span.first);
            const auto count = static_cast<std::ptrdiff_t>(span.count);
            const auto to = pixels_.begin() + static_cast<std::ptrdiff_t>(size);
            if (first < traced)
                std::copy(pixels_.begin() + first, pixels_.begin() + first + count, to);
            else
                std::copy(later.begin() + (first - traced),
                          later.begin() + (first - traced) + count, to);
            span.first = size;
            size += span.count;
        };
        for (RawBranch& branch : branches_)
            if (branch.alive)
                pack(branch.pixels);
        for (RawBranch& cycle : cycles_)
            pack(cycle.pixels);
        pixels_.resize(size);
    }

    const BitGrid& grid_;
    // End point and junction cells in reading order, and where each row's start.
    std::vector<Pixel> nodeCellPlaces_;
    std::vector<std::uint32_t> rowStarts_;
    std::vector<std::uint8_t> junction_;
    // Per node cell, the first node cell of the row above and of the row below that is at most
    // one column left of it, or where that row's cells end.
    std::vector<std::uint32_t> above_, below_;
    std::vector<std::uint32_t> nodeOf_;
    std::vector<std::uint8_t> arrived_; // per node cell, the directions a followed line came from
    std::size_t lineCells_ = 0;         // cells with two neighbours
    std::vector<Pixel> dots_;
    std::uint32_t components_ = 0;
    std::vector<RawNode> nodes_;
    std::vector<std::uint32_t> nodeCells_; // node cell numbers, node by node
    std::vector<std::uint32_t> ends_;      // per node, the branch of each end
    std::vector<RawBranch> branches_;
    std::vector<RawBranch> cycles_;
    std::vector<std::uint32_t> cycleComponents_;
    std::vector<Pixel> pixels_;
    std::size_t tracedBranchPixels_ = 0;  // those of the branches traced from the nodes
    std::vector<std::uint32_t> cameFrom_; // wayThrough's
};

} // namespace

SkeletonGraph BuildSkeletonGraph(const BitGrid& minimal) {
    return GraphBuilder(minimal).build();
}

SkeletonFigures FiguresOf(const SkeletonGraph& graph) {
    SkeletonFigures figures;
    figures.components = graph.components;
    for (const SkeletonNode& node : graph.nodes)
        ++(node.kind == NodeKind::EndPoint ? figures.endPoints : figures.junctions);
    figures.branches = graph.branches.size();
    figures.isolatedLoops = graph.cycles.size();
    // Every node has a branch, so a piece with nodes is one whose nodes are listed.
    std::vector<bool> withNodes(graph.components, false);
    std::size_t piecesWithNodes = 0;
    for (const SkeletonNode& node : graph.nodes)
        if (!withNodes[node.component]) {
            withNodes[node.component] = true;
            ++piecesWithNodes;
        }
    figures.loops = figures.branches + piecesWithNodes + figures.isolatedLoops - graph.nodes.size();
    for (const auto* paths : {&graph.branches, &graph.cycles})
        for (const SkeletonPath& path : *paths)
            figures.length += path.length;
    return figures;
}

} // namespace skel
