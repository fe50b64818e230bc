// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace forms {

// A session bus that takes connections but never answers would hold the
// start for minutes: while the application object starts, Qt's accessibility
// bridge and desktop theme connect to the session bus and wait for its answer
// with no limit a program can set. So the program asks the bus first, with
// the first line of the bus's own handshake, and when no answer comes within
// kBusPatience it tells Qt that there is no session bus: the program then
// runs without one, as on a machine that has none.
inline constexpr std::chrono::milliseconds kBusPatience{2000};

// Before the application object: asks the session bus and gives up on it
// when it is silent, saying so in one German line on standard error. Says
// whether it gave up.
bool GiveUpOnSilentSessionBus();

// Where a D-Bus address's first entry asks to connect: a Unix socket's path,
// or, starting with a NUL character, its abstract name; nothing for other
// transports. "unix:path=/run/user/1000/bus" gives "/run/user/1000/bus".
// Values are unescaped ("%2c" is ",").
std::optional<std::string> UnixSocketOf(std::string_view address);

} // namespace forms
