/*
 * Reads a page's rows, selects their shape pixels and sets them in a grid, counting as it goes.
 * With Otsu the page is read twice, first for the histogram and then for the cells. One thread
 * does both jobs in turn; with more, the caller reads bands of rows into a small ring while
 * BandSelector's worker empties it in the same order.
 */
#include "ShapeRows.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Rows read on the caller's thread are selected into the grid on another, a band at a time,
// so that decoding the next rows and setting the cells of the last take two cores. The bands
// are few and kept, so their pages stay warm.
class BandSelector {
public:
    static constexpr int kBandRows = 16;

    BandSelector(const RowSelection& selected, int width, Shapes& shapes)
        : selection_(selected), width_(static_cast<std::size_t>(width)), shapes_(shapes) {
        for (Band& band : bands_)
            band.pixels.resize(kBandRows * width_);
        // Started last, when the bands have their memory, since Work may run at once.
        worker_ = std::thread([this] { Work(); });
    }
    // Work looks for filled bands before it heeds `stopping_`, so those already handed over are
    // still selected. The join keeps the worker from outliving the references it uses, also when a
    // read throws.
    ~BandSelector() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    BandSelector(const BandSelector&) = delete;
    BandSelector& operator=(const BandSelector&) = delete;

    // Reads the next rows, up to a band of them, into the band the selecting thread is done with.
    template <typename ReadRow> void ReadBand(int count, ReadRow read) {
        std::unique_lock lock(mutex_);
        // Both counters only grow, and their difference is the number of bands in use. With 3
        // filled and none selected the reader waits; once 1 is selected, 3 % 3 gives it band 0
        // again.
        changed_.wait(lock, [this] { return filledBands_ - selectedBands_ < kBands; });
        Band& band = bands_[filledBands_ % kBands];
        lock.unlock();
        // The size of `ys` also tells the worker how many rows the band holds: a height of 40
        // gives bands of 16, 16 and 8.
        band.ys.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            band.ys[static_cast<std::size_t>(i)] =
                read(band.pixels.data() + static_cast<std::size_t>(i) * width_);
        // Until the count goes up the band is the reader's alone, so it is filled without the
        // lock. If `read` throws, the count stays and the worker never sees the half-filled band.
        lock.lock();
        ++filledBands_;
        lock.unlock();
        changed_.notify_all();
    }

    // Waits until every band read is selected.
    void Finish() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return selectedBands_ == filledBands_; });
    }

private:
    static constexpr std::size_t kBands = 3;
    struct Band {
        std::vector<QRgb> pixels;
        std::vector<int> ys;
    };

    void Work() {
        for (;;) {
            Band* band = nullptr;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return stopping_ || selectedBands_ < filledBands_; });
                if (selectedBands_ == filledBands_)
                    return;
                band = &bands_[selectedBands_ % kBands];
            }
            // Done without the lock: this thread alone touches the band, the grid cells and the
            // counts until Finish returns.
            for (std::size_t i = 0; i < band->ys.size(); ++i)
                shapes_.pixels +=
                    selection_.Select(band->pixels.data() + i * width_, static_cast<int>(width_),
                                      shapes_.grid.row(band->ys[i]), shapes_.census);
            {
                const std::lock_guard lock(mutex_);
                ++selectedBands_;
            }
            changed_.notify_all();
        }
    }

    const RowSelection& selection_;
    std::size_t width_;
    Shapes& shapes_;
    Band bands_[kBands];
    std::size_t filledBands_ = 0;
    std::size_t selectedBands_ = 0;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread worker_;
};

} // namespace

Shapes ReadShapeRows(PicturePages& pages, int page, const ShapeSelection& selection,
                     const PictureLimits& limits, int threads,
                     const std::function<void(qint64 done, qint64 total)>& rowsRead) {
    std::unique_ptr<PictureRows> rows = pages.Rows(page);
    limits.CheckPixels(rows->Width(), rows->Height());
    std::vector<QRgb> pixels(static_cast<std::size_t>(rows->Width()));
    // Otsu's first pass counts as progress too, so 100 rows are told as 200.
    const qint64 total = qint64(rows->Height()) * (selection.otsu ? 2 : 1);
    qint64 done = 0;
    const auto told = [&] {
        if (rowsRead)
            rowsRead(++done, total);
    };
    int threshold = selection.threshold;
    if (selection.otsu) {
        GreyHistogram histogram{};
        for (int i = 0; i < rows->Height(); ++i) {
            rows->ReadRow(pixels.data());
            AddToGreyHistogram(pixels.data(), rows->Width(), rows->HasAlpha(), histogram);
            told();
        }
        threshold = OtsuThreshold(histogram);
        // The first pass's reader is gone before the second one is made.
        rows.reset();
        rows = pages.Rows(page);
    }
    const RowSelection selected(selection, threshold, rows->HasAlpha());
    Shapes shapes{skel::BinaryGrid(rows->Width(), rows->Height()), 0, {}, rows->DotsPerMetre()};
    const int height = rows->Height();
    if (threads < 2) {
        for (int i = 0; i < height; ++i) {
            // The reader says which row it gave, so rows need not come from the top down.
            const int y = rows->ReadRow(pixels.data());
            shapes.pixels +=
                selected.Select(pixels.data(), rows->Width(), shapes.grid.row(y), shapes.census);
            told();
        }
        return shapes;
    }
    BandSelector selector(selected, rows->Width(), shapes);
    for (int i = 0; i < height; i += BandSelector::kBandRows)
        selector.ReadBand(std::min(BandSelector::kBandRows, height - i), [&](QRgb* row) {
            const int y = rows->ReadRow(row);
            told();
            return y;
        });
    // The selector is destroyed only after the return value is made, so the worker must be done
    // with `shapes` before that.
    selector.Finish();
    return shapes;
}
