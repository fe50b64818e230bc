// SPDX-License-Identifier: MIT
// Starts a program and measures how long it takes until its first top-level
// window is mapped on the X server, and how much memory it then holds. The
// program is told to end afterwards (SIGTERM) and waited for.
//
// Without a window manager every top-level window is a child of the root
// window, so one MapNotify on the root's substructure marks the moment the
// window appears on the screen.
//
// Usage: map_timer SETTLE_MS PROGRAM [ARGUMENT...]
// Prints one line: "<milliseconds to map> <resident KiB SETTLE_MS after the map>".
// Exit codes: 0 measured, 1 the program ended or took 20 s without a window,
// 2 usage or X error.

#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

double NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

long ResidentKiB(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE* status = std::fopen(path.c_str(), "r");
    if (status == nullptr) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(status);
    return kib;
}

void Stop(pid_t child) {
    kill(child, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child) return;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: map_timer SETTLE_MS PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const long settleMs = std::strtol(argv[1], nullptr, 10);
    // A server that has just reported its display may still be settling.
    Display* display = XOpenDisplay(nullptr);
    for (int tries = 0; display == nullptr && tries < 20; ++tries) {
        usleep(100000);
        display = XOpenDisplay(nullptr);
    }
    if (display == nullptr) {
        std::fprintf(stderr, "map_timer: cannot open the display\n");
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const double started = NowMs();
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror("map_timer: exec");
        _exit(127);
    }

    const int fd = ConnectionNumber(display);
    double mapped = -1;
    while (mapped < 0 && NowMs() - started < 20000) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display)) {
                mapped = NowMs();
                break;
            }
        }
        if (mapped >= 0) break;
        if (waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "map_timer: %s ended without a window\n", argv[2]);
            return 1;
        }
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, 10);
    }
    if (mapped < 0) {
        std::fprintf(stderr, "map_timer: no window from %s within 20 s\n", argv[2]);
        Stop(child);
        return 1;
    }
    usleep(static_cast<useconds_t>(settleMs) * 1000U);
    const long kib = ResidentKiB(child);
    Stop(child);
    std::printf("%.2f %ld\n", mapped - started, kib);
    XCloseDisplay(display);
    return 0;
}
