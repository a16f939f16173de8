#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace skel {

// How many threads one picture uses unless told otherwise: every hardware thread, or 1 where
// the machine does not say.
int HardwareThreads();

// Up to size() threads that share out the items of one job at a time: the calling thread and
// helpers started when first needed and stopped with the team. A thinning run hands out
// thousands of jobs of some tens of microseconds each, so an idle helper spins briefly before it
// sleeps, and the caller never waits for a helper that has not yet taken an item.
class ThreadTeam {
public:
    // Whether work is shared only where that saves time, or down to the smallest piece, which
    // shows on small pictures whatever can go wrong between threads.
    enum class Sharing { WhenWorthIt, Always };

    // threads below 1 count as 1.
    explicit ThreadTeam(int threads, Sharing sharing = Sharing::WhenWorthIt);
    ~ThreadTeam();
    ThreadTeam(const ThreadTeam&) = delete;
    ThreadTeam& operator=(const ThreadTeam&) = delete;

    int size() const { return size_; }

    // How many threads work of the given size is worth, where shares smaller than
    // worthwhileShare cost more to hand out than they save.
    int threadsFor(std::size_t work, std::size_t worthwhileShare) const;

    // Starts the helpers that a job on `threads` threads needs and returns how many threads it
    // will have: fewer only where helpers could not be started. A job of that many items on
    // that many threads has every item under way at once, so its items may wait for one another.
    int together(int threads);

    // Calls job(item) once for every item from 0 to items - 1, on up to `threads` threads of
    // the team (at most size()), each taking the next item not yet taken, and returns when all
    // calls have returned. The first exception thrown by any call is rethrown here.
    template <class Job> void forEach(std::size_t items, int threads, Job&& job) {
        if (threads <= 1 || items <= 1) {
            for (std::size_t item = 0; item < items; ++item)
                job(item);
            return;
        }
        using Plain = std::remove_reference_t<Job>;
        share(
            items, threads,
            [](void* context, std::size_t item) { (*static_cast<Plain*>(context))(item); },
            const_cast<void*>(static_cast<const void*>(&job)));
    }

private:
    using Call = void (*)(void*, std::size_t);

    // A helper's own wake-up count, on a cache line of its own so that waking one helper does
    // not disturb the others.
    struct alignas(64) Helper {
        std::atomic<std::uint32_t> wakes{0};
        std::thread thread;
    };

    void share(std::size_t items, int threads, Call call, void* context);
    void startHelpers(int wanted);
    void serve(Helper& helper);
    void takeItems();

    int size_;
    Sharing sharing_;
    bool startFailed_ = false;
    std::vector<std::unique_ptr<Helper>> helpers_;
    std::atomic<bool> stopping_{false};
    // The job's number, how many items it has and the next item to take, in one word so that
    // taking an item checks all three at once.
    alignas(64) std::atomic<std::uint64_t> ticket_{0};
    std::atomic<Call> call_{nullptr};
    std::atomic<void*> context_{nullptr};
    alignas(64) std::atomic<std::uint32_t> done_{0};
    std::mutex failureMutex_;
    std::exception_ptr failure_;
};

} // namespace skel
