// SPDX-License-Identifier: MIT
#pragma once

#include "base/Threads.h"

#include <cstddef>
#include <cstdint>

namespace calc {

// The room every calculation leaves for the threads others start while it
// runs: the window's toolkit paints on threads of its own, and a painting that
// waits for a thread that cannot be made never ends. Room for two painting
// threads even on the default stack of 8 MiB, their heap, and a few threads
// more; the program gives its painting threads far smaller stacks. Of the
// user's threads it keeps what the window starts while a calculation runs
// (measured: Qt 6.4's two painting threads; its X11 reader, its D-Bus
// thread and the program's watches run from the start) and one more.
inline constexpr std::size_t kRoomKeptForOthers = std::size_t{24} << 20;
inline constexpr std::size_t kThreadsKeptForOthers = 3;

// Takes the room kept for others, as memory of the kind a thread's stack is
// (it counts against ulimit -v and ulimit -d, and no page of it is touched),
// and as threads that wait (they count against ulimit -u), and gives it back
// when it goes. A calculation starts its threads while it holds this, so
// whatever it starts leaves that room over, whatever the limits are.
//
// The threads are started only where the limit is close: where it exceeds
// every task of the system now, by far more than the threads kept and the
// `starting` ones the holder is about to start, no thread of others can miss
// its room, and starting and ending eight threads would only slow every
// calculation's start.
class RoomKeptForOthers {
public:
    explicit RoomKeptForOthers(std::size_t starting);
    ~RoomKeptForOthers();
    RoomKeptForOthers(const RoomKeptForOthers&) = delete;
    RoomKeptForOthers& operator=(const RoomKeptForOthers&) = delete;

    // False when the limits of the process do not leave the room even now.
    bool Held() const noexcept { return held_; }
    // Not held for the user's thread limit, not for memory.
    bool ShortOfThreads() const noexcept { return shortOfThreads_; }

private:
    void* memory_ = nullptr;
    base::WaitingThreads threads_;
    bool held_ = false;
    bool shortOfThreads_ = false;
};

// Whether the user's thread limit (ulimit -u), `limit`, leaves the threads
// kept for others and `starting` more with a wide margin even if every task
// of the system now were the user's: the count of all tasks is one read of
// /proc, where counting the user's own would mean reading every process's.
// False when the count cannot be read.
bool FarFromThreadLimit(std::size_t limit, std::size_t starting);

// What the limits of the process (ulimit -v, ulimit -d) leave for new threads.
struct ThreadRoom {
    static constexpr std::size_t kUnlimited = SIZE_MAX;

    // Bytes the address space (RLIMIT_AS) may still grow by.
    std::size_t addressSpace = kUnlimited;
    // Bytes of private writable memory (RLIMIT_DATA) that may still be mapped.
    std::size_t data = kUnlimited;
};

// The room of this process now, from its limits and from /proc.
ThreadRoom RoomForThreads();

// How many workers, besides the thread that calculates, Q may ask for, at
// most `wanted`: those whose stack and heap fit the room with a wide margin.
std::size_t WorkersThatFit(const ThreadRoom& room, std::size_t wanted) noexcept;

} // namespace calc
