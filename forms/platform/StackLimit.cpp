// SPDX-License-Identifier: MIT
#include "forms/platform/StackLimit.h"

#include "forms/platform/SafeLine.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace forms {

namespace {

// Put together by hand and written with write(2): at a limit of 15 KiB the
// C library's formatted output of an unbuffered stream alone takes more
// stack than is left, and the program died of SIGSEGV instead of saying why.
[[noreturn]] void EndForTooSmallStack(rlim_t allowed) {
    SafeLine()
        .Put("Das Programm braucht mindestens ")
        .Put(static_cast<unsigned long long>(kLeastStack >> 10))
        .Put(" KiB Stack, erlaubt sind nur ")
        .Put(static_cast<unsigned long long>(allowed >> 10))
        .Put(" KiB (ulimit -s).\n")
        .Write();
    std::exit(1);
}

// The main thread's stack grows up to the soft limit, read each time it
// grows, so changing the limit now still serves the window thread: a small
// one is raised as far as the hard limit lets it, a large one lowered, since
// the window thread never needs more.
rlimit MainThreadStack() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_STACK, &limit) != 0) return {RLIM_INFINITY, RLIM_INFINITY};
    rlim_t wanted = kWantedStack;
    if (limit.rlim_max != RLIM_INFINITY) wanted = std::min(wanted, limit.rlim_max);
    if (limit.rlim_cur != wanted) {
        rlimit changed = limit;
        changed.rlim_cur = wanted;
        // Where the change is refused the old limit stays: too small, it is
        // told below; too large, it costs address space only.
        if (::setrlimit(RLIMIT_STACK, &changed) == 0) limit = changed;
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kLeastStack) EndForTooSmallStack(limit.rlim_cur);
    return limit;
}

std::size_t DefaultThreadStack() {
    pthread_attr_t attributes;
    if (::pthread_getattr_default_np(&attributes) != 0) return 0;
    std::size_t size = 0;
    if (::pthread_attr_getstacksize(&attributes, &size) != 0) size = 0;
    ::pthread_attr_destroy(&attributes);
    return size;
}

bool SetDefaultThreadStack(std::size_t size) {
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return false;
    const bool set =
        ::pthread_attr_setstacksize(&attributes, size) == 0 && ::pthread_setattr_default_np(&attributes) == 0;
    ::pthread_attr_destroy(&attributes);
    return set;
}

} // namespace

std::size_t ThreadStackFor(std::size_t softLimit, bool unlimited) noexcept {
    if (unlimited) return kWantedStack;
    return std::clamp(softLimit, kLeastStack, kWantedStack);
}

std::size_t WindowThreadStack() noexcept {
    rlimit limit{};
    if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kWantedStack;
    return std::min(static_cast<std::size_t>(limit.rlim_cur), kWantedStack);
}

void SizeStacksOrEnd() {
    const rlimit limit = MainThreadStack();
    const bool unlimited = limit.rlim_cur == RLIM_INFINITY;
    const std::size_t wanted = ThreadStackFor(unlimited ? 0 : static_cast<std::size_t>(limit.rlim_cur), unlimited);
    const std::size_t current = DefaultThreadStack();
    if (current == wanted || SetDefaultThreadStack(wanted)) return;
    // Left as it is, a default no larger than wanted still serves.
    if (current != 0 && current <= kWantedStack) return;
    std::fputs("Das Programm kann die Stack-Größe seiner Threads nicht festlegen.\n", stderr);
    std::exit(1);
}

} // namespace forms
