#pragma once

#include "BitVolume.h"
#include "SkeletonGraph.h"

#include <cstdint>
#include <vector>

namespace skel {

struct Voxel {
    int x;
    int y;
    int z;
    bool operator==(const Voxel&) const = default;
};

// A voxel's size along each axis, in one unit of the caller's; each above 0.
struct VoxelSpacing {
    double z = 1;
    double y = 1;
    double x = 1;
};

// A thinned volume's graph, as SkeletonGraph is a picture's: its nodes' firstPixel and
// pixelCount index nodeVoxels, its paths' index pathVoxels, and lengths are in the spacing's
// unit, each step the length of its scaled offset.
struct VolumeSkeletonGraph {
    // 26-connected pieces, numbered in raster order (x fastest, then y, then z) of their first
    // voxel.
    std::uint32_t components = 0;
    std::vector<SkeletonNode> nodes;
    std::vector<SkeletonPath> branches;
    std::vector<SkeletonPath> cycles;
    std::vector<Voxel> nodeVoxels;
    std::vector<Voxel> pathVoxels;

    Voxel position(const SkeletonNode& node) const { return nodeVoxels[node.firstPixel]; }
};

// The graph of a thinned volume under 26-adjacency: end points have one neighbour, junction
// voxels three or more, and touching junction voxels are one junction; branches run between
// them, from a voxel of one node to one of the other. A junction that only two branch ends meet
// is no node: its branches become one, listing its voxels between theirs, and a loop through it
// alone a cycle. A piece without nodes is a cycle if it runs round, a dot if it is one voxel.
// Beyond the graph it holds three bits a voxel of the volume and 12 bytes a node voxel. Throws
// std::length_error where the skeleton's voxels do not fit in 32 bits.
VolumeSkeletonGraph BuildVolumeSkeletonGraph(const BitVolume& skeleton, VoxelSpacing spacing = {});

SkeletonFigures FiguresOf(const VolumeSkeletonGraph& graph);

} // namespace skel
