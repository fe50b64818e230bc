// SPDX-License-Identifier: MIT
#include "base/Threads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace base {

namespace {

// Threads beyond the ones counted that may start elsewhere meanwhile, while a
// limit still counts as far.
constexpr std::size_t kThreadMargin = 1024;

// Every task of the system, threads included: the figure after the slash in
// /proc/loadavg. -1 when it cannot be read.
long long TasksOfTheSystem() noexcept {
    const int file = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (file < 0) return -1;
    char text[128];
    const ssize_t length = read(file, text, sizeof text - 1);
    close(file);
    if (length <= 0) return -1;
    text[length] = '\0';
    const char* slash = std::strchr(text, '/');
    if (slash == nullptr) return -1;
    char* end = nullptr;
    const long long tasks = std::strtoll(slash + 1, &end, 10);
    return end == slash + 1 || tasks < 0 ? -1 : tasks;
}

} // namespace

WaitingThreads::~WaitingThreads() {
    release_.count_down();
    for (const pthread_t thread : threads_) pthread_join(thread, nullptr);
}

std::size_t WaitingThreads::Start(std::size_t count, std::size_t stackBytes) {
    threads_.reserve(threads_.size() + count);
    for (std::size_t started = 0; started < count; ++started) {
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0) return started;
        pthread_t thread{};
        int status = pthread_attr_setstacksize(&attributes, stackBytes);
        if (status == 0) {
            status = pthread_create(
                &thread, &attributes,
                [](void* release) -> void* {
                    static_cast<std::latch*>(release)->wait();
                    return nullptr;
                },
                &release_);
        }
        pthread_attr_destroy(&attributes);
        if (status != 0) return started;
        threads_.push_back(thread);
    }
    return count;
}

bool FarFromThreadLimit(std::size_t limit, std::size_t more) {
    if (limit == SIZE_MAX) return true;
    const long long tasks = TasksOfTheSystem();
    if (tasks < 0) return false;
    return limit > static_cast<std::size_t>(tasks) + more + kThreadMargin;
}

} // namespace base
