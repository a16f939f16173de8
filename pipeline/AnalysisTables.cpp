#include "AnalysisTables.h"

#include "ResultFile.h"
#include "ThreadTeam.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Quoted only where a comma, quote or line break would break the row.
QByteArray Field(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    if (!utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\n') && !utf8.contains('\r'))
        return utf8;
    return '"' + utf8.replace('"', "\"\"") + '"';
}

QByteArray Length(double length) {
    return QByteArray::number(length, 'f', 3);
}

// In BranchEnd's order; their lengths known without looking for their ends, row after row.
constexpr std::string_view kEndNames[] = {"end", "junction", "cycle"};

std::string_view EndName(BranchEnd end) {
    return kEndNames[static_cast<std::size_t>(end)];
}

BranchEnd KindOf(skel::NodeKind kind) {
    return kind == skel::NodeKind::EndPoint ? BranchEnd::End : BranchEnd::Junction;
}

// A branch table's rows, formatted straight into a buffer: a dense skeleton has millions, and
// building each field as a string of its own costs several times the formatting.
class RowText {
public:
    // Room that no row reaches is never touched, so is never memory the process holds.
    explicit RowText(std::size_t room)
        : text_(std::make_unique_for_overwrite<char[]>(room)), room_(room) {}

    void put(std::string_view field) {
        std::memcpy(end_(), field.data(), field.size());
        size_ += field.size();
    }
    void put(char c) { text_[size_++] = c; }
    template <std::integral Integer> void put(Integer value) {
        size_ = static_cast<std::size_t>(std::to_chars(end_(), text_.get() + room_, value).ptr -
                                         text_.get());
    }
    // Three decimals, correctly rounded with ties to even: in whole thousandths
    // where the scaling's rounding error cannot carry the value across a half, which is nearly
    // always, as the general conversion costs more than the rest of a row.
    void putLength(double length) {
        const double scaled = length * 1000;
        const double whole = std::floor(scaled);
        if (length >= 0 && scaled < kExactThousandths &&
            std::abs(scaled - whole - 0.5) > kRoundingMargin) {
            const auto thousandths =
                static_cast<std::uint64_t>(whole) + (scaled - whole > 0.5 ? 1u : 0u);
            put(thousandths / 1000);
            const auto fraction = static_cast<unsigned>(thousandths % 1000);
            text_[size_] = '.';
            text_[size_ + 1] = static_cast<char>('0' + fraction / 100);
            text_[size_ + 2] = static_cast<char>('0' + fraction / 10 % 10);
            text_[size_ + 3] = static_cast<char>('0' + fraction % 10);
            size_ += 4;
            return;
        }
        size_ = static_cast<std::size_t>(
            std::to_chars(end_(), text_.get() + room_, length, std::chars_format::fixed, 3).ptr -
            text_.get());
    }
    std::size_t size() const { return size_; }
    // Writes what was put and starts again; false when the device refused it.
    bool flush(QIODevice& device) {
        const auto written = device.write(text_.get(), static_cast<qint64>(size_));
        const bool all = written == static_cast<qint64>(size_);
        size_ = 0;
        return all;
    }

private:
    // Below 2^40 thousandths, length * 1000 is within 2^-13 of the exact product.
    static constexpr double kExactThousandths = 0x1p40;
    static constexpr double kRoundingMargin = 0x1p-10;

    char* end_() { return text_.get() + size_; }

    std::unique_ptr<char[]> text_;
    std::size_t room_;
    std::size_t size_ = 0;
};

// Asks for the ends of a branch some rows on while the rows before it are written: a dense
// skeleton's nodes are scattered over megabytes, and each row would otherwise wait for two.
void PrefetchEnds(const skel::MeasuredGraph& graph, std::size_t row) {
    if (row >= graph.branches.size())
        return;
    const skel::MeasuredBranch& branch = graph.branches[row];
    for (const std::uint32_t node : {branch.from, branch.to}) {
        __builtin_prefetch(&graph.nodes[node]);
        // A measured node's first cell is its own number's.
        __builtin_prefetch(&graph.nodePixels[node]);
    }
}

} // namespace

const char* BranchEndName(BranchEnd end) {
    return EndName(end).data();
}

std::size_t BranchRowCount(const PictureAnalysis& analysis) {
    return analysis.graph.branches.size() + analysis.graph.cycles.size();
}

BranchRow BranchRowAt(const PictureAnalysis& analysis, std::size_t row) {
    const skel::MeasuredGraph& graph = analysis.graph;
    if (row < graph.branches.size()) {
        const skel::MeasuredBranch& branch = graph.branches[row];
        const skel::SkeletonNode& from = graph.nodes[branch.from];
        const skel::SkeletonNode& to = graph.nodes[branch.to];
        return {from.component + 1,   KindOf(from.kind),  KindOf(to.kind),
                graph.position(from), graph.position(to), branch.length};
    }
    const skel::SkeletonPath& cycle = graph.cycles[row - graph.branches.size()];
    const skel::Pixel first = graph.cycleStarts[cycle.firstPixel];
    return {cycle.component + 1, BranchEnd::Cycle, BranchEnd::Cycle, first, first, cycle.length};
}

PictureAnalysis SummarizeGraph(const QString& picture, skel::MeasuredGraph graph,
                               bool withBranches) {
    PictureAnalysis analysis{picture, skel::FiguresOf(graph), 0, {}, {}};
    if (withBranches)
        analysis.graph = std::move(graph);
    return analysis;
}

