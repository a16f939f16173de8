#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One zlib stream of bytes given a band at a time, the bands deflated on up to `threads` threads
// at once. Each band starts from the 32 KB before it as its dictionary and ends on a byte (a
// sync flush), so the pieces join into one stream, a few bytes longer than a single deflate's;
// the bands, not the threads, decide its bytes. The pieces go to `write` in order, a piece a
// band, the first with the stream's header and the last with its checksum. Holds up to twice
// `threads` bands.
class BandDeflater {
public:
    using Bytes = std::vector<unsigned char>;
    using Writer = std::function<bool(const Bytes& piece)>;

    enum class Effort {
        // zlib's level 6, libpng's own: the smallest files of the two, for masks' few bytes.
        Compact,
        // ISA-L's level 1: ten times as fast as zlib's fastest levels on overlays' rows, for
        // files as small as their level 3 gives.
        Fast,
    };

    BandDeflater(int threads, Effort effort, Writer write);
    ~BandDeflater();
    BandDeflater(const BandDeflater&) = delete;
    BandDeflater& operator=(const BandDeflater&) = delete;

    // An empty buffer for the next band, with the room of one written before: fresh pages of
    // memory for every band cost more than their deflate's matching.
    Bytes Spare();

    // Takes the next band, `last` for the stream's end. False once `write` has refused a piece;
    // throws std::bad_alloc when zlib finds no memory.
    bool Add(Bytes band, bool last);

private:
    struct Band {
        Bytes input;
        // The stream's last 32 KB before the band.
        Bytes dictionary;
        bool last = false;
        Bytes output;
        unsigned long adler = 0;
        bool done = false;
        bool failed = false;
    };

    void Work();
    void Deflate(Band& band) const;
    // Writes the bands done at the front, waiting for those until at most `keep` are left.
    bool WriteDone(std::size_t keep);

    const Effort effort_;
    const Writer write_;
    Bytes tail_;
    unsigned long adler_ = 1;
    bool refused_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Band>> bands_;
    std::vector<Bytes> spare_;
    std::size_t untaken_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};
