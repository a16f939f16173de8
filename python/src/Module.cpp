/*
 * Python bindings for the skeleton engine: numpy arrays come in, are packed into the engine's own
 * grids or volumes, and go back as new arrays, tuples or dicts. The two thinning functions run the
 * engine on the input directly, while the measuring and pruning ones first thin a mask that still
 * needs it and warn the caller about it. The engine's work sits in an inner block that gives up
 * the GIL. Results leave that block through plain C++ variables or raw output pointers declared
 * before it, and become Python objects only after it has closed.
 */
#include "ArrayGrid.h"
#include "FiguresDict.h"
#include "MinimalSkeleton.h"
#include "PieceKeeping.h"
#include "Pruning.h"
#include "SkeletonAnalysis.h"
#include "SkeletonLines.h"
#include "ThinUntilStable.h"
#include "ThinningPass.h"
#include "VolumePruning.h"
#include "VolumeSkeletonAnalysis.h"
#include "VolumeThinning.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

// Grid sides are int in the engine, so a longer side is refused here rather than cut short by the
// cast. INT_MAX itself, 2**31 - 1, still passes.
int Dimension(py::ssize_t size) {
    if (size > INT_MAX)
        throw py::value_error("picture too large: each side must be below 2**31 elements");
    return static_cast<int>(size);
}

// The checks that need a Python error (dimensions, dtype, byte order) are made by the
// package before it calls here; what is left is the engine's work, without the GIL. A 3-D
// array is viewed as its first 2-D slice.
skel::python::ElementView ViewOf(const py::array& image, py::ssize_t dimensions = 2) {
    // The element is described only by its size and a bit mask, so integers, booleans and floats
    // of the same width share one path.
    const int itemSize = static_cast<int>(image.itemsize());
    if (image.ndim() != dimensions ||
        (itemSize != 1 && itemSize != 2 && itemSize != 4 && itemSize != 8))
        throw py::value_error("expected a " + std::to_string(dimensions) +
                              "-D array of 1, 2, 4 or 8-byte elements");
    const std::uint64_t allBits = ~std::uint64_t{0};
    // For 4-byte elements this is 1 << 31, or 0x80000000; for 8-byte ones it is the top bit of the
    // word.
    const std::uint64_t signBit = std::uint64_t{1} << (8 * itemSize - 1);
    // Axes are counted from the end, so a 3-D array gives its rows and columns (axes 1 and 2), and
    // the caller has to supply the depth and stride of axis 0. For floats the mask drops the sign
    // bit: -0.0 has no other bit set and so counts as zero, while a NaN keeps its exponent bits
    // and counts as set.
    return {
        static_cast<const std::byte*>(image.data()),
        Dimension(image.shape(dimensions - 2)),
        Dimension(image.shape(dimensions - 1)),
        image.strides(dimensions - 2),
        image.strides(dimensions - 1),
        itemSize,
        image.dtype().kind() == 'f' ? allBits & ~signBit : allBits,
    };
}

// The result has the input's shape. The per-iteration counts are always gathered, but are returned
// beside the skeleton only on request.
py::object ThinVolume(const py::array& volume, bool returnIterations, int threads) {
    const skel::python::ElementView slice = ViewOf(volume, 3);
    const int depth = Dimension(volume.shape(0));
    py::array_t<bool> skeleton({volume.shape(0), volume.shape(1), volume.shape(2)});
    // A numpy bool takes one byte, so the engine can write 0 and 1 straight into the array. The
    // pointer is fetched while the GIL is still held.
    auto* out = reinterpret_cast<std::uint8_t*>(skeleton.mutable_data());
    std::vector<std::int64_t> iterations;
    {
        // No Python object may be created or released until this scope ends. The team is declared
        // after the release, so it is destroyed before the GIL is taken back.
        py::gil_scoped_release release;
        skel::ThreadTeam team(threads);
        // The view covers a single plane, so depth and the stride from plane to plane are passed
        // separately.
        skel::BitVolume packed = skel::python::PackNonzero(slice, depth, volume.strides(0), team);
        iterations = skel::ThinVolume(packed, team);
        skel::python::UnpackToBytes(packed, out, team);
    }
    if (returnIterations)
        return py::make_tuple(skeleton, iterations);
    return skeleton;
}

