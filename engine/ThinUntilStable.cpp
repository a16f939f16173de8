#include "ThinUntilStable.h"

#include "PassKernels.h"
#include "PositionSample.h"
#include "ShareBalance.h"
#include "WordSet.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

namespace skel {
namespace {

using Word = BitGrid::Word;

// Smaller shares, about ten microseconds of work, cost more to hand to a spinning helper and to
// wait for than they save. A pass over every word is measured in words; a later pass by the words
// that the two passes before it selected, around which it visits.
constexpr std::size_t kWordsPerShare = 16384;
constexpr std::size_t kSelectedWordsPerShare = 512;
// One share per thread keeps each thread on the same part of the grid from pass to pass, where
// its words are in its core's cache; threads still take shares as they come free, so that a
// helper late to wake costs nothing.
constexpr int kSharesPerThread = 1;
// How finely a pass's selection is remembered for cutting later passes into shares.
constexpr std::size_t kQuantiles = 16;
// How many selected words a share lets pend before settling them, so that the bookkeeping is
// paid for many words at once; a few tens of kilobytes.
constexpr std::size_t kPendingWords = 2048;
// How many words of a later pass go to the kernels at once: enough to fill the widest vectors
// many times over, few enough to stay in the first-level cache.
constexpr std::size_t kBatchWords = 64;

// The position at the given part of the way through a selection, from its quantiles.
std::size_t Interpolate(const std::vector<std::size_t>& quantiles, double part) {
    const double q = part * static_cast<double>(quantiles.size());
    const auto below = std::min(static_cast<std::size_t>(q), quantiles.size() - 1);
    if (below + 1 == quantiles.size())
        return quantiles[below];
    const double above = q - static_cast<double>(below);
    return quantiles[below] +
           static_cast<std::size_t>(above *
                                    static_cast<double>(quantiles[below + 1] - quantiles[below]));
}

using Selected = SelectedWord;

// A run of consecutive words of a pass, taken by one thread. Shares are updated at every word
// selected, so they lie on cache lines of their own; what the planning thread writes before a
// pass, and what it reads after, take a line each, as every line that changes hands between
// cores costs a pass a fraction of a microsecond.
struct alignas(64) Share {
    // The pass, numbered from 0.
    int pass = 0;
    // The rows of a pass over every word, or the blocks of the word sets of a later pass.
    std::size_t visitBegin = 0;
    std::size_t visitEnd = 0;
    // The words that no other share reads and whose neighbours are all in the blocks of the word
    // sets it owns: it may remove them and write the words around them in the set for the next
    // passes.
    std::size_t innerBegin = 0;
    std::size_t innerEnd = 0;
    // About how many words the share will select, judged by the last pass of the same kind.
    std::size_t expectedWords = 0;

    // The selected words not yet removed, in ascending order of word: the first `pending` of
    // room, at most about kPendingWords or four rows of them. Room is made once, so that words
    // are written only when selected.
    std::vector<Selected> room;
    std::size_t pending = 0;
    // Room for what the kernels select in a row of a pass over every word.
    std::vector<Word> kernelSelected;
    std::array<std::size_t, kBatchWords> batch{};
    // Where the selection lies, for cutting later passes.
    PositionSample sample;
    // Selected words outside the inner words, removed and noted around once every share has
    // finished.
    alignas(64) std::vector<Selected> deferred;
    std::int64_t count = 0;
    std::size_t words = 0;
    std::size_t firstWord = SIZE_MAX;
    std::size_t lastWord = 0;
    double seconds = 0;
    // Where the selection stands at every kQuantiles-th part of it and at its end, taken from
    // the sample, which is many lines long and would move to the planning thread's core.
    std::array<std::size_t, kQuantiles + 1> marks{};

