// SPDX-License-Identifier: MIT
#include "calc/ThreadRoom.h"

#include "calc/StackSize.h"

#include <sys/mman.h>
#include <sys/resource.h>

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

} // namespace

bool FarFromThreadLimit(std::size_t limit, std::size_t starting) {
    return base::FarFromThreadLimit(limit, kThreadsKeptForOthers + starting);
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
