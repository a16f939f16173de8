#include "AnalysisTables.h"

#include "TempFiles.h"

#include <QList>
#include <charconv>
#include <gtest/gtest.h>

namespace {

QByteArray Decimals(double length) {
    char text[400];
    const char* end =
        std::to_chars(text, text + sizeof text, length, std::chars_format::fixed, 3).ptr;
    return QByteArray(text, end - text);
}

// The branch table writes most lengths as whole thousandths, and the rest through the general
// conversion: each must read as that gives it, correctly rounded with ties to even, at a half,
// beside one and far beyond the thousandths a double holds exactly.
TEST(AnalysisTablesTest, BranchLengthsHaveThreeDecimalsRoundedAsTheGeneralConversion) {
    const double lengths[] = {
        0,         1,        1.4142135623730951, 2.0625,      2.1875,        0.0005,  0.0015,
        1 + 1e-13, 999.9995, 123456.7894999,     4294967.295, 1e12 + 0.0005, 3e15 + 2};
    PictureAnalysis analysis{QStringLiteral("p,1"), {}, 0, {}, {}};
    skel::MeasuredGraph& graph = analysis.graph;
    graph.components = 1;
    graph.nodes = {{skel::NodeKind::EndPoint, 0, 0, 1}, {skel::NodeKind::Junction, 0, 1, 1}};
    graph.nodePixels = {{3, 4}, {70, 5}};
    for (const double length : lengths)
        graph.branches.push_back({0, 1, length});
    TempFiles files;
    WriteBranchTable(files.Path("branches.csv"), {analysis}, false, 1);

    const QList<QByteArray> rows = TempFiles::Read(files.Path("branches.csv")).split('\n');
    ASSERT_EQ(rows.size(), std::size(lengths) + 2); // the header, and nothing after the last
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        SCOPED_TRACE(lengths[i]);
        EXPECT_EQ(rows[qsizetype(i) + 1], "\"p,1\",1," + QByteArray::number(qulonglong(i + 1)) +
                                              ",end,3,4,junction,70,5," + Decimals(lengths[i]));
    }
}

// Rows are formatted in blocks on several threads: the table must come out in order, numbered
// on across blocks and rounds of blocks and from 1 again in the next picture, whatever the
// threads.
TEST(AnalysisTablesTest, BranchTableIsTheSameOnEveryThreadCount) {
    const auto picture = [](const char* name, std::size_t branches) {
        PictureAnalysis analysis{QString::fromLatin1(name), {}, 0, {}, {}};
        skel::MeasuredGraph& graph = analysis.graph;
        graph.components = 1;
        graph.nodes = {{skel::NodeKind::EndPoint, 0, 0, 1}, {skel::NodeKind::Junction, 0, 1, 1}};
        graph.nodePixels = {{3, 4}, {70, 5}};
        for (std::size_t i = 0; i < branches; ++i)
            graph.branches.push_back({0, 1, static_cast<double>(i) / 8});
        graph.cycles.push_back({0});
        graph.cycleStarts = {{9, 9}};
        return analysis;
    };
    // More rows than one round of blocks on three threads, and a picture of none.
    const std::vector<PictureAnalysis> pictures = {picture("a", 20000), picture("b", 0),
                                                   picture("c", 5)};
    TempFiles files;
    WriteBranchTable(files.Path("one.csv"), pictures, false, 1);
    const QByteArray one = TempFiles::Read(files.Path("one.csv"));
    const QList<QByteArray> rows = one.split('\n');
    ASSERT_EQ(rows.size(), 20001 + 1 + 6 + 2);
    EXPECT_EQ(rows[20000], "a,1,20000,end,3,4,junction,70,5,2499.875");
    EXPECT_EQ(rows[20001], "a,1,20001,cycle,9,9,cycle,9,9,0.000");
    EXPECT_EQ(rows[20002], "b,1,1,cycle,9,9,cycle,9,9,0.000");
    EXPECT_EQ(rows[20003], "c,1,1,end,3,4,junction,70,5,0.000");
    for (const int threads : {2, 3, 8}) {
        SCOPED_TRACE(threads);
        WriteBranchTable(files.Path("many.csv"), pictures, false, threads);
        EXPECT_EQ(TempFiles::Read(files.Path("many.csv")), one);
    }
}

} // namespace
