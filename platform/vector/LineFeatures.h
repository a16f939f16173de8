#pragma once

#include <QString>
#include <array>
#include <vector>

// A skeleton's branch or loop as a line, and a node as a point, in pixels (x right, y down).
struct VectorLine {
    QString kind; // "branch" or "loop"
    double length;
    qint64 component;
    qint64 from; // node ids; -1 for a loop
    qint64 to;
    std::vector<std::array<double, 2>> points;
};
struct VectorNode {
    QString kind; // "end" or "junction"
    int degree;
    qint64 component;
    qint64 id;
    std::array<double, 2> point;
};
