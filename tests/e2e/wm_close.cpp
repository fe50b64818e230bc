// SPDX-License-Identifier: MIT
// Closes a top-level window the way a window manager's close box does: it
// sends WM_DELETE_WINDOW to the window as a WM_PROTOCOLS client message and
// leaves the rest to the program. Window managers only send that message to
// windows that announce the protocol, so a window that does not is an error.
//
// Usage: wm_close WINDOW-ID   (decimal or 0x-hex, as xdotool and xwininfo print)
// Exit codes: 0 sent, 1 the window does not take WM_DELETE_WINDOW, 2 usage or X error.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

bool x_error_seen = false;

int RecordXError(Display* /*display*/, XErrorEvent* event) {
    x_error_seen = true;
    std::fprintf(stderr, "wm_close: X error %d (request %d)\n", static_cast<int>(event->error_code),
                 static_cast<int>(event->request_code));
    return 0;
}

bool TakesDeleteWindow(Display* display, Window window, Atom wm_delete_window) {
    Atom* protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols(display, window, &protocols, &count) == 0) {
        return false;
    }
    bool found = false;
    for (int i = 0; i < count; ++i) {
        found = found || protocols[i] == wm_delete_window;
    }
    XFree(protocols);
    return found;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wm_close WINDOW-ID\n");
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long id = std::strtoul(argv[1], &end, 0);
    if (errno != 0 || end == argv[1] || *end != '\0' || id == 0) {
        std::fprintf(stderr, "wm_close: not a window id: %s\n", argv[1]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wm_close: cannot open display\n");
        return 2;
    }
    XSetErrorHandler(RecordXError);

    const Window window = static_cast<Window>(id);
    const Atom wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    if (!TakesDeleteWindow(display, window, wm_delete_window)) {
        std::fprintf(stderr, "wm_close: window %s does not list WM_DELETE_WINDOW in WM_PROTOCOLS\n", argv[1]);
        XCloseDisplay(display);
        return 1;
    }

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = wm_protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(wm_delete_window);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    const bool failed = x_error_seen;
    XCloseDisplay(display);
    return failed ? 2 : 0;
}
