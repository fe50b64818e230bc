// SPDX-License-Identifier: MIT
#include "forms/platform/SessionEnd.h"

#include "forms/platform/SafeLine.h"

#include <QObject>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <pthread.h>
#include <unistd.h>

namespace forms {

namespace {

// A signal handler may do almost nothing: it writes a byte to a pipe, which
// the event loop watches. A byte in the pipe is a request not yet taken.
int wakePipe[2] = {-1, -1};

// The signal of the request that the event loop has not taken yet, 0 when
// every one has been. Set in a signal handler, on whichever thread it runs.
std::atomic<int> untakenSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written in signal handlers");

// The signal of the request that has been taken and is being carried out,
// 0 when none is: its end must be through within the patience too.
std::atomic<int> endingSignal{0};
// The signal of the request taken last.
int takenSignal = 0;

const char* SignalName(int signal) {
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGINT:
        return "SIGINT";
    case SIGQUIT:
        return "SIGQUIT";
    default:
        return "?";
    }
}

// What the forced end says, put together in place and written with write(2)
// alone: no allocation, no locale, no stdio inside a signal handler.
void SayForcedEnd(int signal, bool taken) {
    static_assert(kEndPatienceSeconds == 2, "the line names the patience");
    SafeLine()
        .Put("Das Programm hat die Bitte zu enden (")
        .Put(SignalName(signal))
        .Put(taken ? ") nicht binnen 2 s ausgeführt und endet sofort.\n"
                   : ") nicht binnen 2 s angenommen und endet sofort.\n")
        .Write();
}

extern "C" void OnEndSignal(int signal) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakePipe[1], &byte, 1);
    // The first request not yet taken starts the patience; alarm() is safe
    // in a handler and needs no thread, so the request is kept even where no
    // thread can be started or every thread but the handler's is stuck.
    int none = 0;
    if (untakenSignal.compare_exchange_strong(none, signal)) ::alarm(kEndPatienceSeconds);
    errno = saved;
}

// The patience is over: the event loop, blocked or not yet (or no longer)
// running, has not taken the request, or has taken it and not carried it
// out, so nothing of the program can be relied on to end it. No clean-up:
// the taskbar's progress, sent over the session bus, cannot be hidden
// without what may be the very thing that blocks; the bus drops the
// connection as the process ends.
extern "C" void OnEndPatienceOver(int) {
    int signal = untakenSignal.load();
    const bool taken = signal == 0;
    if (taken) signal = endingSignal.load();
    if (signal == 0) return;
    SayForcedEnd(signal, taken);
    ::_exit(ExitCodeForEndRequest(signal));
}

// The pipe, made by whichever comes first: the catching of the signals or
// the event loop's watch of it.
bool HavePipe() { return wakePipe[0] >= 0 || ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) == 0; }

bool CatchPatience() {
    struct sigaction action {};
    action.sa_handler = &OnEndPatienceOver;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A starter's signal mask is inherited through exec; the alarm is ours
    // and must get through, on the first thread and on every thread it
    // starts, which inherit its mask.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    return ::sigaction(SIGALRM, &action, nullptr) == 0 && ::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr) == 0;
}

bool Catch() {
    // Without the pipe a request could not be kept, and without the alarm
    // not be carried out where the loop never takes it: the signals then
    // keep their default action.
    if (!HavePipe() || !CatchPatience()) return false;
    struct sigaction action {};
    action.sa_handler = &OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool all = true;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        // One that the program's starter ignores (nohup, a shell's job in the
        // background) stays ignored.
        struct sigaction inherited {};
        if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        all = ::sigaction(signal, &action, nullptr) == 0 && all;
    }
    return all;
}

} // namespace

int ExitCodeForEndRequest(int /*signal*/) noexcept { return 0; }

bool CatchEndRequests() {
    // First called before any thread exists, and before the C++ run-time has
    // initialized: plain globals, no guarded static.
    static bool tried = false;
    static bool caught = false;
    if (!tried) {
        tried = true;
        caught = Catch();
    }
    return caught;
}

bool TakeEndRequest() {
    if (wakePipe[0] < 0) return false;
    bool taken = false;
    char buffer[16];
    while (::read(wakePipe[0], buffer, sizeof buffer) > 0) taken = true;
    if (taken) {
        // Taken: whoever took it carries it out. A request that comes after
        // the read leaves its byte in the pipe and is taken next.
        takenSignal = untakenSignal.exchange(0);
        ::alarm(0);
    }
    return taken;
}

void EndUnderWay() {
    if (takenSignal == 0) return;
    endingSignal.store(takenSignal);
    ::alarm(kEndPatienceSeconds);
}

void EndCarriedOut() {
    if (endingSignal.exchange(0) == 0) return;
    // A request that came meanwhile keeps its own patience.
    if (untakenSignal.load() == 0) ::alarm(0);
}

void OnEndRequest(QObject* owner, void (*end)()) {
    if (!HavePipe()) return;
    auto* notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [end] {
        if (!TakeEndRequest()) return;
        EndUnderWay();
        end();
    });
}

} // namespace forms