    void clear() {
        pending = 0;
        deferred.clear();
        sample.clear(expectedWords);
        count = 0;
        words = 0;
        firstWord = SIZE_MAX;
        lastWord = 0;
    }
};

using SelectedIt = std::vector<Selected>::iterator;

// Removes the selected cells of the words from first to last and adds to `set` the words whose
// cells can change in the next passes: each word and those above and below it, and where a cell
// at a word's edge is removed, the words beside holding its foreground neighbours. The column is
// noted whatever it holds: testing it for foreground near the change would cost more than the
// few words it spares, and empty words are dropped when visited.
void RemoveAndNote(BinaryGrid& grid, WordSet& set, const Selected* first, const Selected* last) {
    Word* cells = grid.words();
    const std::size_t stride = grid.stride();
    const WordSet::Inserter note = set.inserter();
    for (; first != last; ++first) {
        const std::size_t i = first->index;
        const Word removed = first->cells;
        cells[i] &= ~removed;
        note.insert(i - stride);
        note.insert(i);
        note.insert(i + stride);
        // Rare enough for the branches to be guessed right.
        const auto noteBeside = [&](std::size_t j, Word edge) {
            note.insertIf(j - stride, (cells[j - stride] & edge) != 0);
            note.insertIf(j, (cells[j] & edge) != 0);
            note.insertIf(j + stride, (cells[j + stride] & edge) != 0);
        };
        if ((removed & 1) != 0)
            noteBeside(i - 1, Word{1} << 63);
        if ((removed >> 63) != 0)
            noteBeside(i + 1, 1);
    }
}

// Tracks which words can change in the next pass. A cell's decision depends only on its 3 x 3
// neighbourhood and the pass kind, so a cell left alone by the last pass of the same kind stays
// unselected until something next to it changes. The next pass therefore visits the words next
// to the changes of the two passes before it: kinds alternate, so those are all the changes
// since that kind last ran. The first pass of each kind visits every word.
//
// A large pass is cut into shares of consecutive words, one per thread, that run in one go: each
// share selects, and removes what it selected and notes the words around it, except near its
// edges, where other shares read the grid as it stood before the pass; those few words are
// removed and noted around after all shares have finished. A share removes a selected word, and
// notes around it, once every word that reads it has been evaluated, so that its selection never
// takes more than a few rows of memory.
// Three word sets take turns, so that a pass drains the changes of the two passes before it
// while it fills the third, each share its own blocks.
class IncrementalThinning {
public:
    IncrementalThinning(BinaryGrid& grid, ThreadTeam& team)
        : grid_(grid), team_(team), sets_{WordSet(grid.wordCount()), WordSet(grid.wordCount()),
                                          WordSet(grid.wordCount())},
          shares_(static_cast<std::size_t>(team.size() * kSharesPerThread)),
          seconds_(shares_.size()), balances_{ShareBalance(shares_.size()),
                                              ShareBalance(shares_.size())} {}

