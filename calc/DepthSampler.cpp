// SPDX-License-Identifier: MIT
#include "calc/DepthSampler.h"

#include "calc/Ackermann.h"
#include "calc/CallCount.h"
#include "calc/CancelToken.h"
#include "calc/DepthAnchor.h"
#include "calc/HofstadterQ.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>

namespace calc {

namespace {

int SampleSignal() { return SIGRTMIN + 7; }

// The levels below the mark a stack pointer `reach` bytes under it means:
// whole levels only, so never more than the thread is at.
long LevelsBelow(long reach, long bytesPerLevel, long reachAtZero) noexcept {
    const long beyond = reach - reachAtZero;
    if (beyond <= 0 || bytesPerLevel <= 0) return 0;
    return (beyond + bytesPerLevel - 1) / bytesPerLevel;
}

void OnSample(int /*signal*/, siginfo_t* /*info*/, void* context) { AnswerDepthSignal(context); }

void InstallHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = &OnSample;
        sigemptyset(&action.sa_mask);
        // Restarted: a thread interrupted in a system call (a lock, a wait)
        // goes on as if nothing had happened.
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigaction(SampleSignal(), &action, nullptr);
    });
}

// The fill of a painted stack.
constexpr unsigned char kPaint = 0xA5;

struct Painted {
    Recursion recursion;
    Integer argument;
    void* stack;
    std::uintptr_t anchor = 0;
};

// Paints the stack from `base` up to just under this function's frame: its
// own loop keeps to registers, and nothing is called.
__attribute__((noinline)) void Repaint(void* base) {
    constexpr std::uint64_t kWord = 0x0101010101010101u * kPaint;
    const auto top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) - 64;
    for (auto* word = static_cast<volatile std::uint64_t*>(base); reinterpret_cast<std::uintptr_t>(word + 1) <= top;
         ++word) {
        *word = kWord;
    }
}

void* RunPainted(void* data) {
    auto* run = static_cast<Painted*>(data);
    // No sample may leave a signal frame on the painted stack.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SampleSignal());
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    // Taking the slot the first time reaches further down than a shallow
    // recursion does (it registers a destructor, which allocates): take it
    // first, then paint again what it touched.
    DepthSlot* const slot = OwnDepthSlot();
    Repaint(run->stack);
    const CancelToken cancel;
    if (run->recursion == Recursion::kAckermann) {
        (void)Ackermann(1, run->argument, cancel);
    } else {
        (void)SequentialHofstadterQ(run->argument, cancel);
    }
    if (slot != nullptr) run->anchor = slot->anchor.load();
    return nullptr;
}

// How far below its mark the recursion's deepest frame reached, in bytes;
// -1 when it could not be run. The deepest run takes some 20 KiB, or 200 KiB
// in a sanitizer's unoptimised build: a stack five times that is painted and
// searched in a few milliseconds, on the window's thread at the first
// calculation.
long Reach(Recursion recursion, Integer argument) {
    constexpr std::size_t kBytes = std::size_t{1} << 20;
    void* memory = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return -1;
    auto* bytes = static_cast<unsigned char*>(memory);
    std::memset(bytes, kPaint, kBytes);
    Painted run{recursion, argument, memory};
    long reach = -1;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_t thread;
    if (pthread_attr_setstack(&attributes, memory, kBytes) == 0 &&
        pthread_create(&thread, &attributes, &RunPainted, &run) == 0) {
        pthread_join(thread, nullptr);
        std::size_t lowest = 0;
        while (lowest < kBytes && bytes[lowest] == kPaint) ++lowest;
        const auto low = reinterpret_cast<std::uintptr_t>(bytes + lowest);
        if (run.anchor > low) reach = static_cast<long>(run.anchor - low);
    }
    pthread_attr_destroy(&attributes);
    munmap(memory, kBytes);
    return reach;
}

// Two depths each recursion reaches exactly, far enough apart for the bytes
// per level to show clearly, small enough to take well under a millisecond.
FrameShape Measure(Recursion recursion) {
    const bool ackermann = recursion == Recursion::kAckermann;
    const Integer shallow = ackermann ? 100 : 12;
    const Integer deep = ackermann ? 1100 : 24;
    const auto deepest = [&](Integer argument) {
        return ackermann ? CountAckermannCalls(1, argument).deepest : CountHofstadterQCalls(argument).deepest;
    };
    const long near = Reach(recursion, shallow);
    const long far = Reach(recursion, deep);
    const long levels = deepest(deep) - deepest(shallow);
    if (near < 0 || far <= near || levels <= 0) return {};
    FrameShape shape;
    shape.bytesPerLevel = (far - near + levels / 2) / levels;
    shape.reachAtZero = near - shape.bytesPerLevel * deepest(shallow);
    return shape;
}

} // namespace