// Packs, thins in place and unpacks, with an optional step in between that needs both the original
// shapes and the thinned grid.
py::object Thin(const py::array& image, bool returnPasses, bool keepPieces, int threads) {
    const skel::python::ElementView view = ViewOf(image);
    py::array_t<bool> skeleton({image.shape(0), image.shape(1)});
    auto* out = reinterpret_cast<std::uint8_t*>(skeleton.mutable_data());
    std::vector<std::int64_t> passes;
    {
        py::gil_scoped_release release;
        skel::BinaryGrid grid = skel::python::PackNonzero(view);
        // The copy has to be made before thinning, which overwrites the grid. Without keepPieces
        // no copy is made.
        const std::optional<skel::BinaryGrid> shapes =
            keepPieces ? std::optional(grid) : std::nullopt;
        passes = skel::ThinUntilStable(grid, threads);
        if (shapes)
            skel::KeepVanishedPieces(*shapes, grid);
        skel::python::UnpackToBytes(grid, out);
    }
    if (returnPasses)
        return py::make_tuple(skeleton, passes);
    return skeleton;
}

// One row per branch, then one per isolated loop, in the command line's --branches order.
// Kinds are 0 for an end point, 1 for a junction and 2 for an isolated loop ("cycle").
struct BranchColumns {
    // Parallel columns: index i in each vector describes the same branch or loop, so rows must be
    // added through add, which extends all eight.
    std::vector<std::int64_t> component, fromKind, fromX, fromY, toKind, toX, toY;
    std::vector<double> length;

    void add(std::uint32_t piece, int kindA, skel::Pixel a, int kindB, skel::Pixel b,
             double steps) {
        // Components count from 0 in the engine and from 1 in the table, so piece 0 becomes 1.
        // Widening to 64 bits first keeps the largest 32-bit number from wrapping to 0.
        component.push_back(std::int64_t{piece} + 1);
        fromKind.push_back(kindA);
        fromX.push_back(a.x);
        fromY.push_back(a.y);
        toKind.push_back(kindB);
        toX.push_back(b.x);
        toY.push_back(b.y);
        length.push_back(steps);
    }
};

// Given no owner for the data, pybind11 copies it, so the vector may be destroyed afterwards. It
// creates a Python object and therefore needs the GIL.
template <typename T> py::array_t<T> ToArray(const std::vector<T>& values) {
    return py::array_t<T>(static_cast<py::ssize_t>(values.size()), values.data());
}

// Measuring a mask that is not yet thin would give figures of blocks, not of lines: such a mask is
// thinned first, and the caller told. What thin returns (a pass of one kind or the other leaves it
// alone) and what prune returns (minimal already) are measured as they are. Returns the cells
// thinned away; call with the GIL released.
std::int64_t ThinIfNeeded(skel::BinaryGrid& grid) {
    // First of two ways out that leave the grid untouched: a thinning pass finds nothing to
    // remove.
    if (skel::CellsThinningWouldRemove(grid) == 0)
        return 0;
    // Second way out: the mask already equals its own minimal form. The test runs on a copy
    // because MakeMinimal changes its argument.
    skel::BinaryGrid minimal = grid;
    skel::MakeMinimal(minimal);
    if (minimal == grid)
        return 0;
    // The passes' counts are added up, so passes removing 5, 3 and 0 cells give 8.
    std::int64_t removed = 0;
    for (const std::int64_t count : skel::ThinUntilStable(grid))
        removed += count;
    return removed;
}

// With the GIL held; raises if warnings are errors.
void WarnThinned(std::int64_t removed, const char* function, const char* unit = "cell") {
    // Zero means the mask was used as given, which lets callers invoke this unconditionally.
    if (removed == 0)
        return;
    // The unit takes a plural "s" except for a count of one: "1 cell", "12 cells".
    const std::string message = std::string(function) +
                                "() was given a mask that is not a skeleton and thinned it first, "
                                "removing " +
                                std::to_string(removed) + " " + unit + (removed == 1 ? "" : "s") +
                                "; pass thin(mask) to say so";
    // Stack level 2 points the warning at the caller of the Python function that called into this
    // module, since native functions have no Python frame of their own. A non-zero result means
    // that a filter turned the warning into an exception, which is already set and is passed on
    // here.
    if (PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 2) != 0)
        throw py::error_already_set();
}

