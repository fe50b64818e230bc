// SPDX-License-Identifier: MIT
#include "calc/ThreadRoom.h"

#include "calc/StackSize.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace calc {

namespace {

// Room a worker takes in the address space: its stack, and the heap that the
// C library may set aside for it.
constexpr std::size_t kWorkerAddressSpace = kStackBytes + (std::size_t{64} << 20);
// Room left for everything else when the address space is limited.
constexpr std::size_t kSpareAddressSpace = std::size_t{128} << 20;
// The same for private writable memory: a worker's stack is mapped as such
// from the start, while its heap grows only as far as it is used.
constexpr std::size_t kWorkerData = kStackBytes + (std::size_t{4} << 20);
constexpr std::size_t kSpareData = std::size_t{32} << 20;

// The threads kept for others need no more stack than this.
constexpr std::size_t kWaitingStack = std::size_t{64} << 10;

// Threads beyond the ones counted that may start elsewhere meanwhile, while a
// limit still counts as far.
constexpr std::size_t kThreadMargin = 1024;

std::size_t Less(std::size_t room, std::size_t used) noexcept { return room > used ? room - used : 0; }

// The soft limit, or kUnlimited.
std::size_t SoftLimit(int resource) noexcept {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return ThreadRoom::kUnlimited;
    return static_cast<std::size_t>(limit.rlim_cur);
}

// The KiB after `key` in /proc/self/status, or -1.
long long StatusKiB(const char* key) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    long long value = -1;
    char line[256];
    const std::size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, key, length) == 0) {
            value = std::strtoll(line + length, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return value;
}

// What is in use of a limited resource, from /proc; unknown use counts as all
// of it, so that nothing is started on a guess.
std::size_t RoomUnder(std::size_t limit, const char* key) {
    if (limit == ThreadRoom::kUnlimited) return ThreadRoom::kUnlimited;
    const long long kiB = StatusKiB(key);
    return kiB < 0 ? 0 : Less(limit, static_cast<std::size_t>(kiB) << 10);
}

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

bool FarFromThreadLimit(std::size_t limit, std::size_t starting) {
    if (limit == ThreadRoom::kUnlimited) return true;
    const long long tasks = TasksOfTheSystem();
    if (tasks < 0) return false;
    const std::size_t needed = static_cast<std::size_t>(tasks) + kThreadsKeptForOthers + starting + kThreadMargin;
    return limit > needed;
}

RoomKeptForOthers::RoomKeptForOthers(std::size_t starting) {
    if (SoftLimit(RLIMIT_AS) != ThreadRoom::kUnlimited || SoftLimit(RLIMIT_DATA) != ThreadRoom::kUnlimited) {
        memory_ = mmap(nullptr, kRoomKeptForOthers, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                       -1, 0);
        if (memory_ == MAP_FAILED) {
            memory_ = nullptr;
            return;
        }
    }
    if (!FarFromThreadLimit(SoftLimit(RLIMIT_NPROC), starting) &&
        threads_.Start(kThreadsKeptForOthers, kWaitingStack) < kThreadsKeptForOthers) {
        shortOfThreads_ = true;
        return;
    }
    held_ = true;
}

RoomKeptForOthers::~RoomKeptForOthers() {
    if (memory_ != nullptr) munmap(memory_, kRoomKeptForOthers);
}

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

ThreadRoom RoomForThreads() {
    return {RoomUnder(SoftLimit(RLIMIT_AS), "VmSize:"), RoomUnder(SoftLimit(RLIMIT_DATA), "VmData:")};
}

std::size_t WorkersThatFit(const ThreadRoom& room, std::size_t wanted) noexcept {
    std::size_t workers = wanted;
    if (room.addressSpace != ThreadRoom::kUnlimited) {
        workers = std::min(workers, Less(room.addressSpace, kSpareAddressSpace) / kWorkerAddressSpace);
    }
    if (room.data != ThreadRoom::kUnlimited) {
        workers = std::min(workers, Less(room.data, kSpareData) / kWorkerData);
    }
    return workers;
}

} // namespace calc
