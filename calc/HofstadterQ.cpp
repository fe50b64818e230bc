// SPDX-License-Identifier: MIT
#include "calc/HofstadterQ.h"

#include "calc/CallCount.h"
#include "calc/CallRecording.h"
#include "calc/Errors.h"
#include "calc/RecursionSupport.h"
#include "calc/StackSize.h"
#include "calc/ThreadRoom.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#include <oneapi/tbb/task_scheduler_observer.h>

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
// The task scheduler's library is not instrumented, so ThreadSanitizer cannot
// see that it hands a task over to a worker, nor that the task has ended
// before the wait for it returns: say so.
#define CALC_HAND_OVER(address) __tsan_release(address)
#define CALC_TAKE_OVER(address) __tsan_acquire(address)
#else
#define CALC_HAND_OVER(address) (void)(address)
#define CALC_TAKE_OVER(address) (void)(address)
#endif

namespace calc {

namespace {

// Marks the end of a task, however it ends, for ThreadSanitizer.
struct TaskEnd {
    Integer* result;
    ~TaskEnd() { CALC_HAND_OVER(result); }
};

constinit thread_local NestingBounds tBounds;

[[noreturn]] CALC_COLD void Abandon() { calc::Abandon(tBounds); }

// The sequential recursion, with the hook (CallRecording.h) that the
// calculation leaves empty and the trace records with.
template <class Hook>
CALC_RECURSIVE Integer Nest(Integer x, int level) {
    Hook::Call(x, 0, static_cast<std::uint32_t>(level));
    if (x < 3) {
        Hook::Return(1);
        return 1;
    }
    if (level >= tBounds.levels.load(std::memory_order_relaxed)) Abandon();
    if (x == kQProgressArgument) CountProgressCall(tBounds);
    const Integer a = Nest<Hook>(WrapSub(x, 1), level + 1);
    const Integer s = Nest<Hook>(WrapSub(x, a), level + 1);
    const Integer b = Nest<Hook>(WrapSub(x, 2), level + 1);
    const Integer value = WrapAdd(s, KeepFrame(Nest<Hook>(WrapSub(x, b), level + 1)));
    Hook::Return(value);
    return value;
}

// A call of Q(x) for x below this runs as the sequential recursion: Q(19)
// makes some 45,000 calls, a tenth of a millisecond, enough to be worth a task.
constexpr Integer kForkFrom = 20;
// Calls more forks than this below the outermost one run sequentially too, so
// that a huge x forks only near the top and its first descent stays one
// sequential recursion on one thread, as deep as before.
constexpr int kMostForks = 32;

// Looks after the threads of a calculation as they join and leave it.
//
// Each starts on a core of its own. Threads start next to the thread that
// made them and wake next to where they last slept: left alone, pairs of them
// share a core for the first tens of milliseconds, as long as many a
// calculation lasts, while other cores idle. Each thread is moved to the core
// its place in the arena gives, among the cores the process may use, as it
// joins a calculation, and then left free to move again as the system sees
// fit.
//
// A worker that leaves gives back the pages of its stack that the calculation
// touched below where it stands: a deep one touches megabytes, and the
// workers are kept between calculations.
class CalculationThreads : public tbb::task_scheduler_observer {
public:
    explicit CalculationThreads(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) {
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
            for (int core = 0; core < CPU_SETSIZE; ++core) {
                if (CPU_ISSET(static_cast<std::size_t>(core), &allowed)) order_[cores_++] = core;
            }
        }
        CALC_HAND_OVER(this);
        observe(true);
    }
    ~CalculationThreads() override {
        // Returns once no thread is in a call of this observer any more.
        observe(false);
        CALC_TAKE_OVER(this);
    }
    CalculationThreads(const CalculationThreads&) = delete;
    CalculationThreads& operator=(const CalculationThreads&) = delete;

    void on_scheduler_entry(bool /*is_worker*/) override {
        CALC_TAKE_OVER(this);
        if (cores_ >= 2) Spread();
        CALC_HAND_OVER(this);
    }

