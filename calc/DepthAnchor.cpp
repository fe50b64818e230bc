// SPDX-License-Identifier: MIT
#include "calc/DepthAnchor.h"

#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace calc {

namespace {

// A slot whose `thread` is 0 is free; otherwise it holds the id of the thread that claimed it.
DepthSlot gSlots[kDepthSlots];
// One past the highest slot ever claimed. It never falls, so scans up to it may meet freed slots.
std::atomic<int> gSlotsUsed{0};

// The slot of this thread; a plain pointer the handler can read at any time.
constinit thread_local DepthSlot* tSlot = nullptr;

// Gives the slot back when its thread ends.
struct SlotOwner {
    // The pointer goes first, so a signal arriving from here on finds no slot. `thread` is cleared
    // last, because from then on another thread may claim the slot.
    ~SlotOwner() {
        DepthSlot* slot = tSlot;
        if (slot == nullptr) return;
        tSlot = nullptr;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slot->marked.store(false);
        slot->thread.store(0);
    }
};
thread_local SlotOwner tOwner;

std::uintptr_t InterruptedStack(void* context) noexcept {
#if CALC_DEPTH_SAMPLING && defined(__x86_64__)
    return static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP]);
#elif CALC_DEPTH_SAMPLING && defined(__aarch64__)
    return static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.sp);
#else
    (void)context;
    return 0;
#endif
}

} // namespace

DepthSlot* DepthSlots() noexcept { return gSlots; }

int DepthSlotsUsed() noexcept { return gSlotsUsed.load(); }

// Claims the first free slot on a thread's first use and returns the same one afterwards; null
// when all kDepthSlots are taken.
DepthSlot* OwnDepthSlot() noexcept {
    if (tSlot != nullptr) return tSlot;
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    for (int i = 0; i < kDepthSlots; ++i) {
        pid_t none = 0;
        if (gSlots[i].thread.compare_exchange_strong(none, self)) {
            int used = gSlotsUsed.load();
            // Only ever raises the mark: claiming index 2 turns 1 into 3 but leaves 5 alone. A
            // failed exchange reloads `used`, so the test runs again on the current value.
            while (used < i + 1 && !gSlotsUsed.compare_exchange_weak(used, i + 1)) {}
            (void)&tOwner; // its destructor gives the slot back
            tSlot = &gSlots[i];
            return tSlot;
        }
    }
    return nullptr;
}

DepthAnchor::DepthAnchor(int level) noexcept {
    DepthSlot* slot = OwnDepthSlot();
    if (slot == nullptr) return;
    // Marked last, so that a signal in between sees either no mark or a
    // whole one.
    slot->marked.store(false);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot->anchor.store(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
    slot->level.store(level);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot->marked.store(true);
}

DepthAnchor::~DepthAnchor() {
    // Reads tSlot directly, so a thread that got no slot does not try to claim one here.
    if (DepthSlot* slot = tSlot) slot->marked.store(false);
}

int MarkedThreads() noexcept {
    int marked = 0;
    const int used = gSlotsUsed.load();
    for (int i = 0; i < used; ++i) {
        if (gSlots[i].thread.load() != 0 && gSlots[i].marked.load()) ++marked;
    }
    return marked;
}

// Works on the slot of the thread it runs on. An unmarked thread still answers, with zeros, so the
// answer count moves either way.
void AnswerDepthSignal(void* context) noexcept {
    DepthSlot* slot = tSlot;
    if (slot == nullptr) return;
    std::uintptr_t stack = 0;
    std::uintptr_t anchor = 0;
    int level = 0;
    if (slot->marked.load(std::memory_order_relaxed)) {
        anchor = slot->anchor.load(std::memory_order_relaxed);
        level = slot->level.load(std::memory_order_relaxed);
        stack = InterruptedStack(context);
    }
    slot->answeredStack.store(stack, std::memory_order_relaxed);
    slot->answeredAnchor.store(anchor, std::memory_order_relaxed);
    slot->answeredLevel.store(level, std::memory_order_relaxed);
    // Released after the three values, so a reader that acquires the new count also sees them.
    slot->answers.fetch_add(1, std::memory_order_release);
}

} // namespace calc
