#pragma once

#include "BitGrid.h"
#include "ThreadTeam.h"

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

// The graph of a minimal skeleton (see MakeMinimal). A node that only two branches meet at is
// no node: its branches become one. A piece without end points and junctions is one cycle if it
// runs round, or else a dot (a single cell, say) that has no branch.
// Takes time linear in the grid's words and the graph's cells. Beyond the graph it holds about
// three bits per cell of the grid, 4 bytes per node cell that a branch can end at, 5 per node
// and 8 per cell of its largest junction; every list of the graph is allocated once, at its
// size. Throws std::length_error where the cells with neighbours do not fit in 32 bits.
SkeletonGraph BuildSkeletonGraph(const BitGrid& minimal);

// A branch as measuring keeps it, its piece being its first node's: half a SkeletonPath, as a
// dense skeleton has millions.
struct MeasuredBranch {
    std::uint32_t from;
    std::uint32_t to;
    double length;
};

// What measuring needs of a skeleton's graph: BuildSkeletonGraph's nodes, branches and cycles in
// the same order, with only where each node and cycle starts (each counting that one cell) and
// the branches without cells. A dense skeleton's paths and junctions hold several times the
// memory of its nodes and branches.
struct MeasuredGraph {
    std::uint32_t components = 0;
    std::vector<SkeletonNode> nodes; // firstPixel into nodePixels
    std::vector<MeasuredBranch> branches;
    std::vector<SkeletonPath> cycles; // firstPixel into cycleStarts, pixelCount 1
    std::vector<Pixel> nodePixels;
    std::vector<Pixel> cycleStarts;

    Pixel position(const SkeletonNode& node) const { return nodePixels[node.firstPixel]; }
};

// The same as BuildSkeletonGraph, holding beyond the measured graph, of the cells of paths, only
// where the branches that joins replace meet their nodes. A dense skeleton's branches are traced
// on up to `threads` threads, or the team's, the graph the same whatever the threads.
MeasuredGraph MeasureSkeletonGraph(const BitGrid& minimal, int threads = HardwareThreads());
MeasuredGraph MeasureSkeletonGraph(const BitGrid& minimal, ThreadTeam& team);

// What measuring keeps of a graph that lists every cell.
MeasuredGraph MeasuredGraphOf(SkeletonGraph graph);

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
SkeletonFigures FiguresOf(const MeasuredGraph& graph);

// The same of any graph whose nodes all have a branch, a picture's or a volume's.
SkeletonFigures FiguresOf(std::uint32_t components, std::span<const SkeletonNode> nodes,
                          std::span<const SkeletonPath> branches,
                          std::span<const SkeletonPath> cycles);

} // namespace skel