// Returns a pair: the figures for the whole skeleton, and a dict of equally long columns with one
// row per branch or loop.
py::tuple Analyze(const py::array& skeleton) {
    const skel::python::ElementView view = ViewOf(skeleton);
    skel::SkeletonFigures figures;
    BranchColumns columns;
    std::int64_t thinned = 0;
    {
        py::gil_scoped_release release;
        skel::BinaryGrid grid = skel::python::PackNonzero(view);
        thinned = ThinIfNeeded(grid);
        const skel::MeasuredGraph graph = skel::MeasureSkeleton(grid).graph;
        figures = skel::FiguresOf(graph);
        // Everything other than an end point is reported as a junction, 1.
        const auto kind = [](const skel::SkeletonNode& node) {
            return node.kind == skel::NodeKind::EndPoint ? 0 : 1;
        };
        for (const skel::MeasuredBranch& branch : graph.branches) {
            const skel::SkeletonNode& from = graph.nodes[branch.from];
            const skel::SkeletonNode& to = graph.nodes[branch.to];
            columns.add(from.component, kind(from), graph.position(from), kind(to),
                        graph.position(to), branch.length);
        }
        for (const skel::SkeletonPath& cycle : graph.cycles) {
            // Here firstPixel indexes cycleStarts; Lines uses the same field as an index into
            // pathPixels.
            const skel::Pixel first = graph.cycleStarts[cycle.firstPixel];
            // A loop has no end nodes, so its starting pixel fills both ends, each with kind 2.
            columns.add(cycle.component, 2, first, 2, first, cycle.length);
        }
    }
    // Has to wait until the GIL is back. If warnings are errors, this throws and no table is
    // built.
    WarnThinned(thinned, "analyze");
    py::dict table;
    table["component"] = ToArray(columns.component);
    table["from_kind"] = ToArray(columns.fromKind);
    table["from_x"] = ToArray(columns.fromX);
    table["from_y"] = ToArray(columns.fromY);
    table["to_kind"] = ToArray(columns.toKind);
    table["to_x"] = ToArray(columns.toX);
    table["to_y"] = ToArray(columns.toY);
    table["length"] = ToArray(columns.length);
    return py::make_tuple(skel::python::FiguresDict(figures), table);
}

py::array_t<bool> Prune(const py::array& skeleton, double length) {
    const skel::python::ElementView view = ViewOf(skeleton);
    py::array_t<bool> pruned({skeleton.shape(0), skeleton.shape(1)});
    auto* out = reinterpret_cast<std::uint8_t*>(pruned.mutable_data());
    std::int64_t thinned = 0;
    {
        py::gil_scoped_release release;
        skel::BinaryGrid grid = skel::python::PackNonzero(view);
        thinned = ThinIfNeeded(grid);
        // Needed even after ThinIfNeeded, which leaves a mask alone when a pass removes nothing,
        // although it may not be minimal yet. So a length of 0 still returns the minimal skeleton.
        skel::MakeMinimal(grid);
        // Zero, negative and NaN lengths all fail this test and prune nothing.
        if (length > 0)
            grid = skel::PruneSpurs(grid, length);
        skel::python::UnpackToBytes(grid, out);
    }
    WarnThinned(thinned, "prune");
    return pruned;
}

// A volume's skeleton as analyze_volume and prune_volume measure it: thinned first, as a mask
// would be, if a thinning iteration still removes voxels. Returns the voxels thinned away; call
// with the GIL released.
std::int64_t ThinVolumeIfNeeded(skel::BitVolume& volume) {
    // Thinning itself is the test for whether thinning is needed, so it runs on a copy, which
    // replaces the volume only if voxels were removed. This costs a second volume in memory for
    // the duration.
    skel::BitVolume thinned = volume;
    std::int64_t removed = 0;
    for (const std::int64_t count : skel::ThinVolume(thinned))
        removed += count;
    if (removed != 0)
        volume = std::move(thinned);
    return removed;
}

// Adds what the plane view lacks: the depth, and the stride along axis 0.
skel::BitVolume PackVolume(const py::array& volume) {
    return skel::python::PackNonzero(ViewOf(volume, 3), Dimension(volume.shape(0)),
                                     volume.strides(0));
}

using Spacing = std::tuple<double, double, double>;

