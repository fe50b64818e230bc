// SPDX-License-Identifier: MIT
#include "forms/platform/PaintingThreads.h"

#include <QThreadPool>
#include <QtGlobal>

#include <malloc.h>
#include <sys/resource.h>

namespace forms {

void OneHeapUnderAnAddressLimit() {
    rlimit limit{};
    // Only a finite soft limit counts; with none, or when it cannot be read, malloc keeps its
    // separate arenas.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) (void)mallopt(M_ARENA_MAX, 1);
}

void FillOnTheWindowThread() {
    // A value already in the environment, even an empty one, is kept.
    if (!qEnvironmentVariableIsSet("QT_NO_GUI_THREADPOOL")) qputenv("QT_NO_GUI_THREADPOOL", "1");
}

void PaintWithinTheRoomKept() {
    QThreadPool& pool = *QThreadPool::globalInstance();
    pool.setMaxThreadCount(2);
    // 1 MiB each, 2 MiB for both; only threads the pool creates afterwards get this size.
    pool.setStackSize(1u << 20);
}

} // namespace forms
