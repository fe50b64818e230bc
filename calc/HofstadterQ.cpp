#include "calc/HofstadterQ.h"

#include "calc/CallCount.h"
#include "calc/DepthSampler.h"
#include "calc/Errors.h"
#include "calc/RecursionSupport.h"
#include "calc/StackSize.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#include <oneapi/tbb/task_scheduler_observer.h>

#include <sched.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>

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

CALC_RECURSIVE Integer Nest(Integer x, int level) {
    if (x < 3) return 1;
    if (level >= tBounds.levels.load(std::memory_order_relaxed)) Abandon();
    if (x == kQProgressArgument) CountProgressCall(tBounds);
    const Integer a = Nest(WrapSub(x, 1), level + 1);
    const Integer s = Nest(WrapSub(x, a), level + 1);
    const Integer b = Nest(WrapSub(x, 2), level + 1);
    return WrapAdd(s, KeepFrame(Nest(WrapSub(x, b), level + 1)));
}

// A call of Q(x) for x below this runs as the sequential recursion: Q(19)
// makes some 45,000 calls, a tenth of a millisecond, enough to be worth a task.
constexpr Integer kForkFrom = 20;
// Calls more forks than this below the outermost one run sequentially too, so
// that a huge x forks only near the top and its first descent stays one
// sequential recursion on one thread, as deep as before.
constexpr int kMostForks = 32;

// Room a worker takes in the address space: its stack, and the heap that the
// C library may set aside for it.
constexpr std::size_t kWorkerRoom = kStackBytes + (std::size_t{64} << 20);
// Room left for everything else when the address space is limited.
constexpr std::size_t kSpareRoom = std::size_t{128} << 20;

// How many threads a calculation may run on, itself included. The task
// scheduler ends the process when it cannot start a worker, so under an
// address-space limit only the workers that surely fit are asked for.
int Concurrency(int wanted) {
    int threads = std::max(1, std::min(wanted, tbb::info::default_concurrency()));
    rlimit address{};
    if (getrlimit(RLIMIT_AS, &address) != 0 || address.rlim_cur == RLIM_INFINITY) return threads;
    std::size_t pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const std::size_t inUse = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (pages == 0 || inUse + kSpareRoom >= address.rlim_cur) return 1;
    const std::size_t workers = (address.rlim_cur - inUse - kSpareRoom) / kWorkerRoom;
    return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads), workers + 1));
}

// Starts each thread that joins a calculation on a core of its own. The
// workers are new threads for every calculation, and new threads start next
// to the thread that made them: left alone, pairs of them share a core for
// the first tens of milliseconds, as long as many a calculation lasts, while
// other cores idle. Each thread is moved once to the core its place in the
// arena gives, among the cores the process may use, and then left free to
// move again as the system sees fit.
class SpreadThreads : public tbb::task_scheduler_observer {
public:
    explicit SpreadThreads(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) {
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            if (CPU_ISSET(static_cast<std::size_t>(core), &allowed)) order_[cores_++] = core;
        }
        if (cores_ < 2) return;
        CALC_HAND_OVER(this);
        observe(true);
    }
    ~SpreadThreads() override { observe(false); }
    SpreadThreads(const SpreadThreads&) = delete;
    SpreadThreads& operator=(const SpreadThreads&) = delete;

    void on_scheduler_entry(bool /*is_worker*/) override {
        CALC_TAKE_OVER(this);
        const int place = tbb::this_task_arena::current_thread_index();
        if (place < 0) return;
        cpu_set_t own;
        if (sched_getaffinity(0, sizeof own, &own) != 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(static_cast<std::size_t>(order_[place % cores_]), &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0) (void)sched_setaffinity(0, sizeof own, &own);
    }

private:
    // The cores the process may use, in order.
    int order_[CPU_SETSIZE]{};
    int cores_ = 0;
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
            return Nesting::Run(tBounds, cancel_, [&] {
                const DepthAnchor anchor(level);
                return Nest(x, level);
            });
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

    // The sequential recursion, marked for the depth sampler (DepthSampler.h).
    static Integer Marked(Integer x, int level) {
        const DepthAnchor anchor(level);
        return Nest(x, level);
    }

    void Fail(int reason) noexcept {
        int none = kNone;
        failure_.compare_exchange_strong(none, reason);
    }

    const CancelToken& cancel_;
    std::atomic<int> failure_{kNone};
};

Integer SequentialHofstadterQ(Integer x, const CancelToken& cancel) {
    return Nesting::Run(tBounds, cancel, [&] {
        const DepthAnchor anchor(1);
        return Nest(x, 1);
    });
}

Integer HofstadterQ(Integer x, const CancelToken& cancel, int threads) {
    if (x < kForkFrom) return SequentialHofstadterQ(x, cancel);
    TaskTree tree(cancel);
    Integer value = 0;
    std::exception_ptr error;
    // The handle lets the calculation wait, at its end, until the workers it
    // started have ended too: no thread outlives it.
    tbb::task_scheduler_handle workers{tbb::attach{}};
    try {
        const tbb::global_control stack(tbb::global_control::thread_stack_size, kStackBytes);
        tbb::task_arena arena(Concurrency(threads), 1);
        arena.initialize();
        const SpreadThreads spread(arena);
        value = arena.execute([&] { return tree.Call(x, 1, 0); });
    } catch (...) {
        error = std::current_exception();
    }
    // Fails, harmlessly, while another calculation still uses the workers.
    (void)tbb::finalize(workers, std::nothrow);
    if (error) tree.Rethrow(error);
    return value;
}

Integer HofstadterQ(Integer x, const CancelToken& cancel) {
    return HofstadterQ(x, cancel, tbb::info::default_concurrency());
}

Integer HofstadterQ(Integer x) {
    const CancelToken cancel;
    return HofstadterQ(x, cancel);
}

} // namespace calc