PictureAnalysis SummarizeGraph(const QString& picture, const skel::VolumeSkeletonGraph& graph,
                               bool withBranches) {
    PictureAnalysis analysis{picture, skel::FiguresOf(graph), 0, {}, {}};
    if (!withBranches)
        return analysis;
    analysis.volumeBranches.reserve(graph.branches.size() + graph.cycles.size());
    for (const skel::SkeletonPath& branch : graph.branches) {
        const skel::SkeletonNode& from = graph.nodes[branch.from];
        const skel::SkeletonNode& to = graph.nodes[branch.to];
        analysis.volumeBranches.push_back({branch.component + 1, KindOf(from.kind), KindOf(to.kind),
                                           graph.position(from), graph.position(to),
                                           branch.length});
    }
    for (const skel::SkeletonPath& cycle : graph.cycles) {
        const skel::Voxel first = graph.pathVoxels[cycle.firstPixel];
        analysis.volumeBranches.push_back(
            {cycle.component + 1, BranchEnd::Cycle, BranchEnd::Cycle, first, first, cycle.length});
    }
    return analysis;
}

QByteArray StatsTable(const std::vector<PictureAnalysis>& pictures, bool volumes) {
    QByteArray table = "picture,components,endpoints,junctions,branches,loops,isolated_loops,"
                       "length";
    table += volumes ? "\n" : ",erased_pieces\n";
    for (const PictureAnalysis& picture : pictures) {
        const skel::SkeletonFigures& f = picture.figures;
        table +=
            Field(picture.picture) + ',' + QByteArray::number(f.components) + ',' +
            QByteArray::number(qulonglong(f.endPoints)) + ',' +
            QByteArray::number(qulonglong(f.junctions)) + ',' +
            QByteArray::number(qulonglong(f.branches)) + ',' +
            QByteArray::number(qulonglong(f.loops)) + ',' +
            QByteArray::number(qulonglong(f.isolatedLoops)) + ',' + Length(f.length) +
            (volumes ? QByteArray() : ',' + QByteArray::number(qlonglong(picture.erasedPieces))) +
            '\n';
    }
    return table;
}

void WriteBranchTable(const QString& fileName, const std::vector<PictureAnalysis>& pictures,
                      bool volumes, int threads) {
    // Rows are formatted a block at a time on every thread and written in order, a round of
    // blocks at a time: a dense skeleton has millions, and its table runs to gigabytes.
    constexpr std::size_t kRowsPerBlock = 2048;
    // Beyond the name, a row takes at most eight numbers of 20 characters, a length of 313, two
    // kinds and its separators.
    constexpr std::size_t kRowRoom = 512;
    std::size_t nameRoom = 0;
    for (const PictureAnalysis& picture : pictures)
        nameRoom = std::max(nameRoom, static_cast<std::size_t>(Field(picture.picture).size()));
    skel::ThreadTeam team(threads);
    std::vector<RowText> blocks;
    for (int i = 0; i < team.size(); ++i)
        blocks.emplace_back(kRowsPerBlock * (kRowRoom + nameRoom));
    WriteResultFile(fileName, [&](QIODevice& device) {
        RowText& header = blocks.front();
        header.put(volumes ? "picture,component,branch,from_kind,from_x,from_y,from_z,to_kind,"
                             "to_x,to_y,to_z,length\n"
                           : "picture,component,branch,from_kind,from_x,from_y,to_kind,to_x,to_y,"
                             "length\n");
        if (!header.flush(device))
            return false;
        for (const PictureAnalysis& picture : pictures) {
            const QByteArray name = Field(picture.picture);
            const std::string_view nameText(name.constData(),
                                            static_cast<std::size_t>(name.size()));
            // Rows are numbered from 1 in each picture's table.
            const auto putRow = [&](RowText& rows, std::size_t i, const auto& row,
                                    auto... coordinates) {
                rows.put(nameText);
                rows.put(',');
                rows.put(row.component);
                rows.put(',');
                rows.put(std::uint64_t{i} + 1);
                rows.put(',');
                const auto putEnd = [&](BranchEnd kind, const auto& end) {
                    rows.put(EndName(kind));
                    ((rows.put(','), rows.put(end.*coordinates)), ...);
                    rows.put(',');
                };
                putEnd(row.fromKind, row.from);
                putEnd(row.toKind, row.to);
                rows.putLength(row.length);
                rows.put('\n');
            };
            const auto putRows = [&](RowText& rows, std::size_t first, std::size_t end) {
                if (!picture.volumeBranches.empty()) {
                    for (std::size_t i = first; i < end; ++i)
                        putRow(rows, i, picture.volumeBranches[i], &skel::Voxel::x, &skel::Voxel::y,
                               &skel::Voxel::z);
                    return;
                }
                for (std::size_t i = first; i < end; ++i) {
                    constexpr std::size_t kRowsAhead = 16;
                    PrefetchEnds(picture.graph, i + kRowsAhead);
                    putRow(rows, i, BranchRowAt(picture, i), &skel::Pixel::x, &skel::Pixel::y);
                }
            };
            const std::size_t count = picture.volumeBranches.empty()
                                          ? BranchRowCount(picture)
                                          : picture.volumeBranches.size();
            const std::size_t perRound = kRowsPerBlock * blocks.size();
            for (std::size_t round = 0; round < count; round += perRound) {
                const std::size_t rows = std::min(perRound, count - round);
                const std::size_t blocksNow = (rows + kRowsPerBlock - 1) / kRowsPerBlock;
                team.forEach(blocksNow, team.size(), [&](std::size_t block) {
                    const std::size_t first = round + block * kRowsPerBlock;
                    putRows(blocks[block], first, std::min(first + kRowsPerBlock, count));
                });
                for (std::size_t block = 0; block < blocksNow; ++block)
                    if (!blocks[block].flush(device))
                        return false;
            }
        }
        return true;
    });
}

void WriteTable(const QString& fileName, const QByteArray& table) {
    WriteResultFile(fileName,
                    [&](QIODevice& device) { return device.write(table) == table.size(); });
}