// As Analyze, with each branch's ends' planes and lengths in the spacing's unit.
py::tuple AnalyzeVolume(const py::array& volume, Spacing spacing) {
    // Spacing follows the array's axes: plane, row, column.
    const auto [sz, sy, sx] = spacing;
    skel::SkeletonFigures figures;
    std::vector<std::int64_t> component, fromKind, fromX, fromY, fromZ, toKind, toX, toY, toZ;
    std::vector<double> length;
    std::int64_t thinned = 0;
    {
        py::gil_scoped_release release;
        skel::BitVolume packed = PackVolume(volume);
        thinned = ThinVolumeIfNeeded(packed);
        // The spacing goes into building the graph, so the branch lengths copied below are already
        // scaled.
        const skel::VolumeSkeletonGraph graph =
            skel::BuildVolumeSkeletonGraph(packed, {sz, sy, sx});
        figures = skel::FiguresOf(graph);
        // Does the work of BranchColumns::add with a z column for each end; all ten vectors must
        // grow together.
        const auto add = [&](std::uint32_t piece, int kindA, skel::Voxel a, int kindB,
                             skel::Voxel b, double steps) {
            component.push_back(std::int64_t{piece} + 1);
            fromKind.push_back(kindA);
            fromX.push_back(a.x);
            fromY.push_back(a.y);
            fromZ.push_back(a.z);
            toKind.push_back(kindB);
            toX.push_back(b.x);
            toY.push_back(b.y);
            toZ.push_back(b.z);
            length.push_back(steps);
        };
        const auto kind = [](const skel::SkeletonNode& node) {
            return node.kind == skel::NodeKind::EndPoint ? 0 : 1;
        };
        for (const skel::SkeletonPath& branch : graph.branches) {
            const skel::SkeletonNode& from = graph.nodes[branch.from];
            const skel::SkeletonNode& to = graph.nodes[branch.to];
            add(branch.component, kind(from), graph.position(from), kind(to), graph.position(to),
                branch.length);
        }
        for (const skel::SkeletonPath& cycle : graph.cycles) {
            // Unlike Analyze, this graph keeps whole paths, so firstPixel indexes pathVoxels.
            const skel::Voxel first = graph.pathVoxels[cycle.firstPixel];
            add(cycle.component, 2, first, 2, first, cycle.length);
        }
    }
    WarnThinned(thinned, "analyze", "voxel");
    py::dict table;
    table["component"] = ToArray(component);
    table["from_kind"] = ToArray(fromKind);
    table["from_x"] = ToArray(fromX);
    table["from_y"] = ToArray(fromY);
    table["from_z"] = ToArray(fromZ);
    table["to_kind"] = ToArray(toKind);
    table["to_x"] = ToArray(toX);
    table["to_y"] = ToArray(toY);
    table["to_z"] = ToArray(toZ);
    table["length"] = ToArray(length);
    return py::make_tuple(skel::python::FiguresDict(figures), table);
}

py::array_t<bool> PruneVolume(const py::array& volume, double length, Spacing spacing) {
    const auto [sz, sy, sx] = spacing;
    py::array_t<bool> pruned({volume.shape(0), volume.shape(1), volume.shape(2)});
    auto* out = reinterpret_cast<std::uint8_t*>(pruned.mutable_data());
    std::int64_t thinned = 0;
    {
        py::gil_scoped_release release;
        skel::BitVolume packed = PackVolume(volume);
        thinned = ThinVolumeIfNeeded(packed);
        // There is no separate minimal step as in Prune: with a length of 0 or less the result is
        // the volume as ThinVolumeIfNeeded left it, and the spacing has no effect.
        if (length > 0)
            packed = skel::PruneVolumeSpurs(packed, length, {sz, sy, sx});
        skel::python::UnpackToBytes(packed, out);
    }
    WarnThinned(thinned, "prune", "voxel");
    return pruned;
}

// Reshapes a flat list of rows: 6 values in 2 columns make a 3 x 2 array, and an empty list makes
// 0 x 2. The size must be a multiple of columns, or the last values are dropped. The data is
// copied, although the vector is taken as an rvalue.
template <typename T> py::array_t<T> ToArray(std::vector<T>&& values, py::ssize_t columns) {
    const auto rows = static_cast<py::ssize_t>(values.size()) / columns;
    return py::array_t<T>({rows, columns}, values.data());
}

