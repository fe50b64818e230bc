// SPDX-License-Identifier: MIT
#include "forms/platform/SessionBusProbe.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace forms {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> Unescaped(std::string_view value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            text += value[i];
            continue;
        }
        if (i + 2 >= value.size()) return std::nullopt;
        const int high = HexDigit(value[i + 1]);
        const int low = HexDigit(value[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        text += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return text;
}

// The address libdbus uses when none is set: the bus of the user's runtime
// directory, where there is one.
std::string SessionBusAddress() {
    if (const char* set = std::getenv("DBUS_SESSION_BUS_ADDRESS"); set != nullptr && *set != '\0') return set;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return {};
    const std::string path = std::string(runtime) + "/bus";
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return {};
    return "unix:path=" + path;
}

class Socket {
public:
    Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

using Clock = std::chrono::steady_clock;

// Waits for `events` on `fd` until `deadline`, through interrupting signals.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Whether the bus at `socketName` fails to answer within kBusPatience. A bus
// that cannot be reached at all is not silent: the connection fails at once,
// in Qt as here. The question is the handshake's first: a NUL byte and an
// AUTH with no mechanism, which a bus answers with the mechanisms it knows.
bool NeverAnswers(const std::string& socketName) {
    sockaddr_un peer{};
    if (socketName.empty() || socketName.size() >= sizeof peer.sun_path) return false;
    peer.sun_family = AF_UNIX;
    std::memcpy(peer.sun_path, socketName.data(), socketName.size());
    const bool abstract = socketName.front() == '\0';
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketName.size() + (abstract ? 0 : 1));
    const Socket bus;
    if (bus.Fd() < 0) return false;
    const Clock::time_point deadline = Clock::now() + kBusPatience;
    if (::connect(bus.Fd(), reinterpret_cast<const sockaddr*>(&peer), length) != 0) {
        if (errno != EAGAIN && errno != EINPROGRESS) return false;
        if (!WaitFor(bus.Fd(), POLLOUT, deadline)) return true;
    }
    static constexpr char kQuestion[] = "\0AUTH\r\n";
    if (::send(bus.Fd(), kQuestion, sizeof kQuestion - 1, MSG_NOSIGNAL) != sizeof kQuestion - 1) return false;
    // An answer, or a bus that hangs up: either way Qt does not wait.
    return !WaitFor(bus.Fd(), POLLIN, deadline);
}

} // namespace

bool GiveUpOnSilentSessionBus() {
    const std::optional<std::string> socketName = UnixSocketOf(SessionBusAddress());
    if (!socketName || !NeverAnswers(*socketName)) return false;
    // An address of no transport libdbus knows: every connection to the
    // session bus fails at once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArrayLiteral("disabled:"));
    // What the session then lacks is said, once, where the program's other
    // start-up messages go.
    std::fputs("Der Sitzungsbus (D-Bus) antwortet nicht: Das Programm läuft ohne ihn, also ohne "
               "Bildschirmleser und ohne Fortschritt in der Taskleiste.\n",
               stderr);
    return true;
}

std::optional<std::string> UnixSocketOf(std::string_view address) {
    address = address.substr(0, address.find(';'));
    constexpr std::string_view kUnix = "unix:";
    if (address.substr(0, kUnix.size()) != kUnix) return std::nullopt;
    address.remove_prefix(kUnix.size());
    while (!address.empty()) {
        const std::string_view entry = address.substr(0, address.find(','));
        address.remove_prefix(std::min(address.size(), entry.size() + 1));
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        const std::string_view key = entry.substr(0, equals);
        std::optional<std::string> value = Unescaped(entry.substr(equals + 1));
        if (!value || value->empty()) return std::nullopt;
        if (key == "path") return value;
        if (key == "abstract") return std::string(1, '\0') + *value;
    }
    return std::nullopt;
}

} // namespace forms
