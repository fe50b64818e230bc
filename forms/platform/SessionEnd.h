// SPDX-License-Identifier: MIT
#pragma once

class QObject;

namespace forms {

// The requests to end the program that come as signals: TERM (the end of the
// session, `kill`), HUP (a closed terminal), INT (Ctrl+C) and QUIT
// (Ctrl+\). The program catches each from the start of its process, before
// main (app/EndRequests.cpp), and keeps it as a request; none ends the
// program on the spot. A request is always carried out: one that the event
// loop has not taken within kEndPatienceSeconds, because the program is
// blocked, or not yet or no longer in its loop, or one it took and has not
// carried out within that time, ends the process there, with one German line
// on standard error and the exit code a close would give.
inline constexpr unsigned kEndPatienceSeconds = 2;

// The exit code of a program ended by `signal`'s request: 0, as closing its
// window gives, for each of them.
int ExitCodeForEndRequest(int signal) noexcept;

// Catches them, and SIGALRM for the patience; true when every one is caught, or ignored as the program's
// starter asked (nohup). Done once; later calls only say whether
// it worked. Where it did not, that signal keeps its default action and ends
// the program at once, as it would any other.
[[nodiscard]] bool CatchEndRequests();

// Whether a request has come that nobody has taken yet; takes it, and
// whoever takes it is to carry it out: its patience ends.
bool TakeEndRequest();

// Takes every request that comes while `owner`'s event loop runs, one that
// came before included, and calls `end` for it on `owner`'s thread; the
// request is then under way until EndCarriedOut.
void OnEndRequest(QObject* owner, void (*end)());

// The event loop that carried out a request has returned: what follows is
// the program's own end, or, in a test, its next window.
void EndCarriedOut();

} // namespace forms