    void on_scheduler_exit(bool isWorker) override {
        if (isWorker) GiveBackStack();
    }

private:
    void Spread() const {
        const int place = tbb::this_task_arena::current_thread_index();
        if (place < 0) return;
        cpu_set_t own;
        if (sched_getaffinity(0, sizeof own, &own) != 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(static_cast<std::size_t>(order_[place % cores_]), &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0) (void)sched_setaffinity(0, sizeof own, &own);
    }

    // Everything from the stack's end to a margin below this frame; the pages
    // come back, empty, when they are touched again.
    static void GiveBackStack() {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
        void* lowest = nullptr;
        std::size_t bytes = 0;
        const bool known = pthread_attr_getstack(&attributes, &lowest, &bytes) == 0;
        pthread_attr_destroy(&attributes);
        if (!known) return;
        constexpr std::uintptr_t kMargin = std::uintptr_t{256} << 10;
        const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const auto start = reinterpret_cast<std::uintptr_t>(lowest);
        // The frame itself, not a local's address: AddressSanitizer keeps
        // locals whose address is taken on a stack of its own, elsewhere.
        const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        if (frame < start + kMargin || frame > start + bytes) return;
        const std::uintptr_t end = (frame - kMargin) / page * page;
        if (end > start) (void)madvise(lowest, end - start, MADV_DONTNEED);
    }

    // The cores the process may use, in order.
    int order_[CPU_SETSIZE]{};
    int cores_ = 0;
};

// Starts `wanted` threads with a worker's stack, all of them alive at once,
// and ends them again: how many the system let start.
std::size_t ThreadsThatStart(std::size_t wanted) { return base::WaitingThreads().Start(wanted, kStackBytes); }

// Has the task scheduler start all its workers now, while the room they were
// seen to fit in is there: each of them, and the calling thread, waits in a
// task of its own until all have come, for a fifth of a second at most, or
// until the calculation that starts them is cancelled: the user who pressed
// Escape waits for no worker.
void StartWorkers(std::size_t workers, const CancelToken& cancel) {
    if (workers == 0) return;
    using Clock = std::chrono::steady_clock;
    const std::size_t threads = workers + 1;
    tbb::task_arena arena(static_cast<int>(threads), 1);
    std::atomic<std::size_t> arrived{0};
    std::atomic<std::size_t> left{0};
    std::atomic<Clock::rep> until{(Clock::now() + std::chrono::milliseconds(200)).time_since_epoch().count()};
    arena.execute([&] {
        tbb::task_group everyone;
        for (std::size_t i = 0; i < threads; ++i) {
            everyone.run([&arrived, &left, &until, &cancel, threads] {
                arrived.fetch_add(1);
                while (arrived.load() < threads && Clock::now().time_since_epoch().count() < until.load() &&
                       !cancel.Requested()) {
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
                left.fetch_add(1, std::memory_order_release);
            });
        }
        everyone.wait();
    });
    // Every task has ended once the wait returns; this says so in a way that
    // ThreadSanitizer sees, which does not see inside the task scheduler: the
    // cancel token the tasks read may be gone, and its memory reused, as soon
    // as the calculation that owns it ends.
    while (left.load(std::memory_order_acquire) != threads) {}
}

// The threads Q runs on. The first calculation that forks starts them, and
// they are kept, asleep between calculations, until the program ends:
// starting a dozen threads for every calculation and waiting for them to end
// made a cancel on a busy machine take a tenth of a second and more. The task
// scheduler ends the process when it cannot start a worker, so it may start
// only as many as fit the limits of the process (ThreadRoom.h) and have just
// been seen to start.
class Workers {
public:
    // The workers, started by the first call, for the calculation `cancel`
    // belongs to.
    static Workers& Kept(const CancelToken& cancel) {
        static Workers workers(cancel);
        return workers;
    }

    ~Workers() {
        arenas_.clear();
        // Waits until every worker has ended: none outlives the program.
        (void)tbb::finalize(handle_, std::nothrow);
    }

    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // The arena of a calculation on at most `threads` threads, itself included.
    tbb::task_arena& Arena(int threads) {
        const int concurrency = std::max(1, std::min(threads, static_cast<int>(workers_) + 1));
        const std::lock_guard lock(mutex_);
        std::unique_ptr<Place>& place = arenas_[concurrency];
        if (!place) place = std::make_unique<Place>(concurrency);
        return place->arena;
    }

    // Workers the task scheduler may start, besides the calculating thread.
    std::size_t Count() const noexcept { return workers_; }

private:
    explicit Workers(const CancelToken& cancel)
        : workers_(WorkersThatStart()), cap_(tbb::global_control::max_allowed_parallelism, workers_ + 1) {
        StartWorkers(workers_, cancel);
    }

    static std::size_t WorkersThatStart() {
        const auto wanted = static_cast<std::size_t>(std::max(0, tbb::info::default_concurrency() - 1));
        const RoomKeptForOthers kept(wanted);
        if (!kept.Held()) return 0;
        return ThreadsThatStart(WorkersThatFit(RoomForThreads(), wanted));
    }

    struct Place {
        explicit Place(int concurrency) : arena(concurrency, 1), threads((arena.initialize(), arena)) {}
        tbb::task_arena arena;
        CalculationThreads threads;
    };

    tbb::task_scheduler_handle handle_{tbb::attach{}};
    const tbb::global_control stack_{tbb::global_control::thread_stack_size, kStackBytes};
    std::size_t workers_;
    const tbb::global_control cap_;
    std::mutex mutex_;
    std::map<int, std::unique_ptr<Place>> arenas_;
};

} // namespace

// One calculation of Q on many threads. A call at the top of the recursion
// runs its two chains, Q(x-1) then Q(x-a) and Q(x-2) then Q(x-b), as two
// tasks; each chain keeps its order, and every call is still made. Below the
// top each call is the checked sequential recursion, at the absolute level it
// has in the whole tree, so the nesting limit means what it always did.
class TaskTree {
public:
    explicit TaskTree(const CancelToken& cancel) : cancel_(cancel) {}

