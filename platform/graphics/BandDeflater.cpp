#include "graphics/BandDeflater.h"

#include <algorithm>
#include <isa-l/igzip_lib.h>
#include <memory>
#include <new>
#include <zlib.h>

namespace {

using Bytes = BandDeflater::Bytes;
using Effort = BandDeflater::Effort;

constexpr int kCompactLevel = 6;

// The two bytes opening a zlib stream of a 32 KB window, saying how hard it was deflated.
void AddHeader(Effort effort, Bytes& out) {
    const unsigned level = effort == Effort::Fast ? 0 : 2;
    unsigned header = (0x78u << 8) | (level << 6);
    header += 31 - header % 31;
    out.push_back(static_cast<unsigned char>(header >> 8));
    out.push_back(static_cast<unsigned char>(header));
}

// Deflates `input` after `dictionary` onto `output`, ending on a byte or, when `last`, the
// stream.
void DeflateCompact(const Bytes& input, const Bytes& dictionary, bool last, Bytes& output) {
    z_stream stream{};
    if (deflateInit2(&stream, kCompactLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    if (!dictionary.empty())
        deflateSetDictionary(&stream, dictionary.data(), static_cast<uInt>(dictionary.size()));
    std::size_t used = output.size();
    // A sync flush adds an empty block; the trailer goes on after.
    output.resize(used + deflateBound(&stream, input.size()) + 16);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        stream.next_out = output.data() + used;
        stream.avail_out = static_cast<uInt>(output.size() - used);
        const int result = deflate(&stream, flush);
        used = output.size() - stream.avail_out;
        if (result == Z_STREAM_END || (!last && stream.avail_out > 0))
            break;
        output.resize(output.size() * 2);
    }
    deflateEnd(&stream);
    output.resize(used);
}

// ISA-L's stream and the tables its level 1 matches with, kept by each thread that deflates:
// 360 KB, too much for a caller's stack and worth not faulting in afresh for every band.
struct FastDeflater {
    isal_zstream stream;
    unsigned char tables[ISAL_DEF_LVL1_DEFAULT];
};

void DeflateFast(const Bytes& input, const Bytes& dictionary, bool last, Bytes& output) {
    thread_local const std::unique_ptr<FastDeflater> kept = std::make_unique<FastDeflater>();
    isal_zstream& stream = kept->stream;
    isal_deflate_init(&stream);
    stream.level = 1;
    stream.level_buf = kept->tables;
    stream.level_buf_size = sizeof kept->tables;
    if (!dictionary.empty())
        isal_deflate_set_dict(&stream, const_cast<uint8_t*>(dictionary.data()),
                              static_cast<uint32_t>(dictionary.size()));
    stream.end_of_stream = last ? 1 : 0;
    stream.flush = last ? NO_FLUSH : SYNC_FLUSH;
    stream.next_in = const_cast<uint8_t*>(input.data());
    stream.avail_in = static_cast<uint32_t>(input.size());
    std::size_t used = output.size();
    // Overlays' rows deflate to a hundredth; the room grows for those that do not.
    output.resize(used + input.size() / 16 + 4096);
    for (;;) {
        stream.next_out = output.data() + used;
        stream.avail_out = static_cast<uint32_t>(output.size() - used);
        if (isal_deflate(&stream) != COMP_OK)
            throw std::bad_alloc();
        used = output.size() - stream.avail_out;
        const bool done = last ? stream.internal_state.state == ZSTATE_END
                               : stream.avail_in == 0 && stream.avail_out > 0;
        if (done)
            break;
        output.resize(output.size() * 2);
    }
    output.resize(used);
}

} // namespace

BandDeflater::BandDeflater(int threads, Effort effort, Preparer prepare, Writer write)
    : effort_(effort), prepare_(std::move(prepare)), write_(std::move(write)) {
    for (int i = 0; threads > 1 && i < threads; ++i)
        workers_.emplace_back([this] { Work(); });
}

BandDeflater::~BandDeflater() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        bands_.clear();
        untaken_ = 0;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

BandDeflater::Bytes BandDeflater::Spare() {
    const std::lock_guard lock(mutex_);
    if (spareGiven_.empty())
        return {};
    Bytes spare = std::move(spareGiven_.back());
    spareGiven_.pop_back();
    return spare;
}

bool BandDeflater::Add(Bytes given, bool last) {
    if (refused_)
        return false;
    std::shared_ptr<Band> band;
    {
        const std::lock_guard lock(mutex_);
        if (!spareBands_.empty()) {
            band = std::move(spareBands_.back());
            spareBands_.pop_back();
        }
    }
    if (!band)
        band = std::make_shared<Band>();
    band->index = added_++;
    band->given = std::move(given);
    band->output.clear();
    band->last = last;
    band->done = false;
    if (workers_.empty()) {
        Make(*band);
        band->done = true;
    }
    {
        const std::lock_guard lock(mutex_);
        bands_.push_back(band);
        if (workers_.empty())
            ++untaken_;
    }
    changed_.notify_all();
    return WriteDone(last ? 0 : 2 * std::max<std::size_t>(workers_.size(), 1) - 1);
}

void BandDeflater::Work() {
    for (;;) {
        std::shared_ptr<Band> band;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || untaken_ < bands_.size(); });
            if (untaken_ == bands_.size())
                return;
            band = bands_[untaken_++];
        }
        try {
            Make(*band);
        } catch (const std::bad_alloc&) {
            band->failed = true;
        }
        {
            const std::lock_guard lock(mutex_);
            band->done = true;
        }
        changed_.notify_all();
    }
}

void BandDeflater::Make(Band& band) const {
    prepare_(band.index, band.given, band.dictionary, band.input);
    if (band.index == 0)
        AddHeader(effort_, band.output);
    if (effort_ == Effort::Fast)
        DeflateFast(band.input, band.dictionary, band.last, band.output);
    else
        DeflateCompact(band.input, band.dictionary, band.last, band.output);
    band.adler = isal_adler32(1, band.input.data(), band.input.size());
}

bool BandDeflater::WriteDone(std::size_t keep) {
    for (;;) {
        std::shared_ptr<Band> front;
        {
            std::unique_lock lock(mutex_);
            if (bands_.empty())
                return true;
            if (!bands_.front()->done) {
                if (bands_.size() <= keep)
                    return true;
                changed_.wait(lock, [this] { return bands_.front()->done; });
            }
            front = std::move(bands_.front());
            bands_.pop_front();
            --untaken_;
        }
        if (front->failed)
            throw std::bad_alloc();
        adler_ = adler32_combine(adler_, front->adler, static_cast<z_off_t>(front->input.size()));
        if (front->last)
            for (int shift = 24; shift >= 0; shift -= 8)
                front->output.push_back(static_cast<unsigned char>(adler_ >> shift));
        if (!write_(front->output)) {
            refused_ = true;
            return false;
        }
        const std::lock_guard lock(mutex_);
        spareGiven_.push_back(std::move(front->given));
        spareBands_.push_back(std::move(front));
    }
}
