// SPDX-License-Identifier: MIT
#pragma once

// Busy processes beside a benchmark, so that it measures what a user sees on
// a loaded machine.

#include <benchmark/benchmark.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

// `count` busy processes for as long as it lives; exactly these are stopped.
class Load {
public:
    explicit Load(int count) {
        const pid_t parent = getpid();
        for (int i = 0; i < count; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                // Ends with the benchmark, however that ends.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent) _exit(0);
                for (unsigned long spin = 0;; ++spin) benchmark::DoNotOptimize(spin);
            }
            if (child > 0) children_.push_back(child);
        }
    }
    ~Load() {
        for (const pid_t child : children_) kill(child, SIGKILL);
        for (const pid_t child : children_) waitpid(child, nullptr, 0);
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

private:
    std::vector<pid_t> children_;
};

} // namespace bench
