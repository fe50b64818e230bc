#include "forms/platform/SessionEnd.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace forms {

namespace {

// A signal handler may do almost nothing: it writes a byte to a pipe, which
// the event loop watches. A byte in the pipe is a request not yet taken.
int wakePipe[2] = {-1, -1};

extern "C" void OnEndSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakePipe[1], &byte, 1);
    errno = saved;
}

// The pipe, made by whichever comes first: the catching of the signals or
// the event loop's watch of it.
bool HavePipe() { return wakePipe[0] >= 0 || ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) == 0; }

bool Catch() {
    // Without the pipe a request could not be kept: the signals then keep
    // their default action.
    if (!HavePipe()) return false;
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
    return taken;
}

void OnEndRequest(QObject* owner, void (*end)()) {
    if (!HavePipe()) return;
    auto* notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [end] {
        if (TakeEndRequest()) end();
    });
}

} // namespace forms
