// SPDX-License-Identifier: MIT
#include "forms/platform/ResourceLimits.h"

#include "base/Threads.h"

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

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

void HaveTheThreadsOrEnd() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    // The limit counts every process and thread of the user: far above all
    // the system's tasks it leaves room, else only trying tells (and root's
    // threads start whatever it says). They only wait: the smallest stack serves.
    if (base::FarFromThreadLimit(static_cast<std::size_t>(limit.rlim_cur), kLeastThreads)) return;
    if (base::WaitingThreads().Start(kLeastThreads - 1, std::size_t{64} << 10) == kLeastThreads - 1) return;
    std::fprintf(stderr,
                 "Das Programm braucht mindestens %zu Threads, die Grenze der Prozesse dieses Benutzers lässt "
                 "nicht so viele zu (ulimit -u %llu).\n",
                 kLeastThreads, static_cast<unsigned long long>(limit.rlim_cur));
    std::exit(1);
}

} // namespace forms
