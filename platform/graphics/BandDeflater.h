#pragma once

#include "graphics/LargePageAllocator.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One zlib stream of bytes made a band at a time, the bands made and deflated on up to
// `threads` threads at once. Each band's bytes, and the stream's last 32 KB before them as its
// dictionary, are made by `prepare` from what was given for the band, on the thread that
// deflates it; the band ends on a byte (a sync flush), so the pieces join into one stream, a few
// bytes longer than a single deflate's. The bands, not the threads, decide its bytes. The pieces
// go to `write` in order, a piece a band, the first with the stream's header and the last with
// its checksum. Holds up to twice `threads` bands.
class BandDeflater {
public:
    using Bytes = std::vector<unsigned char, LargePageAllocator<unsigned char>>;
    using Writer = std::function<bool(const Bytes& piece)>;
    // Makes band `band` (from 0) of `given`: its bytes into `input` and, for all but the first,
    // up to 32 KB of the bytes before them into `dictionary`. Both come as a band before left
    // them, so that resizing them costs nothing when their sizes stay.
    using Preparer =
        std::function<void(std::size_t band, const Bytes& given, Bytes& dictionary, Bytes& input)>;

    enum class Effort {
        // zlib's level 6, libpng's own: the smaller files of the two, for masks' few bytes.
        Compact,
        // ISA-L's level 1: ten times as fast as zlib's fastest levels on overlays' rows, for
        // files as small as their level 3 gives.
        Fast,
    };

    BandDeflater(int threads, Effort effort, Preparer prepare, Writer write);
    ~BandDeflater();
    BandDeflater(const BandDeflater&) = delete;
    BandDeflater& operator=(const BandDeflater&) = delete;

    // A buffer for what the next band is given, empty or as one was given before, so that
    // resizing it to the same size costs nothing: fresh pages of memory for every band cost
    // more than their deflate.
    Bytes Spare();

    // Takes what the next band is given, `last` for the stream's end. False once `write` has
    // refused a piece; throws std::bad_alloc when the deflate finds no memory.
    bool Add(Bytes given, bool last);

private:
    struct Band {
        std::size_t index = 0;
        Bytes given;
        Bytes dictionary;
        Bytes input;
        bool last = false;
        Bytes output;
        unsigned long adler = 0;
        bool done = false;
        bool failed = false;
    };

    void Work();
    void Make(Band& band) const;
    // Writes the bands done at the front, waiting for those until at most `keep` are left.
    bool WriteDone(std::size_t keep);

    const Effort effort_;
    const Preparer prepare_;
    const Writer write_;
    std::size_t added_ = 0;
    unsigned long adler_ = 1;
    bool refused_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Band>> bands_;
    // Bands written, kept with their buffers' room for the next, and what they were given.
    std::vector<std::shared_ptr<Band>> spareBands_;
    std::vector<Bytes> spareGiven_;
    std::size_t untaken_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};