FrameShape MeasureFrames(Recursion recursion) {
    if (!CALC_DEPTH_SAMPLING) return {};
    // Kept once measured; a measurement that failed (no thread or memory to
    // be had for a moment) is tried again at the next calculation.
    static std::mutex mutex;
    static FrameShape shapes[2];
    const int which = recursion == Recursion::kAckermann ? 0 : 1;
    const std::lock_guard lock(mutex);
    if (shapes[which].bytesPerLevel <= 0) shapes[which] = Measure(recursion);
    return shapes[which];
}

DepthSampler::DepthSampler(Recursion recursion, std::chrono::milliseconds interval)
    : shape_(MeasureFrames(recursion)), interval_(interval) {
    if (!Available()) return;
    InstallHandler();
    // The sampler thread takes no part in the signal: blocked in it, any
    // stray one waits harmlessly.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SampleSignal());
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No thread to sample from (a thread limit): the calculation runs
        // all the same, unsampled.
        shape_ = {};
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

DepthSampler::~DepthSampler() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::vector<int> DepthSampler::Samples(std::size_t from) const {
    const std::lock_guard lock(mutex_);
    if (from >= samples_.size()) return {};
    return {samples_.begin() + static_cast<std::ptrdiff_t>(from), samples_.end()};
}

void DepthSampler::Run() {
    // What each slot's handler had answered when it was last sent the signal,
    // and the thread it was sent to, if any.
    std::vector<unsigned> sent(kDepthSlots, 0);
    std::vector<int> asked(kDepthSlots, 0);
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, interval_, [this] { return stop_; })) {
        lock.unlock();
        const int depth = SampleOnce(sent, asked);
        lock.lock();
        if (depth > 0) samples_.push_back(depth);
    }
}

// Reads the answers to the signals of the last round, and sends the next
// round: a sample is one interval old when it is taken in, and the sampler
// never waits for a thread, which on a single core would have to give up its
// core to answer. A thread that has not yet answered is not sent another
// signal: real-time signals queue, and a thread kept from its core on a busy
// machine would gather one an interval, against the user's limit of queued
// signals, to answer them all at once.
int DepthSampler::SampleOnce(std::vector<unsigned>& sent, std::vector<int>& asked) {
    DepthSlot* const slots = DepthSlots();
    const int used = DepthSlotsUsed();
    int deepest = 0;
    for (int i = 0; i < used; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (asked[at] == 0) continue;
        const DepthSlot& slot = slots[i];
        // The slot's thread has ended, its signal with it.
        if (slot.thread.load() != asked[at]) {
            asked[at] = 0;
            continue;
        }
        if (slot.answers.load(std::memory_order_acquire) == sent[at]) continue;
        asked[at] = 0;
        deepest = std::max(deepest, DepthOf(slot));
    }
    const pid_t process = getpid();
    for (int i = 0; i < used; ++i) {
        const auto at = static_cast<std::size_t>(i);
        DepthSlot& slot = slots[i];
        const pid_t thread = slot.thread.load();
        if (thread == 0 || asked[at] != 0 || !slot.marked.load()) continue;
        sent[at] = slot.answers.load(std::memory_order_acquire);
        // A thread that has ended meanwhile is simply not there (ESRCH).
        if (syscall(SYS_tgkill, process, thread, SampleSignal()) == 0) asked[at] = thread;
    }
    return deepest;
}

// The level a slot's last answer means: the mark's first level, and the
// whole levels between the mark and the stack pointer. No sampled thread
// waits for this: it is worked out here, on the sampler's thread.
int DepthSampler::DepthOf(const DepthSlot& slot) const noexcept {
    const std::uintptr_t stack = slot.answeredStack.load(std::memory_order_relaxed);
    const std::uintptr_t anchor = slot.answeredAnchor.load(std::memory_order_relaxed);
    if (stack == 0 || stack >= anchor) return 0;
    const long below = LevelsBelow(static_cast<long>(anchor - stack), shape_.bytesPerLevel, shape_.reachAtZero);
    return slot.answeredLevel.load(std::memory_order_relaxed) - 1 + static_cast<int>(below);
}

} // namespace calc
