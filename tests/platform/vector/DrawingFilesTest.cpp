/*
 * Lets other programs judge the written drawings: rsvg-convert draws the SVG and networkx loads
 * the GraphML. Both tests start from the same small set of lines, write it to a scratch folder,
 * close the file and run the program through Output.
 */
#include "vector/DrawingFiles.h"

#include "TempFiles.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// A tee and a square loop, in pixel centres.
std::vector<VectorLine> Lines() {
    // Each branch ends at (3.5, 1.5), node 2 of Nodes(). The loop has -1 for both of its nodes and
    // repeats its first point to close itself.
    return {
        {"branch", 2.0, 1, 0, 2, {{1.5, 1.5}, {2.5, 1.5}, {3.5, 1.5}}},
        {"branch", 2.0, 1, 1, 2, {{5.5, 1.5}, {4.5, 1.5}, {3.5, 1.5}}},
        {"branch", 2.0, 1, 3, 2, {{3.5, 3.5}, {3.5, 2.5}, {3.5, 1.5}}},
        {"loop", 8.0, 2, -1, -1, {{8.5, 5.5}, {10.5, 5.5}, {10.5, 7.5}, {8.5, 7.5}, {8.5, 5.5}}}};
}
std::vector<VectorNode> Nodes() {
    return {{"end", 1, 1, 0, {1.5, 1.5}},
            {"end", 1, 1, 1, {5.5, 1.5}},
            {"junction", 3, 1, 2, {3.5, 1.5}},
            {"end", 1, 1, 3, {3.5, 3.5}}};
}

QString Output(const QString& program, const QStringList& arguments) {
    QProcess process;
    // Standard output is the result; standard error is shown only if the exit code is not 0.
    process.start(program, arguments);
    process.waitForFinished(60000);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(DrawingFilesTest, AnSvgRendererCoversEveryCellOfTheLines) {
    TempFiles files;
    QFile svg(files.Path("lines.svg"));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    WriteSvgLines(svg, 12, 9, Lines());
    // Closing flushes the buffered text, which the other process could otherwise miss.
    svg.close();
    Output("rsvg-convert", {"-o", files.Path("lines.png"), svg.fileName()});
    const QImage drawn(files.Path("lines.png"));
    ASSERT_EQ(drawn.size(), QSize(12, 9));
    for (const VectorLine& line : Lines())
        for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
            // Every cell a step passes through.
            const auto [ax, ay] = line.points[i];
            const auto [bx, by] = line.points[i + 1];
            // No step is longer than two cells, so its ends and middle touch each cell: from x =
            // 8.5 to 10.5 they fall in cells 8, 9 and 10.
            for (double t = 0; t <= 1; t += 0.5) {
                const int x = int(ax + t * (bx - ax)), y = int(ay + t * (by - ay));
                // A pixel left unpainted is transparent with red 0, so any red shows that a line
                // was drawn there.
                EXPECT_GT(qRed(drawn.pixel(x, y)), 0) << x << "," << y;
            }
        }
    EXPECT_EQ(qAlpha(drawn.pixel(0, 8)), 0) << "drawn where no line runs";
}

TEST(DrawingFilesTest, NetworkxReadsTheGraph) {
    TempFiles files;
    QFile graphml(files.Path("skeleton.graphml"));
    ASSERT_TRUE(graphml.open(QIODevice::WriteOnly));
    WriteGraphMl(graphml, Lines(), Nodes());
    graphml.close();
    // Four nodes and the loop's own make 5, with three branches and the loop as 4 edges. The
    // lengths add up to 2 + 2 + 2 + 8 = 14. Nodes are numbered from 0, so n2 is the junction and
    // n4 the loop.
    const QString summary = Output(
        "/usr/bin/python3",
        {"-c",
         "import sys, networkx as nx\n"
         "G = nx.read_graphml(sys.argv[1])\n"
         "print(G.number_of_nodes(), G.number_of_edges(), sorted(d for _, d in G.degree()),\n"
         "      sum(l for *_, l in G.edges(data='length')), G.nodes['n2']['kind'],\n"
         "      G.nodes['n4']['kind'], G.nodes['n2']['x'])",
         graphml.fileName()});
    // The loop is a node of its own with an edge to itself, which counts twice in its degree.
    EXPECT_EQ(summary.trimmed(), "5 4 [1, 1, 1, 2, 3] 14.0 junction loop 3.5");
}

} // namespace
