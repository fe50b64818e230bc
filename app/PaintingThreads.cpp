#include <QCoreApplication>
#include <QThreadPool>
#include <QtGlobal>

#include <malloc.h>
#include <sys/resource.h>

namespace {

// Under an address-space limit (ulimit -v) the C library gives each new
// thread a heap of its own, setting aside 64 MiB of address space, whenever
// 128 MiB are still free: more room would then leave less, and whether a
// calculation can start would depend on the limit the wrong way round. There
// all threads share one heap; no calculation allocates while it runs.
void OneHeapUnderAnAddressLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) (void)mallopt(M_ARENA_MAX, 1);
}

// Qt fills large areas on the threads of a pool and waits until they are
// done; a pool thread that cannot be made is waited for forever, and the
// window hangs in its painting. Qt 6.6 and later fill on a pool of their own,
// which this variable turns off: they fill on the window thread.
void FillOnTheWindowThread() {
    if (!qEnvironmentVariableIsSet("QT_NO_GUI_THREADPOOL")) qputenv("QT_NO_GUI_THREADPOOL", "1");
}

// Before main, so before Qt or anything else has started a thread.
[[maybe_unused]] const bool kPrepared = [] {
    OneHeapUnderAnAddressLimit();
    FillOnTheWindowThread();
    return true;
}();

// Earlier Qt fills on the global pool, which nothing else of the program uses:
// it may have two threads with small stacks, well within the room every
// calculation leaves for others (calc/ThreadRoom.h).
void PaintWithinTheRoomKept() {
    QThreadPool& pool = *QThreadPool::globalInstance();
    pool.setMaxThreadCount(2);
    pool.setStackSize(1u << 20);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(PaintWithinTheRoomKept)
