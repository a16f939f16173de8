#include "ThreadTeam.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace skel {
namespace {

// Spinning for a tenth of a millisecond covers the gap between the jobs of one thinning run;
// yielding a few times more lets a thread that shares our core finish the item we wait for;
// then sleeping keeps an idle helper off the cores.
constexpr std::chrono::microseconds kSpinTime{100};
constexpr int kPausesPerLook = 32;
constexpr int kYields = 16;

// Items and jobs as packed in a ticket: the job's number in the high half, its item count and
// next item in 16 bits each.
constexpr std::uint64_t kItemBits = 16;
constexpr std::uint64_t kItemMask = (std::uint64_t{1} << kItemBits) - 1;
constexpr std::size_t kMostItems = kItemMask;
constexpr int kMostThreads = 4096;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Returns the value once it differs from seen.
template <class T> T AwaitChange(const std::atomic<T>& value, T seen) {
    const auto spinEnd = std::chrono::steady_clock::now() + kSpinTime;
    do {
        for (int pause = 0; pause < kPausesPerLook; ++pause) {
            const T now = value.load(std::memory_order_acquire);
            if (now != seen)
                return now;
            Pause();
        }
    } while (std::chrono::steady_clock::now() < spinEnd);
    for (int yield = 0; yield < kYields; ++yield) {
        const T now = value.load(std::memory_order_acquire);
        if (now != seen)
            return now;
        std::this_thread::yield();
    }
    for (;;) {
        value.wait(seen, std::memory_order_acquire);
        const T now = value.load(std::memory_order_acquire);
        if (now != seen)
            return now;
    }
}

} // namespace

int HardwareThreads() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

ThreadTeam::ThreadTeam(int threads, Sharing sharing)
    : size_(std::clamp(threads, 1, kMostThreads)), sharing_(sharing) {}

ThreadTeam::~ThreadTeam() {
    stopping_.store(true, std::memory_order_relaxed);
    for (const auto& helper : helpers_) {
        helper->wakes.fetch_add(1, std::memory_order_seq_cst);
        helper->wakes.notify_one();
    }
    for (const auto& helper : helpers_)
        helper->thread.join();
}

int ThreadTeam::threadsFor(std::size_t work, std::size_t worthwhileShare) const {
    const std::size_t shares = sharing_ == Sharing::Always ? work : work / worthwhileShare;
    return static_cast<int>(std::clamp<std::size_t>(shares, 1, static_cast<std::size_t>(size_)));
}

int ThreadTeam::together(int threads) {
    const int wanted = std::clamp(threads, 1, size_);
    startHelpers(wanted - 1);
    return std::min(wanted, 1 + static_cast<int>(helpers_.size()));
}

void ThreadTeam::share(std::size_t items, int threads, Call call, void* context) {
    if (items > kMostItems) {
        // More items than a ticket holds: share them out in turns.
        for (std::size_t first = 0; first < items; first += kMostItems) {
            const std::size_t count = std::min(kMostItems, items - first);
            struct Part {
                Call call;
                void* context;
                std::size_t first;
                void operator()(std::size_t item) const { call(context, first + item); }
            } part{call, context, first};
            forEach(count, threads, part);
        }
        return;
    }
    startHelpers(std::min(threads, size_) - 1);
    const auto helping = std::min(static_cast<std::size_t>(threads - 1), helpers_.size());
    call_.store(call, std::memory_order_relaxed);
    context_.store(context, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    failure_ = nullptr;
    const std::uint64_t job = (ticket_.load(std::memory_order_relaxed) >> 32) + 1;
    ticket_.store(job << 32 | std::uint64_t{items} << kItemBits, std::memory_order_release);
    // Sequentially consistent, as here and below: notify looks for sleepers only after the
    // change, and must not see none before a sleeper can see the change.
    for (std::size_t h = 0; h < helping; ++h) {
        helpers_[h]->wakes.fetch_add(1, std::memory_order_seq_cst);
        helpers_[h]->wakes.notify_one();
    }
    takeItems();
    const auto all = static_cast<std::uint32_t>(items);
    for (std::uint32_t done = done_.load(std::memory_order_acquire); done != all;
         done = done_.load(std::memory_order_acquire))
        AwaitChange(done_, done);
    if (failure_)
        std::rethrow_exception(failure_);
}

// An item is taken only while its job still has items left, so the job it belongs to is the
// one whose call and context were read.
void ThreadTeam::takeItems() {
    std::uint64_t ticket = ticket_.load(std::memory_order_acquire);
    for (;;) {
        const std::uint64_t items = ticket >> kItemBits & kItemMask;
        const std::uint64_t item = ticket & kItemMask;
        if (item >= items)
            return;
        const Call call = call_.load(std::memory_order_relaxed);
        void* context = context_.load(std::memory_order_relaxed);
        if (!ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel))
            continue;
        try {
            call(context, static_cast<std::size_t>(item));
        } catch (...) {
            const std::lock_guard lock(failureMutex_);
            if (!failure_)
                failure_ = std::current_exception();
        }
        if (done_.fetch_add(1, std::memory_order_seq_cst) + 1 == items)
            done_.notify_one();
        ticket = ticket_.load(std::memory_order_acquire);
    }
}

void ThreadTeam::startHelpers(int wanted) {
    // Once a helper runs, keeping it must not fail.
    helpers_.reserve(static_cast<std::size_t>(size_ - 1));
    while (static_cast<int>(helpers_.size()) < wanted && !startFailed_) {
        auto helper = std::make_unique<Helper>();
        try {
            helper->thread = std::thread([this, raw = helper.get()] { serve(*raw); });
        } catch (const std::system_error&) {
            // The calling thread takes the items that helpers would have.
            startFailed_ = true;
            return;
        }
        helpers_.push_back(std::move(helper));
    }
}

void ThreadTeam::serve(Helper& helper) {
    std::uint32_t seen = 0;
    for (;;) {
        seen = AwaitChange(helper.wakes, seen);
        if (stopping_.load(std::memory_order_relaxed))
            return;
        takeItems();
    }
}

} // namespace skel
