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
    WriteBranchTable(files.Path("branches.csv"), {analysis});

    const QList<QByteArray> rows = TempFiles::Read(files.Path("branches.csv")).split('\n');
    ASSERT_EQ(rows.size(), std::size(lengths) + 2); // the header, and nothing after the last
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        SCOPED_TRACE(lengths[i]);
        EXPECT_EQ(rows[qsizetype(i) + 1], "\"p,1\",1," + QByteArray::number(qulonglong(i + 1)) +
                                              ",end,3,4,junction,70,5," + Decimals(lengths[i]));
    }
}

} // namespace