    std::int64_t pass(int kind) {
        const int threads = plan();
        const std::size_t shares = threads == 1 ? 1 : std::size_t{kSharesPerThread} * threads;
        cut(shares);
        team_.forEach(shares, threads, [&](std::size_t k) {
            Share& share = shares_[k];
            const auto start = std::chrono::steady_clock::now();
            run(kind, share);
            share.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        if (shares > 1) {
            for (std::size_t k = 0; k < shares; ++k)
                seconds_[k] = shares_[k].seconds;
            balance().learn(seconds_.data(), shares);
        }
        return finish(shares);
    }

private:
    // Threads running a share go by the pass number it holds rather than passesRun_, which the
    // planning thread writes.
    static bool ReadsEveryWord(int pass) { return pass < 2; }
    WordSet& next(int pass) { return sets_[pass % 3]; }
    WordSet& older(int pass) { return sets_[(pass + 1) % 3]; }
    WordSet& newer(int pass) { return sets_[(pass + 2) % 3]; }
    bool readsEveryWord() const { return ReadsEveryWord(passesRun_); }
    ShareBalance& balance() { return balances_[passesRun_ % 2]; }
    WordSet& next() { return next(passesRun_); }
    WordSet& older() { return older(passesRun_); }
    WordSet& newer() { return newer(passesRun_); }

    // How many threads the coming pass is worth.
    int plan() const {
        return readsEveryWord() ? team_.threadsFor(grid_.wordCount(), kWordsPerShare)
                                : team_.threadsFor(selectedWords_[0] + selectedWords_[1],
                                                   kSelectedWordsPerShare);
    }

    void run(int kind, Share& share) {
        share.clear();
        // What may pend, and what a row or a batch may add before the bound is checked.
        share.room.resize(pendingBound() +
                          std::max(kBatchWords, static_cast<std::size_t>(grid_.wordsPerRow())));
        if (ReadsEveryWord(share.pass))
            selectRowByRow(kind, share);
        else
            selectWords(kind, share);
        advance(share, SIZE_MAX);
        if (sampling() && !ReadsEveryWord(share.pass) && share.words != 0) {
            for (std::size_t j = 0; j <= kQuantiles; ++j)
                share.marks[j] =
                    share.sample.at(std::min(share.words - 1, share.words * j / kQuantiles));
        }
    }

    // Cuts the coming pass into m shares.
    void cut(std::size_t m) {
        // Share k owns the blocks from cut k to cut k + 1 and visits the words from first k to
        // first k + 1.
        cuts_.assign(m + 1, 0);
        cuts_[m] = SIZE_MAX;
        firsts_.assign(m + 1, 0);
        if (readsEveryWord()) {
            const auto rowAt = [&](std::size_t k) {
                return static_cast<int>(grid_.height() * balance().before(k, m));
            };
            for (std::size_t k = 0; k <= m; ++k)
                firsts_[k] = grid_.wordIndex(rowAt(k), 0);
            for (std::size_t k = 0; k < m; ++k) {
                shares_[k].visitBegin = static_cast<std::size_t>(rowAt(k));
                shares_[k].visitEnd = static_cast<std::size_t>(rowAt(k + 1));
            }
            for (std::size_t k = 1; k < m; ++k)
                cuts_[k] = firsts_[k] / 64;
        } else {
            // Cut where the selection of the last pass of the same kind divides evenly: kinds
            // remove from opposite sides of a shape, so this pass is likelier to select much
            // where that one did. Passes over every word keep no selection to go by.
            const WordSet::Span span = older().spanWith(newer());
            const std::size_t end = std::max(span.begin, span.end);
            const auto& guide =
                passesRun_ >= 4 ? quantiles_[passesRun_ % 2] : quantiles_[(passesRun_ + 1) % 2];
            for (std::size_t k = 1; k < m; ++k) {
                const double before = balance().before(k, m);
                if (guide.empty()) {
                    cuts_[k] = span.begin + static_cast<std::size_t>(
                                                static_cast<double>(end - span.begin) * before);
                } else {
                    cuts_[k] = std::clamp(Interpolate(guide, before) / 64, span.begin, end);
                }
            }
            for (std::size_t k = 0; k < m; ++k) {
                shares_[k].visitBegin = std::clamp(cuts_[k], span.begin, end);
                shares_[k].visitEnd = std::clamp(cuts_[k + 1], span.begin, end);
                firsts_[k] = shares_[k].visitBegin * 64;
            }
            firsts_[m] = end * 64;
        }
        const std::size_t reach = grid_.stride() + 1;
        for (std::size_t k = 0; k < m; ++k) {
            Share& share = shares_[k];
            share.pass = passesRun_;
            share.expectedWords =
                static_cast<std::size_t>(static_cast<double>(selectedWords_[1]) *
                                         (balance().before(k + 1, m) - balance().before(k, m)));
            if (m == 1) {
                share.innerBegin = 0;
                share.innerEnd = SIZE_MAX;
                continue;
            }
            share.innerBegin = firsts_[k] + reach;
            const std::size_t ownedEnd = k + 1 == m ? SIZE_MAX : cuts_[k + 1] * 64;
            share.innerEnd = std::max(std::min(firsts_[k + 1], ownedEnd), reach) - reach;
        }
        for (std::size_t k = m; k < shares_.size(); ++k)
            shares_[k].clear();
    }

    // Only passes shared among threads are cut where an earlier selection divides; passes over
    // every word are not.
    bool sampling() const { return team_.size() > 1; }

    // Notes where the words selected by a later pass divide into kQuantiles equal parts.
    void noteQuantiles(std::size_t selectedWords) {
        std::vector<std::size_t>& quantiles = quantiles_[passesRun_ % 2];
        quantiles.clear();
        if (readsEveryWord() || selectedWords == 0 || !sampling())
            return;
        std::size_t k = 0;
        std::size_t passed = 0;
        for (std::size_t q = 0; q < kQuantiles; ++q) {
            const std::size_t n = selectedWords * q / kQuantiles;
            while (n - passed >= shares_[k].words)
                passed += shares_[k++].words;
            const Share& share = shares_[k];
            const std::size_t scaled = (n - passed) * kQuantiles;
            const std::size_t j = scaled / share.words;
            const std::size_t rest = scaled % share.words;
            quantiles.push_back(share.marks[j] +
                                (share.marks[j + 1] - share.marks[j]) * rest / share.words);
        }
    }

    // Keeps the words among `count` evaluated ones, in ascending order of word, that have
    // something selected: word k is at indexAt(k), its selection at cells[k]. Whether a word has
    // a selection is hard to predict, so every word is written and only those with one are kept.
    template <class IndexAt>
    void record(Share& share, const Word* cells, std::size_t count, IndexAt&& indexAt) {
        Selected* const first = share.room.data() + share.pending;
        Selected* kept = first;
        for (std::size_t k = 0; k < count; ++k) {
            *kept = {indexAt(k), cells[k]};
            kept += cells[k] != 0;
        }
        keep(share, static_cast<std::size_t>(kept - first));
    }

    // Keeps the `count` selected words written after the pending ones.
    static void keep(Share& share, std::size_t count) {
        if (count == 0)
            return;
        const Selected* first = share.room.data() + share.pending;
        share.pending += count;
        share.words += count;
        share.firstWord = std::min(share.firstWord, first->index);
        share.lastWord = first[count - 1].index;
    }

    void selectRowByRow(int kind, Share& share) {
        const PassKernels& kernels = ActiveKernels();
        const auto words = static_cast<std::size_t>(grid_.wordsPerRow());
        share.kernelSelected.resize(words);
        for (auto y = static_cast<int>(share.visitBegin); y < static_cast<int>(share.visitEnd);
             ++y) {
            const std::size_t first = grid_.wordIndex(y, 0);
            share.count += kernels.selectRun(grid_.words(), first, words, grid_.stride(), kind,
                                             share.kernelSelected.data());
            record(share, share.kernelSelected.data(), words,
                   [&](std::size_t k) { return first + k; });
            advanceIfFull(share, grid_.wordIndex(y + 1, 0));
        }
    }

    void selectWords(int kind, Share& share) {
        const PassKernels& kernels = ActiveKernels();
        const Word* cells = grid_.words();
        const std::size_t stride = grid_.stride();
        std::size_t batched = 0;
        const auto evaluate = [&] {
            const Selection found = kernels.selectAt(cells, share.batch.data(), batched, stride,
                                                     kind, share.room.data() + share.pending);
            share.count += found.cells;
            keep(share, found.words);
            advanceIfFull(share, share.batch[batched - 1] + 1);
            batched = 0;
        };
        // Empty words are dropped without a branch, which the processor would guess badly.
        older(share.pass)
            .drainUnion(newer(share.pass), {share.visitBegin, share.visitEnd}, [&](std::size_t i) {
                share.batch[batched] = i;
                batched += cells[i] != 0;
                if (batched == kBatchWords)
                    evaluate();
            });
        if (batched != 0)
            evaluate();
    }

    // The first of the selected words from first to last at or after word i.
    static SelectedIt firstFrom(SelectedIt first, SelectedIt last, std::size_t i) {
        const auto before = [](const Selected& s, std::size_t j) { return s.index < j; };
        return std::lower_bound(first, last, i, before);
    }

    // Advances once the pending words fill their bound. Only the words within two reaches of the
    // front can stay pending, so that advancing forgets at least half of them.
    void advanceIfFull(Share& share, std::size_t front) {
        if (share.pending >= pendingBound())
            advance(share, front);
    }

    std::size_t pendingBound() const { return std::max(kPendingWords, 4 * (grid_.stride() + 1)); }

    // Given that no word before `front` is left to evaluate, removes the inner pending words that
    // no word left reads, notes the words around them, and forgets them; other shares may still
    // read the words near the share's edges, which wait until every share has finished.
    void advance(Share& share, std::size_t front) {
        const auto first = share.room.begin();
        const auto last = first + static_cast<std::ptrdiff_t>(share.pending);
        const std::size_t reach = grid_.stride() + 1;
        const std::size_t unread = front > reach ? front - reach : 0;
        const auto settledEnd = firstFrom(first, last, unread);
        const auto innerBegin = firstFrom(first, settledEnd, share.innerBegin);
        const auto innerEnd =
            std::max(innerBegin, firstFrom(innerBegin, settledEnd, share.innerEnd));
        share.deferred.insert(share.deferred.end(), first, innerBegin);
        RemoveAndNote(grid_, next(share.pass), std::to_address(innerBegin),
                      std::to_address(innerEnd));
        share.deferred.insert(share.deferred.end(), innerEnd, settledEnd);
        if (sampling() && !ReadsEveryWord(share.pass))
            share.sample.add(first, settledEnd, [](const Selected& s) { return s.index; });
        share.pending = static_cast<std::size_t>(std::copy(settledEnd, last, first) - first);
    }

    std::int64_t finish(std::size_t shares) {
        WordSet& set = next();
        std::int64_t count = 0;
        std::size_t selectedWords = 0;
        std::size_t first = SIZE_MAX;
        std::size_t last = 0;
        for (std::size_t k = 0; k < shares; ++k) {
            const Share& share = shares_[k];
            RemoveAndNote(grid_, set, share.deferred.data(),
                          share.deferred.data() + share.deferred.size());
            count += share.count;
            selectedWords += share.words;
            first = std::min(first, share.firstWord);
            last = std::max(last, share.lastWord);
        }
        if (selectedWords != 0) {
            const std::size_t stride = grid_.stride();
            set.reserve(first - stride - 1, last + stride + 1);
        }
        older().release();
        noteQuantiles(selectedWords);
        selectedWords_[1] = selectedWords_[0];
        selectedWords_[0] = selectedWords;
        ++passesRun_;
        return count;
    }

    // Read by every thread and left alone once made.
    BinaryGrid& grid_;
    ThreadTeam& team_;
    std::array<WordSet, 3> sets_;
    std::vector<Share> shares_;
    // The planning thread's own.
    alignas(64) std::vector<std::size_t> cuts_;
    std::vector<std::size_t> firsts_;
    // How long each share of the last pass took, and what that says about where to cut.
    std::vector<double> seconds_;
    // By the parity of the pass: each kind's cuts err in their own way on where the work lies.
    std::array<ShareBalance, 2> balances_;
    // Words selected by the last pass and the one before.
    std::array<std::size_t, 2> selectedWords_{0, 0};
    // Where the selections of the last two passes divide evenly, by the parity of the pass.
    std::array<std::vector<std::size_t>, 2> quantiles_;
    int passesRun_ = 0;
};

} // namespace

int ThreadsWorthUsing(int width, int height, int threads) {
    // Thinning a picture of up to a few megapixels takes milliseconds, about what waking and
    // joining helpers for its passes costs: 1024 x 1024 pictures ran slower on two threads.
    constexpr std::int64_t kPixelsWorthThreads = std::int64_t{2048} * 2048;
    return std::int64_t{width} * height < kPixelsWorthThreads ? 1 : threads;
}

std::vector<std::int64_t> ThinUntilStable(BinaryGrid& grid, int threads, const PassReport& onPass) {
    ThreadTeam team(ThreadsWorthUsing(grid.width(), grid.height(), threads));
    return ThinUntilStable(grid, team, onPass);
}

std::vector<std::int64_t> ThinUntilStable(BinaryGrid& grid, ThreadTeam& team,
                                          const PassReport& onPass) {
    IncrementalThinning thinning(grid, team);
    std::vector<std::int64_t> counts;
    for (int kind = 1;; kind = 3 - kind) {
        counts.push_back(thinning.pass(kind));
        if (onPass)
            onPass(static_cast<int>(counts.size()), counts.back());
        if (counts.back() == 0)
            return counts;
    }
}

} // namespace skel
