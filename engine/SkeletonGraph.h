#pragma once

#include "BitGrid.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace skel {

struct Pixel {
    int x;
    int y;
    bool operator==(const Pixel&) const = default;
};

enum class NodeKind : std::uint8_t { EndPoint, Junction };

// An end point, or the cells where three or more branches meet, touching cells merged.
// BuildSkeletonGraph counts node cells in 32 bits.
struct SkeletonNode {
    NodeKind kind;
    std::uint32_t component;
    std::uint32_t firstPixel; // into SkeletonGraph::nodePixels, the first in reading order
    std::uint32_t pixelCount;
};

// A line of cells from one node to another, or round a cycle, which has no nodes.
struct SkeletonPath {
    static constexpr std::uint32_t kNoNode = UINT32_MAX;

    std::uint32_t component;
    std::uint32_t from = kNoNode;
    std::uint32_t to = kNoNode;
    // Into SkeletonGraph::pathPixels from firstPixel: from a cell of the first node to one of
    // the last, or round a cycle back to, but not again including, its first cell. Counted in
    // 32 bits, as the skeleton's cells are.
    std::uint32_t pixelCount = 0;
    std::size_t firstPixel = 0;
    // Side steps count 1 and diagonal ones the square root of 2.
    double length = 0;
};

struct SkeletonGraph {
    // 8-connected pieces, numbered in the reading order of their first cell.
    std::uint32_t components = 0;
    std::vector<SkeletonNode> nodes;
    std::vector<SkeletonPath> branches;
    std::vector<SkeletonPath> cycles;
    std::vector<Pixel> nodePixels;
    std::vector<Pixel> pathPixels;

    Pixel position(const SkeletonNode& node) const { return nodePixels[node.firstPixel]; }
};

// Which cells of its paths and nodes a graph lists. Measuring needs none but where a cycle and
// a node start, and a dense skeleton's paths and junctions hold several times the memory of its
// nodes and branches.
enum class PathCells : std::uint8_t {
    All,
    // Each cycle's and node's first cell alone (a node still counts all its cells); branches
    // list none.
    CycleStarts,
};

// The graph of a minimal skeleton (see MakeMinimal). A node that only two branches meet at is
// no node: its branches become one. A piece without end points and junctions is one cycle if it
// runs round, or else a dot (a single cell, say) that has no branch.
// Takes time linear in the grid's words and the graph's cells. Beyond the graph it holds about
// three and a half bits per cell of the grid, 4 bytes per node cell that a branch can end at, 8
// per node and 8 per cell of its largest junction; with all path cells, every list of the graph is
// allocated once, at its size. Throws std::length_error where the cells with neighbours do not fit
// in 32 bits.
SkeletonGraph BuildSkeletonGraph(const BitGrid& minimal, PathCells cells = PathCells::All);

// What is measured per picture.
struct SkeletonFigures {
    std::uint32_t components = 0;
    std::size_t endPoints = 0;
    std::size_t junctions = 0;
    std::size_t branches = 0;
    // Independent loops, however they are joined: per piece, branches - nodes + 1, and one
    // for each isolated loop. A ring with a tail has one, a figure eight two, a tree none.
    std::size_t loops = 0;
    // The pieces that are a loop alone, without end points or junctions; also among loops.
    std::size_t isolatedLoops = 0;
    double length = 0; // of every branch and isolated loop
    bool operator==(const SkeletonFigures&) const = default;
};

SkeletonFigures FiguresOf(const SkeletonGraph& graph);

// The same of any graph whose nodes all have a branch, a picture's or a volume's.
SkeletonFigures FiguresOf(std::uint32_t components, std::span<const SkeletonNode> nodes,
                          std::span<const SkeletonPath> branches,
                          std::span<const SkeletonPath> cycles);

} // namespace skel
