#pragma once

#include "vector/LineFeatures.h"

#include <QIODevice>

// A skeleton's lines as SVG: one polyline per line over a width x height canvas, one unit a
// pixel, for drawing programs and plotters. Throws Exception if `device` fails.
void WriteSvgLines(QIODevice& device, int width, int height, const std::vector<VectorLine>& lines);

// A skeleton as GraphML: its nodes with x, y, kind and component, its lines as edges with
// length, kind and path ("x,y x,y ..."); a loop, which has no node, as a node of kind "loop"
// at its first point with an edge to itself. Ids are "n" and the node's id, loops' after the
// last node's. Throws Exception if `device` fails.
void WriteGraphMl(QIODevice& device, const std::vector<VectorLine>& lines,
                  const std::vector<VectorNode>& nodes);