    // Q(x) as a call at `level`, `forks` forks below the outermost call.
    Integer Call(Integer x, int level, int forks) {
        if (x < 3) return 1;
        if (cancel_.Stopped()) throw ECancelled();
        if (x < kForkFrom || forks >= kMostForks || level >= kNestingLimit) return Sequential(x, level);
        // The first chain runs here and the second as a task that another
        // core takes, so that this thread's first descent goes to x - 1 at
        // once, as the sequential recursion's does.
        Integer t = 0;
        tbb::task_group second;
        CALC_HAND_OVER(&t);
        second.run([&] {
            CALC_TAKE_OVER(&t);
            const TaskEnd end{&t};
            const Integer b = Call(WrapSub(x, 2), level + 1, forks + 1);
            t = Call(WrapSub(x, b), level + 1, forks + 1);
        });
        Integer s = 0;
        try {
            const Integer a = Call(WrapSub(x, 1), level + 1, forks + 1);
            s = Call(WrapSub(x, a), level + 1, forks + 1);
        } catch (...) {
            // The failure is already recorded and every task told to stop;
            // wait for the second chain so that nothing outlives this call.
            second.cancel();
            try {
                second.wait();
            } catch (...) {
                CALC_TAKE_OVER(&t);
            }
            CALC_TAKE_OVER(&t);
            throw;
        }
        try {
            second.wait();
        } catch (...) {
            CALC_TAKE_OVER(&t);
            throw;
        }
        CALC_TAKE_OVER(&t);
        return WrapAdd(s, t);
    }

    // The error the whole calculation ends with, once a task has failed with
    // `error`: the first failure decides, since the others are only the tasks
    // it stopped.
    [[noreturn]] void Rethrow(const std::exception_ptr& error) const {
        switch (failure_.load()) {
        case kTooDeep:
            throw EStackOverflow();
        case kCancelled:
            throw ECancelled();
        default:
            std::rethrow_exception(error);
        }
    }

private:
    enum : int { kNone, kTooDeep, kCancelled };

    Integer Sequential(Integer x, int level) {
        if (x < kForkFrom && level < kNestingLimit - kForkFrom) return Small(x, level);
        try {
            return Nesting::Run(tBounds, cancel_, level, [&] { return Nest<Unrecorded>(x, level); });
        } catch (const EStackOverflow&) {
            Fail(kTooDeep);
            cancel_.StopAll();
            throw;
        } catch (const ECancelled&) {
            Fail(kCancelled);
            throw;
        }
    }

    // A call below the cut-off, far from the nesting limit, ends within a
    // tenth of a millisecond and cannot go too deep: it runs without
    // attaching this thread to the token, which would take the token's lock
    // twice for every such call, on every core. A cancel is seen by the next
    // Call; the progress calls are handed on once the call is done.
    Integer Small(Integer x, int level) {
        tBounds.Allow(kNestingLimit);
        tBounds.progressCalls.store(0, std::memory_order_relaxed);
        const Integer value = Marked(x, level);
        const std::uint64_t calls = tBounds.progressCalls.load(std::memory_order_relaxed);
        if (calls != 0) cancel_.AddProgressCalls(calls);
        return value;
    }

    // The sequential recursion, marked for the depth sampler (DepthAnchor.h)
    // as Nesting::Run marks it; it cannot be abandoned, so nothing jumps past
    // the mark.
    static Integer Marked(Integer x, int level) {
        const DepthAnchor anchor(level);
        return Nest<Unrecorded>(x, level);
    }

    void Fail(int reason) noexcept {
        int none = kNone;
        failure_.compare_exchange_strong(none, reason);
    }

    const CancelToken& cancel_;
    std::atomic<int> failure_{kNone};
};

Integer SequentialHofstadterQ(Integer x, const CancelToken& cancel) {
    return Nesting::Run(tBounds, cancel, 1, [&] { return Nest<Unrecorded>(x, 1); });
}

bool RecordHofstadterQ(Integer x, const CancelToken& cancel, int nestingLimit) {
    return Nesting::Run(
        tBounds, cancel, 1, [&] { return RunRecorded([&] { (void)Nest<Recorded>(x, 1); }); }, nestingLimit);
}

Integer HofstadterQ(Integer x, const CancelToken& cancel, int threads) {
    if (x < kForkFrom) return SequentialHofstadterQ(x, cancel);
    TaskTree tree(cancel);
    Integer value = 0;
    std::exception_ptr error;
    try {
        tbb::task_arena& arena = Workers::Kept(cancel).Arena(threads);
        value = arena.execute([&] { return tree.Call(x, 1, 0); });
    } catch (...) {
        error = std::current_exception();
    }
    if (error) tree.Rethrow(error);
    return value;
}

int HofstadterQWorkers() {
    const CancelToken starting;
    return static_cast<int>(Workers::Kept(starting).Count());
}

Integer HofstadterQ(Integer x, const CancelToken& cancel) {
    return HofstadterQ(x, cancel, tbb::info::default_concurrency());
}

Integer HofstadterQ(Integer x) {
    const CancelToken cancel;
    return HofstadterQ(x, cancel);
}

} // namespace calc
