#include "ThinUntilStable.h"

#include "WordSelection.h"
#include "WordSet.h"

#include <future>
#include <system_error>
#include <utility>

namespace skel {
namespace {

using Word = BitGrid::Word;

// Passes expected to visit fewer words than this stay on the calling thread: for them, starting
// a second thread costs about as much as it saves.
constexpr std::size_t kWordsWorthSharing = 65536;

struct Selected {
    std::size_t index;
    Word cells;
};

// What one share of a pass selected, in ascending order of word, and how many cells.
struct Selection {
    std::vector<Selected> words;
    std::int64_t count = 0;
};

// Tracks which words can change in the next pass. A cell's decision depends only on its 3 x 3
// neighbourhood and the pass kind, so a cell left alone by the last pass of the same kind stays
// unselected until something next to it changes. The next pass therefore visits the words next
// to the changes of the two passes before it: kinds alternate, so those are all the changes
// since that kind last ran. The first pass of each kind visits every word.
class IncrementalThinning {
public:
    explicit IncrementalThinning(BinaryGrid& grid)
        : grid_(grid), older_(grid.wordCount()), newer_(grid.wordCount()) {}

    std::int64_t pass(int kind) {
        const std::size_t expectedWords = readsEveryWord()
                                              ? grid_.wordCount()
                                              : shares_[0].words.size() + shares_[1].words.size();
        if (expectedWords >= kWordsWorthSharing) {
            selectInTwoShares(kind);
        } else {
            selectShare(kind, 0, 1, shares_[0]);
            shares_[1].words.clear();
            shares_[1].count = 0;
        }
        older_.release();
        removeSelected();
        std::swap(older_, newer_);
        ++passesRun_;
        return shares_[0].count + shares_[1].count;
    }

private:
    bool readsEveryWord() const { return passesRun_ < 2; }

    // Decisions only read the grid and each share writes only its own selection and its own
    // blocks of the word set, so the two shares can run at the same time. Without a second
    // thread, the calling thread does both. A failure in either share reaches the caller once
    // both have stopped.
    void selectInTwoShares(int kind) {
        const auto secondShare = [&] { selectShare(kind, 1, 2, shares_[1]); };
        std::future<void> helper;
        try {
            helper = std::async(std::launch::async, secondShare);
        } catch (const std::system_error&) {
            helper = std::async(std::launch::deferred, secondShare);
        }
        selectShare(kind, 0, 2, shares_[0]);
        helper.get();
    }

    // Notes what this pass selects in share `part` of `parts` equal shares of the grid.
    void selectShare(int kind, int part, int parts, Selection& share) {
        const Word* cells = grid_.words();
        share.words.clear();
        share.count = 0;
        const auto record = [&](std::size_t i, Word selected) {
            if (selected != 0) {
                share.words.push_back({i, selected});
                share.count += CountCells(selected);
            }
        };
        if (readsEveryWord()) {
            const auto rowAt = [&](int boundary) {
                return static_cast<int>(std::int64_t{grid_.height()} * boundary / parts);
            };
            SelectInRows(grid_, kind, rowAt(part), rowAt(part + 1), record);
            return;
        }
        const WordSet::Span span = older_.spanWith(newer_);
        if (span.begin >= span.end)
            return;
        const auto blockAt = [&](int boundary) {
            return span.begin + (span.end - span.begin) * static_cast<std::size_t>(boundary) /
                                    static_cast<std::size_t>(parts);
        };
        // Words are evaluated in pairs; one may be left waiting for a partner.
        const std::size_t stride = grid_.stride();
        constexpr std::size_t kNone = SIZE_MAX;
        std::size_t waiting = kNone;
        older_.drainUnion(newer_, {blockAt(part), blockAt(part + 1)}, [&](std::size_t i) {
            if (waiting == kNone) {
                waiting = i;
                return;
            }
            const WordPair selected = SelectedCellsAt(cells, waiting, i, stride, kind);
            record(waiting, selected[0]);
            record(i, selected[1]);
            waiting = kNone;
        });
        if (waiting != kNone)
            record(waiting, SelectedCellsAt(cells, waiting, stride, kind));
    }

    void removeSelected() {
        const std::vector<Selected>& first = shares_[0].words;
        const std::vector<Selected>& second = shares_[1].words;
        if (first.empty() && second.empty())
            return;
        const std::size_t stride = grid_.stride();
        older_.reserve((first.empty() ? second : first).front().index - stride - 1,
                       (second.empty() ? first : second).back().index + stride + 1);
        Word* cells = grid_.words();
        for (const Selection& share : shares_)
            for (const Selected& selected : share.words) {
                cells[selected.index] &= ~selected.cells;
                touchAround(selected.index, selected.cells);
            }
    }

    // Adds every word holding a foreground neighbour of a removed cell to the set for the next
    // passes, within the span reserved for them.
    void touchAround(std::size_t i, Word removed) {
        const Word* cells = grid_.words();
        const std::size_t stride = grid_.stride();
        const Word reach = removed | (removed << 1) | (removed >> 1);
        const auto touchColumn = [&](std::size_t j, Word near) {
            older_.insertIf(j - stride, (cells[j - stride] & near) != 0);
            older_.insertIf(j, (cells[j] & near) != 0);
            older_.insertIf(j + stride, (cells[j + stride] & near) != 0);
        };
        touchColumn(i, reach);
        if ((removed & 1) != 0)
            touchColumn(i - 1, Word{1} << 63);
        if ((removed >> 63) != 0)
            touchColumn(i + 1, 1);
    }

    BinaryGrid& grid_;
    WordSet older_;
    WordSet newer_;
    Selection shares_[2];
    int passesRun_ = 0;
};

} // namespace

std::vector<std::int64_t> ThinUntilStable(BinaryGrid& grid) {
    IncrementalThinning thinning(grid);
    std::vector<std::int64_t> counts;
    for (int kind = 1;; kind = 3 - kind) {
        counts.push_back(thinning.pass(kind));
        if (counts.back() == 0)
            return counts;
    }
}

} // namespace skel
