// SPDX-License-Identifier: MIT
#include "forms/platform/ResourceLimits.h"

#include <cstdio>
#include <cstdlib>
#include <latch>
#include <pthread.h>
#include <sys/resource.h>
#include <vector>

namespace forms {

void RaiseOpenFileLimitOrEnd() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // Refused, the old limit stays and is judged below.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kLeastOpenFiles) return;
    std::fprintf(stderr, "Das Programm braucht mindestens %zu offene Dateien, erlaubt sind nur %llu (ulimit -n).\n",
                 kLeastOpenFiles, static_cast<unsigned long long>(limit.rlim_cur));
    std::exit(1);
}

namespace {

// How many of `wanted` threads, besides the one that asks, can run at once.
std::size_t ThreadsThatStart(std::size_t wanted) {
    std::latch release{1};
    std::vector<pthread_t> threads;
    threads.reserve(wanted);
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return 0;
    // They only wait: the smallest stack serves.
    (void)::pthread_attr_setstacksize(&attributes, std::size_t{64} << 10);
    while (threads.size() < wanted) {
        pthread_t thread{};
        const auto wait = [](void* latch) -> void* {
            static_cast<std::latch*>(latch)->wait();
            return nullptr;
        };
        if (::pthread_create(&thread, &attributes, wait, &release) != 0) break;
        threads.push_back(thread);
    }
    ::pthread_attr_destroy(&attributes);
    release.count_down();
    for (const pthread_t thread : threads) ::pthread_join(thread, nullptr);
    return threads.size();
}

} // namespace

void HaveTheThreadsOrEnd() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    // The limit counts every process and thread of the user, so only trying
    // tells; root's threads start whatever it says.
    if (ThreadsThatStart(kLeastThreads - 1) == kLeastThreads - 1) return;
    std::fprintf(stderr,
                 "Das Programm braucht mindestens %zu Threads, die Grenze der Prozesse dieses Benutzers lässt "
                 "nicht so viele zu (ulimit -u %llu).\n",
                 kLeastThreads, static_cast<unsigned long long>(limit.rlim_cur));
    std::exit(1);
}

} // namespace forms
