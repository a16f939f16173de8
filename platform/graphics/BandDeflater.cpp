#include "graphics/BandDeflater.h"

#include <algorithm>
#include <new>
#include <zlib.h>

namespace {

constexpr std::size_t kWindow = 32768;

// The two bytes opening a zlib stream of a 32 KB window, saying how hard it was deflated.
void AddHeader(int level, BandDeflater::Bytes& out) {
    const unsigned effort = level >= 0 && level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = (0x78u << 8) | (effort << 6);
    header += 31 - header % 31;
    out.push_back(static_cast<unsigned char>(header >> 8));
    out.push_back(static_cast<unsigned char>(header));
}

} // namespace

BandDeflater::BandDeflater(int threads, int level, int memLevel, Writer write)
    : level_(level), memLevel_(memLevel), write_(std::move(write)) {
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
    if (spare_.empty())
        return {};
    Bytes spare = std::move(spare_.back());
    spare_.pop_back();
    spare.clear();
    return spare;
}

bool BandDeflater::Add(Bytes bytes, bool last) {
    if (refused_)
        return false;
    auto band = std::make_shared<Band>();
    band->input = std::move(bytes);
    band->dictionary = tail_;
    band->last = last;
    const std::size_t kept = std::min(kWindow, band->input.size());
    tail_.assign(band->input.end() - static_cast<std::ptrdiff_t>(kept), band->input.end());
    if (workers_.empty()) {
        band->output = Spare();
        Deflate(*band);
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
            if (!spare_.empty()) {
                band->output = std::move(spare_.back());
                band->output.clear();
                spare_.pop_back();
            }
        }
        try {
            Deflate(*band);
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

void BandDeflater::Deflate(Band& band) const {
    z_stream stream{};
    if (deflateInit2(&stream, level_, Z_DEFLATED, -15, memLevel_, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    const Bytes& input = band.input;
    if (band.dictionary.empty())
        AddHeader(level_, band.output);
    else
        deflateSetDictionary(&stream, band.dictionary.data(),
                             static_cast<uInt>(band.dictionary.size()));
    std::size_t used = band.output.size();
    // A sync flush adds an empty block; the trailer goes on after.
    band.output.resize(used + deflateBound(&stream, input.size()) + 16);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    const int flush = band.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        stream.next_out = band.output.data() + used;
        stream.avail_out = static_cast<uInt>(band.output.size() - used);
        const int result = deflate(&stream, flush);
        used = band.output.size() - stream.avail_out;
        if (result == Z_STREAM_END || (!band.last && stream.avail_out > 0))
            break;
        band.output.resize(band.output.size() * 2);
    }
    deflateEnd(&stream);
    band.output.resize(used);
    band.adler = adler32(adler32(0, nullptr, 0), input.data(), static_cast<uInt>(input.size()));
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
        spare_.push_back(std::move(front->input));
        spare_.push_back(std::move(front->output));
    }
}