// The skeleton's lines and nodes as columns: node points and lines' points in pixel centres
// (x right, y down, a cell's centre at + 0.5); a cycle's line has no nodes (-1). Lengths are the
// engine's, or, with a spacing (rows, columns), the cell steps' scaled lengths.
py::dict Lines(const py::array& skeleton, double tolerance, bool smooth,
               std::optional<std::pair<double, double>> spacing) {
    const skel::python::ElementView view = ViewOf(skeleton);
    std::vector<double> nodeXy, points, length;
    std::vector<std::uint8_t> nodeKind;
    std::vector<std::int64_t> nodeComponent, from, to, lineComponent, lineStarts;
    std::int64_t thinned = 0;
    {
        py::gil_scoped_release release;
        skel::BinaryGrid grid = skel::python::PackNonzero(view);
        thinned = ThinIfNeeded(grid);
        const skel::SkeletonGraph graph = skel::AnalyzeSkeleton(grid).graph;
        const skel::SkeletonLines lines = skel::LinesOf(graph, {tolerance, smooth});
        // nodePoints runs parallel to graph.nodes, so one id serves both. That id is also the row
        // that line_from and line_to refer to.
        for (std::size_t id = 0; id < graph.nodes.size(); ++id) {
            nodeXy.insert(nodeXy.end(), {lines.nodePoints[id].x, lines.nodePoints[id].y});
            nodeKind.push_back(graph.nodes[id].kind == skel::NodeKind::EndPoint ? 0 : 1);
            nodeComponent.push_back(std::int64_t(graph.nodes[id].component) + 1);
        }
        const auto add = [&](const skel::SkeletonPath& path, bool cycle) {
            from.push_back(cycle ? -1 : std::int64_t(path.from));
            to.push_back(cycle ? -1 : std::int64_t(path.to));
            lineComponent.push_back(std::int64_t(path.component) + 1);
            double scaled = path.length;
            if (spacing) {
                // With a spacing, the engine's length is dropped and summed again from the pixels.
                scaled = 0;
                const auto at = [&](std::size_t i) {
                    // The remainder wraps the index past the last pixel to the first, which
                    // supplies a cycle's closing step.
                    return graph.pathPixels[path.firstPixel + i % path.pixelCount];
                };
                // Four pixels make 3 steps on a branch but 4 on a cycle. Each step is scaled by
                // axis: with spacing (2, 1) a vertical step counts 2, a horizontal one 1 and a
                // diagonal one about 2.24.
                const std::size_t steps = cycle ? path.pixelCount : path.pixelCount - 1;
                for (std::size_t i = 0; i < steps; ++i)
                    scaled += std::hypot((at(i + 1).y - at(i).y) * spacing->first,
                                         (at(i + 1).x - at(i).x) * spacing->second);
            }
            length.push_back(scaled);
        };
        // Branches go before cycles, so the cycles fill the last rows of the line columns.
        for (const skel::SkeletonPath& branch : graph.branches)
            add(branch, false);
        for (const skel::SkeletonPath& cycle : graph.cycles)
            add(cycle, true);
        for (const std::size_t start : lines.lineStarts)
            lineStarts.push_back(static_cast<std::int64_t>(start));
        for (const skel::Point& point : lines.points)
            points.insert(points.end(), {point.x, point.y});
    }
    WarnThinned(thinned, "lines");
    py::dict columns;
    columns["node_xy"] = ToArray(std::move(nodeXy), 2);
    columns["node_kind"] = ToArray(nodeKind);
    columns["node_component"] = ToArray(nodeComponent);
    columns["line_from"] = ToArray(from);
    columns["line_to"] = ToArray(to);
    columns["line_component"] = ToArray(lineComponent);
    columns["line_length"] = ToArray(length);
    columns["line_starts"] = ToArray(lineStarts);
    columns["points"] = ToArray(std::move(points), 2);
    return columns;
}

} // namespace

// The name must match the extension file's, because Python looks for an init function built from
// it.
PYBIND11_MODULE(_core, module) {
    module.doc() = "The engine behind skeletonizer's public functions.";
    module.attr("__version__") = SKEL_VERSION;
    // Default arguments are evaluated once, at import, so the thread count is fixed from then on.
    module.def("thin", &Thin, py::arg("image"), py::arg("return_passes") = false,
               py::arg("keep_pieces") = false, py::arg("threads") = skel::HardwareThreads());
    // Arguments are matched by position: return_passes here feeds returnIterations.
    module.def("thin_volume", &ThinVolume, py::arg("volume"), py::arg("return_passes") = false,
               py::arg("threads") = skel::HardwareThreads());
    module.def("analyze", &Analyze, py::arg("skeleton"));
    module.def("prune", &Prune, py::arg("skeleton"), py::arg("length"));
    module.def("analyze_volume", &AnalyzeVolume, py::arg("skeleton"), py::arg("spacing"));
    module.def("prune_volume", &PruneVolume, py::arg("skeleton"), py::arg("length"),
               py::arg("spacing"));
    // Spacing has no default and must be given; None arrives as an empty optional and keeps the
    // engine's lengths.
    module.def("lines", &Lines, py::arg("skeleton"), py::arg("tolerance"), py::arg("smooth"),
               py::arg("spacing"));
}
