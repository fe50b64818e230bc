// SPDX-License-Identifier: MIT
#pragma once

namespace forms {

// Under an address-space limit (ulimit -v) the C library gives each new
// thread a heap of its own, setting aside 64 MiB of address space, whenever
// 128 MiB are still free: more room would then leave less, and whether a
// calculation can start would depend on the limit the wrong way round. There
// all threads share one heap; no calculation allocates while it runs. Before
// any thread starts.
void OneHeapUnderAnAddressLimit();

// Qt fills large areas on the threads of a pool and waits until they are
// done; a pool thread that cannot be made is waited for forever, and the
// window hangs in its painting. Qt 6.6 and later fill on a pool of their own,
// which this turns off (QT_NO_GUI_THREADPOOL): they fill on the window
// thread. Before Qt's application object is made.
void FillOnTheWindowThread();

// Earlier Qt fills on the global pool, which nothing else of the program uses:
// it may have two threads with small stacks, well within the room every
// calculation leaves for others (calc/ThreadRoom.h). Once Qt's application
// object exists.
void PaintWithinTheRoomKept();

} // namespace forms
