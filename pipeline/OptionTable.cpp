/*
 * Holds the options as one constant table of text and hands it out as a read-only view. Nothing is
 * parsed or checked here: a row only says how an option is spelled, whether it takes a value and
 * what its help says. Code that reads the rows has to fill in the %1 of a help text itself. The
 * order of the rows is the order in which readers meet the options.
 */
#include "OptionTable.h"

namespace {

// The columns are long name, letter, Python keyword, value name and help. As all are plain
// strings, the compiler does not notice two swapped ones: "jobs" has nullptr third, for no
// keyword, and "n" fourth, for its value, while "invert" has its keyword third and nullptr fourth,
// being a switch. A keyword is the long name with underscores for hyphens. Adjacent literals are
// joined with nothing between them, so a piece that is continued ends with its own space. Defaults
// not given as %1 are written out by hand and must be changed here when the code's default
// changes.
constexpr OptionRow Rows[] = {
    {"output", "o", nullptr, "path",
     "Folder for the results, each named after its picture. For one picture, the result's file "
     "name instead, unless it names a folder or ends with '/'; '-' writes it to standard output."},
    {"recursive", "r", nullptr, nullptr,
     "Skeletonize the pictures in folders given as input and in their subfolders, keeping their "
     "layout under the output folder."},
    {"threshold", "t", "threshold", "T",
     "Grey value from which a pixel is a shape, 0 to 255, or 'otsu' (default: 255, exactly "
     "white)."},
    {"invert", nullptr, "invert", nullptr, "Shapes are the pixels below the threshold."},
    {"style", nullptr, "style", "style",
     "red: red on black (default); mask: white on black, 1 bit per pixel; overlay: red over the "
     "picture."},
    {"format", nullptr, "format", "format",
     "Result format: bmp, png or tiff (default: from -o's extension, else bmp)."},
    {"volume", nullptr, nullptr, nullptr,
     "Each picture is a multi-page TIFF holding one volume, its pages the slices from the front, "
     "or with -r a folder of slices numbered in their names; its skeleton is thinned in 3-D and "
     "written as a multi-page TIFF (default format: tiff)."},
    {"spacing", nullptr, nullptr, "Z,Y,X",
     "With --volume: a voxel's size between slices, rows and columns, in the unit of the "
     "lengths and --prune (default: from the TIFF's resolution and ImageJ's slice spacing, in "
     "micrometres where it names a unit; else 1,1,1)."},
    {"jobs", "j", nullptr, "n", "Pictures processed at once (default: %1, the number of cores)."},
    {"threads", nullptr, "threads", "n",
     "Threads for each picture (default: the cores shared among the pictures processed at "
     "once)."},
    {"stats", nullptr, "stats", "file.csv",
     "Write a CSV table with a row of figures per picture: components, end points, junctions, "
     "branches, loops, isolated loops, total length and pieces the thinning erased; '-' for "
     "standard output."},
    {"branches", nullptr, "branches", "file.csv",
     "Write a CSV table with a row per branch and isolated loop: its picture, piece, the kinds "
     "and places of its two ends, and its length; '-' for standard output."},
    {"lines", nullptr, nullptr, "file",
     "Write the skeletons' branches as lines and their end points and junctions as points: "
     "GeoJSON (.geojson), GeoPackage (.gpkg) or Shapefile (.shp), on the map where a picture "
     "is georeferenced, for every picture; DXF (.dxf), SVG (.svg) or GraphML (.graphml) for "
     "one."},
    {"simplify", nullptr, nullptr, "TOL",
     "Simplify the lines of --lines so that no cell lies farther than TOL pixels from them "
     "(default: 0, every cell)."},
    {"smooth", nullptr, nullptr, nullptr,
     "Smooth the lines of --lines, each point moving at most half a pixel from its cell's "
     "centre: staircases become slopes. Lengths stay those of --branches."},
    {"prune", nullptr, "prune", "L",
     "Remove spurs shorter than L pixels (with --volume, in the unit of --spacing) before "
     "drawing and measuring."},
    {"keep-pieces", nullptr, "keep_pieces", nullptr,
     "Keep one cell of each piece that the thinning erases entirely (a 2 x 2 block, a full "
     "stop): the cell nearest the piece's centre, ties to the upper row, then the left column."},
    {"max-pixels", nullptr, "max_pixels", "n",
     "Refuse a picture of more pixels than this before reading it (default: %1)."},
    {"max-pages", nullptr, "max_pages", "n",
     "Refuse a picture of more pages than this (default: %1)."},
    {"max-memory", nullptr, "max_memory", "MiB",
     "Refuse a picture that must be held whole (any but BMP, PNG, JPEG or TIFF rows, and a BMP "
     "overlay of those going to a pipe) if its pixels take more MiB than this (default: %1)."},
    {"allow-truncated", nullptr, "allow_truncated", nullptr,
     "Skeletonize what can be read of a picture whose file ends before its data does, with a "
     "warning, instead of failing it."},
};

} // namespace

// The view points into a constant array that lives as long as the program, so a caller may keep it
// and the pointers in its rows. Its length comes from the array, so a new row needs no count
// changed.
std::span<const OptionRow> OptionRows() {
    return Rows;
}
